// The demo's composition: which event of which scene fires at which music position, and
// the run of the whole demo over it. It sits above the scenes, so the core needs none.
#pragma once
#include "core/timeline.h"

enum { TimelineScriptRows = 79 };
extern const TimelineEvent TimelineScript[TimelineScriptRows];

// The script's own start-up, for StartDemo: the end text's font, loaded where every run has
// always loaded it, before the first screen mode draws its noise.
bool PrepareTimelineScript(uint32_t tick);
// The scene running once rowsFired rows of the script have fired, by name (for the viewer's
// overlay).
const char *TimelineSceneName(int rowsFired);
// Start-up, the main loop over the TimelineScript, shut-down.
void RunDemo();
