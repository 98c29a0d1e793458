// The browser's entry: the page calls main once its click has made an AudioContext. The
// browser owns the loop, so the demo runs one pass per animation frame and returns to it in
// between; when the demo ends, the process exits with 0 and the page offers a replay.
#include <emscripten.h>

#include "core/demo.h"
#include "core/exit.h"
#include "core/live/live_audio.h"
#include "core/music.h"
#include "display/display.h"
#include "script/script.h"

static void RunOnePass()
{
    if (RunDemoPass())
        return;
    emscripten_cancel_main_loop();
    ExitDemo(0);
}

int main()
{
    if (!OpenDisplay("Vantrel", 640, 480))
        ExitDemo(1);
    StartDemo(TimelineScript, TimelineScriptRows, PrepareTimelineScript);
    // 0 frames per second: the browser's own animation-frame rate.
    emscripten_set_main_loop(RunOnePass, 0, true);
    return 0;
}

// What the page reports once a second.
extern "C" {
EMSCRIPTEN_KEEPALIVE uint32_t WebTick()
{
    return Tick;
}
EMSCRIPTEN_KEEPALIVE int32_t WebMusicOrder()
{
    return MusicOrder();
}
EMSCRIPTEN_KEEPALIVE int32_t WebMusicRow()
{
    return MusicRow();
}
// Music mixed so far, in seconds of the output's rate.
EMSCRIPTEN_KEEPALIVE double WebMusicSeconds()
{
    return (double)MixedFrames() / (double)AudioOutputRate();
}
}
