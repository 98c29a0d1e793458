// The demo's composition: which event of which scene fires at which music position, and
// the run of the whole demo over it. It sits above the scenes, so the core needs none.
#pragma once
#include "core/timeline.h"

enum { TimelineScriptRows = 79 };
extern const TimelineEvent TimelineScript[TimelineScriptRows];

// The script's own start-up, for StartDemo: the end text's font, loaded where every run has
// always loaded it, before the first screen mode draws its noise; and the keyframe store the
// build made for this script.
bool PrepareTimelineScript(uint32_t tick);
// The scene running once rowsFired rows of the script have fired, by name (for the viewer's
// overlay).
const char *TimelineSceneName(int rowsFired);
// The scene a pass shows whose music stood at order:row (the rows fired by then: the first at
// once, the others once the music has passed them).
const char *TimelineSceneAt(int32_t order, int32_t row);
// The script's last position: the demo ends once the music has passed it.
void ScriptEndPosition(int32_t *order, int32_t *row);
// ORDER:ROW as --from and --to take it: orders from 1 to the script's last, rows from 1 to 64,
// and nothing past the script's end.
bool ParseScriptPosition(const char *text, int32_t *order, int32_t *row);
// Start-up, the main loop over the TimelineScript, shut-down.
void RunDemo();
