// The browser's entry: the page calls main once its click has made an AudioContext. The
// browser owns the loop, so the demo runs one pass per animation frame and returns to it in
// between; when the demo ends, the process exits with 0 and the page offers a replay.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>

#include "core/demo.h"
#include "core/exit.h"
#include "core/keyframes.h"
#include "platform/sdl/audio.h"
#include "core/music.h"
#include "core/music_output.h"
#include "core/presenter.h"
#include "script/script.h"

static void RunOnePass()
{
    // On the way to a start position nothing is shown: as many passes as fit in most of a
    // frame's time, so the page gets there fast and stays responsive.
    double start = emscripten_get_now();
    do {
        if (!RunDemoPass()) {
            emscripten_cancel_main_loop();
            ExitDemo(0);
        }
    } while (DemoSeeking() && emscripten_get_now() - start < 12);
}

// The page passes "--from ORDER:ROW" when its address ends in #from=ORDER:ROW, and "--at TICK"
// when it ends in #t=MM:SS; "--keys-later" first when it fetches the keyframes only once the
// first picture is up.
int main(int argc, char **argv)
{
    if (argc >= 2 && strcmp(argv[1], "--keys-later") == 0) {
        ExpectKeyframeStoreLater();
        argv[1] = argv[0];
        argv++;
        argc--;
    }
    int32_t order, row;
    if (argc == 3 && strcmp(argv[1], "--from") == 0 && ParseScriptPosition(argv[2], &order, &row))
        SetStartPosition(order, row);
    if (!OpenDisplay("Vantrel", 640, 480))
        ExitDemo(1);
    SetSceneNames(TimelineSceneName);
    StartDemo(TimelineScript, TimelineScriptRows, PrepareTimelineScript);
    // Taken by the first pass, before it shows anything.
    if (argc == 3 && strcmp(argv[1], "--at") == 0)
        PostViewerRequest(RequestSeekTo, (int32_t)strtol(argv[2], nullptr, 10));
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
// The viewer's keys and the seek bar, taken by the page, as the ViewerRequest numbers: 0 pause,
// 1 step, 2 screenshot, 3 overlay, 5 step back, 6 seek by, 7 seek to, 8 scenes on, 9 mute,
// 10 volume by, 11 gentle mode (the page switches fullscreen itself).
EMSCRIPTEN_KEEPALIVE void WebViewerRequest(int request, int32_t value)
{
    if (request >= RequestPause && request <= RequestGentle && request != RequestFullscreen)
        PostViewerRequest((ViewerRequest)request, value);
}
// The listener's settings: what the page remembers, set before main runs, and the volume
// slider's level; read back after every frame, since the keys change them too.
EMSCRIPTEN_KEEPALIVE void WebSetSettings(int32_t volume, int muted, int gentle)
{
    SetViewerSettings(volume, muted != 0, gentle != 0);
}
EMSCRIPTEN_KEEPALIVE int32_t WebVolume()
{
    return DemoVolume();
}
EMSCRIPTEN_KEEPALIVE int WebMuted()
{
    return DemoMuted();
}
EMSCRIPTEN_KEEPALIVE int WebGentle()
{
    return DemoGentle();
}
// The level the audio callback applied to the latest buffer it mixed (0 muted; -1 before the
// first), so that whoever watches hears what the controls did.
EMSCRIPTEN_KEEPALIVE int32_t WebAppliedLevel()
{
    return AppliedListeningLevel();
}
// For the seek bar: the tick shown, the demo's end (0 until known) and its scenes.
EMSCRIPTEN_KEEPALIVE uint32_t WebShownTick()
{
    return DemoShownTick();
}
EMSCRIPTEN_KEEPALIVE uint32_t WebEndTick()
{
    return DemoEndTick();
}
EMSCRIPTEN_KEEPALIVE int WebChapterCount()
{
    return DemoChapterCount();
}
EMSCRIPTEN_KEEPALIVE uint32_t WebChapterTick(int index)
{
    return DemoChapterTick(index);
}
EMSCRIPTEN_KEEPALIVE const char *WebChapterName(int index)
{
    return DemoChapterName(index);
}
EMSCRIPTEN_KEEPALIVE int WebPaused()
{
    return DemoPaused();
}
EMSCRIPTEN_KEEPALIVE int WebSeeking()
{
    return DemoSeeking();
}
// The keyframes came after the demo started (the page does not hold its first picture back for
// them): taken from the page's file system now.
EMSCRIPTEN_KEEPALIVE void WebKeyframesArrived()
{
    LoadKeyframes(TimelineScriptRows);
}
// Or they could not be fetched: the one line a missing store gets.
EMSCRIPTEN_KEEPALIVE void WebKeyframesMissing()
{
    ReportKeyframeStoreMissing();
}
// Music mixed so far, in seconds of the output's rate.
EMSCRIPTEN_KEEPALIVE double WebMusicSeconds()
{
    return (double)MixedFrames() / (double)AudioOutputRate();
}
}
