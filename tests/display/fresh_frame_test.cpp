// The first frame shown when the picture comes back is the current one. The demo plays in a
// real window on an Xvfb of the test's own, the whole loop in a child process: a scene that
// paints red, the window taken away (fullscreen: the focus given to no window; windowed:
// the window unmapped, as minimising does), the scene turned green meanwhile, the window given
// back. Every present of the renderer is caught on its way (the link wraps SDL_RenderPresent)
// and its centre pixel read: the first one after the return must be green, never the red kept
// from before.
#include <gtest/gtest.h>
// After gtest, whose names Xlib's macros (None, Bool) would rewrite.
#include <X11/Xlib.h>

#include <SDL.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <time.h>
#include <vector>

#include "core/demo.h"
#include "core/screen.h"
#include "core/timeline.h"
#include "core/presenter.h"
#include "tests/support/child_run.h"
#include "tests/support/x_requests.h"
#include "tests/support/xvfb.h"
#include "tools/mkdata/music/s3m.h"

static std::vector<uint32_t> Shown;  // the centre pixel of every present, 0x00RRGGBB

extern "C" void __real_SDL_RenderPresent(SDL_Renderer *renderer);
extern "C" void __wrap_SDL_RenderPresent(SDL_Renderer *renderer)
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    SDL_Rect centre = {w / 2, h / 2, 1, 1};
    uint32_t pixel = 0;
    SDL_RenderReadPixels(renderer, &centre, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
    Shown.push_back(pixel & 0xFFFFFF);
    __real_SDL_RenderPresent(renderer);
}

namespace {

const uint32_t Red = 0xFC0000, Green = 0x00FC00;
uint8_t Colour = 1;  // palette entry the scene paints

bool PaintFrame(uint32_t)
{
    memset(DisplayPage, Colour, sizeof DisplayPage);
    return true;
}

bool Arm(uint32_t)
{
    Palette p = {};
    p[3] = 63;      // entry 1 red
    p[3 * 2 + 1] = 63;  // entry 2 green
    memcpy(TargetPalette, p, sizeof p);
    memcpy(CurrentPalette, p, sizeof p);
    BuildDisplayPalette(p);
    FrameCallback = PaintFrame;
    return true;
}

const TimelineEvent Script[] = {{1, 1, Arm}, {99, 1, nullptr}};

// Runs passes until done() or `seconds` have passed; false on the timeout or the demo's end.
template <typename F> bool PassUntil(F done, double seconds)
{
    for (double end = Now() + seconds; Now() < end;) {
        if (!RunDemoPass())
            return false;
        if (done())
            return true;
    }
    return false;
}

// Reports the centre pixel of the first present after the window came back, or a failure.
int AwayAndBack(FILE *report)
{
    if (!OpenDisplay("Vantrel", 640, 480))
        return 2;
    StartDemo(Script, 2);
    Display *x = XOpenDisplay(nullptr);
    XSetErrorHandler(IgnoreXErrors);
    ::Window w = 0;
    // Red shown a while, with the window settled (SDL may replace its first window).
    if (!PassUntil([&] { return Shown.size() > 20 && (w = FindDemoWindow(x)) != 0; }, 20)) {
        fprintf(report, "no picture shown");
        return 3;
    }
    if (VANTREL_PRESENTER_UNMAPS)
        XUnmapWindow(x, w);
    else
        XSetInputFocus(x, None, RevertToNone, CurrentTime);  // no window has it
    XSync(x, False);
    if (!PassUntil([] { return !DisplayWantsFrame(); }, 5)) {
        fprintf(report, "the presenter never saw the window go");
        return 4;
    }
    Colour = 2;
    PassUntil([] { return false; }, 0.3);
    size_t before = Shown.size();
    if (VANTREL_PRESENTER_UNMAPS)
        XMapWindow(x, w);
    else
        XSetInputFocus(x, w, RevertToParent, CurrentTime);
    XSync(x, False);
    if (!PassUntil([&] { return Shown.size() > before; }, 5)) {
        fprintf(report, "nothing shown after the window came back");
        return 5;
    }
    fprintf(report, "%06x", Shown[before]);
    XCloseDisplay(x);
    EndDemo();
    CloseDisplay();
    return 0;
}

TEST(FreshFrame, FirstPresentAfterTheReturnIsTheCurrentFrame)
{
    std::string dir = MakeTempDirectory();
    std::vector<uint8_t> module;
    ASSERT_TRUE(WriteS3m(MakeSimpleS3m(2, 6, 125), module));
    ASSERT_TRUE(WriteBytes(dir + "/MUSIC/VANTREL.S3M", module));
    std::string display;
    pid_t server = StartXvfb("1024x768x24", "/dev/null", &display);
    ASSERT_GT(server, 0);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("WAYLAND_DISPLAY");
    ChildResult r = RunInChild(dir, AwayAndBack);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    RunCommand("rm -rf '" + dir + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(strtoul(r.output.c_str(), nullptr, 16), Green) << "shown: " << r.output;
}

}  // namespace
