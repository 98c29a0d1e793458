// The demo's composition: which event of which scene fires at which music position, and
// the run of the whole demo over it. It sits above the scenes, so the core needs none.
#pragma once
#include "core/timeline.h"

enum { TimelineScriptRows = 79 };
extern const TimelineEvent TimelineScript[TimelineScriptRows];

// Start-up, the main loop over the TimelineScript, shut-down.
void RunDemo();
