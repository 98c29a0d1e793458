// The presenters in real windows: each test starts its own Xvfb, runs the probe program
// (the known test frame through the windowed or the fullscreen presenter), reads the
// picture back from the screen, drives it with xdotool and checks how it ends.
#include "tests/display/test_frame.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>
// After gtest, whose names Xlib's macros (None, Bool) would rewrite.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// One Xvfb with at most one probe on it. Fields stay 0 / empty for what is not running.
struct Session {
    pid_t server;
    std::string display;  // ":N"
    pid_t probe;
    std::string folder;   // temporary files: probe and server output
};

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void Sleep(double seconds)
{
    usleep(useconds_t(seconds * 1e6));
}

bool OnPath(const char *tool)
{
    const char *path = getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (access((folder + "/" + tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

std::string ReadFile(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string BuildDir()
{
    const char *dir = getenv("VANTREL_BUILD_DIR");
    return dir ? dir : ".";
}

// Runs a shell command against the session's display; its standard output, or "" with
// *status non-zero when it failed.
std::string Tool(const Session &s, const std::string &command, int *status = nullptr)
{
    std::string line = "DISPLAY=" + s.display + " timeout 10 " + command + " 2>/dev/null";
    FILE *pipe = popen(line.c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    int result = pipe ? pclose(pipe) : -1;
    if (status)
        *status = result;
    return result == 0 ? out : "";
}

// Waits up to `seconds` for the child to end; its exit code, or -1 (still running or
// killed by a signal; then *signalled holds the signal).
int WaitExit(pid_t pid, double seconds, int *signalled = nullptr)
{
    double end = Now() + seconds;
    do {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            if (signalled && WIFSIGNALED(status))
                *signalled = WTERMSIG(status);
            return -1;
        }
        Sleep(0.02);
    } while (Now() < end);
    return -1;
}

void Stop(pid_t *pid)
{
    if (*pid > 0) {
        kill(*pid, SIGKILL);
        waitpid(*pid, nullptr, 0);
    }
    *pid = 0;
}

// Starts Xvfb with a screen like "1600x1200x24" on a display number it picks itself.
void StartServer(Session *s, const char *screen)
{
    for (const char *tool : {"Xvfb", "xdotool"})
        ASSERT_TRUE(OnPath(tool)) << tool << " is missing: scripts/install-deps installs it";
    char folder[] = "/tmp/vantrel-present-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    s->folder = folder;

    pid_t server = StartXvfb(screen, s->folder + "/xvfb.log", &s->display);
    ASSERT_GT(server, 0) << "Xvfb did not start:\n" << ReadFile(s->folder + "/xvfb.log");
    s->server = server;
}

// Runs a probe on the session's display (or the one given) with its output in files.
void StartProbe(Session *s, const std::string &program, const char *display = nullptr)
{
    std::string out = s->folder + "/probe.out", err = s->folder + "/probe.err";
    std::string shown = display ? display : s->display;
    s->probe = fork();
    if (s->probe == 0) {
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        setenv("DISPLAY", shown.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        if (!getenv("SDL_VIDEODRIVER"))
            setenv("SDL_VIDEODRIVER", "x11", 1);
        // The X and GL libraries keep memory to the end; that is not ours to report.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        std::string path = BuildDir() + "/" + program;
        execl(path.c_str(), path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(s->probe, 0);
}

void WaitPresenting(Session *s)
{
    double end = Now() + 15;
    while (Now() < end && ReadFile(s->folder + "/probe.out").find("presenting") == std::string::npos) {
        int code = WaitExit(s->probe, 0.05);
        if (code != -1) {
            s->probe = 0;
            FAIL() << "probe ended with " << code << " before presenting:\n"
                   << ReadFile(s->folder + "/probe.err");
        }
    }
    ASSERT_NE(ReadFile(s->folder + "/probe.out").find("presenting"), std::string::npos)
        << ReadFile(s->folder + "/probe.err");
}

void EndSession(Session *s)
{
    Stop(&s->probe);
    Stop(&s->server);
    if (!s->folder.empty())
        std::filesystem::remove_all(s->folder);
}

std::string FindWindow(const Session &s)
{
    std::string id = Tool(s, "xdotool search --sync --name '^Vantrel$'");
    return id.substr(0, id.find('\n'));
}

struct Geometry {
    int x, y, width, height;
};

Geometry WindowGeometry(const Session &s, const std::string &window)
{
    Geometry g = {-1, -1, -1, -1};
    std::stringstream lines(Tool(s, "xdotool getwindowgeometry --shell " + window));
    std::string line;
    while (std::getline(lines, line)) {
        int v = atoi(line.c_str() + line.find('=') + 1);
        if (line.rfind("X=", 0) == 0)
            g.x = v;
        if (line.rfind("Y=", 0) == 0)
            g.y = v;
        if (line.rfind("WIDTH=", 0) == 0)
            g.width = v;
        if (line.rfind("HEIGHT=", 0) == 0)
            g.height = v;
    }
    return g;
}

// Polls until the window has the given size and position.
bool WaitGeometry(const Session &s, const std::string &window, Geometry want)
{
    double end = Now() + 5;
    do {
        Geometry g = WindowGeometry(s, window);
        if (g.x == want.x && g.y == want.y && g.width == want.width && g.height == want.height)
            return true;
        Sleep(0.05);
    } while (Now() < end);
    return false;
}

// Where the test frame should appear on the screen: scaled by `scale`, its top left
// corner at (left, top) of the width x height area read back; black around it.
struct Placement {
    int width, height;
    int scale, left, top;
};

// Compares the screen's pixels from (x, y) with the placed frame, on the bits the
// display keeps of each component; "" when they agree, else how they differ.
std::string ComparePicture(Display *display, int x, int y, const Placement &p)
{
    XImage *image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(p.width),
                              unsigned(p.height), AllPlanes, ZPixmap);
    if (!image)
        return "no screenshot";
    const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
    long wrong = 0;
    std::string first;
    for (int sy = 0; sy < p.height; sy++)
        for (int sx = 0; sx < p.width; sx++) {
            int fx = (sx - p.left) / p.scale, fy = (sy - p.top) / p.scale;
            bool inside = sx >= p.left && sy >= p.top && fx < TestFrameWidth && fy < TestFrameHeight;
            uint32_t want = inside ? TestFramePixel(fx, fy) : 0;
            unsigned long got = XGetPixel(image, sx, sy);
            bool same = true;
            for (int c = 0; c < 3; c++) {
                int shift = __builtin_ctzl(masks[c]), bits = __builtin_popcountl(masks[c]);
                unsigned long field = (got & masks[c]) >> shift;
                same = same && field == ((want >> (16 - 8 * c)) & 0xFF) >> (8 - bits);
            }
            if (!same && wrong++ == 0) {
                char text[128];
                snprintf(text, sizeof text, "at (%d,%d) pixel %lx, expected %06x", sx, sy, got,
                         want);
                first = text;
            }
        }
    XDestroyImage(image);
    return wrong ? std::to_string(wrong) + " pixels differ, first " + first : "";
}

// Reads the screen from (x, y) until it shows the placed frame.
void ExpectPicture(const Session &s, int x, int y, const Placement &p)
{
    Display *display = XOpenDisplay(s.display.c_str());
    ASSERT_NE(display, nullptr);
    std::string difference;
    double end = Now() + 5;
    do {
        difference = ComparePicture(display, x, y, p);
        if (difference.empty())
            break;
        Sleep(0.05);
    } while (Now() < end);
    XCloseDisplay(display);
    EXPECT_EQ(difference, "") << "screen at " << p.width << "x" << p.height << "+" << x << "+"
                              << y;
}

void Key(const Session &s, const std::string &window, const char *keys)
{
    Tool(s, "xdotool windowfocus --sync " + window);
    Tool(s, std::string("xdotool key ") + keys);
}

void ExpectExitZero(Session *s)
{
    int signalled = 0;
    int code = WaitExit(s->probe, 5, &signalled);
    if (code != -1 || signalled)
        s->probe = 0;
    EXPECT_EQ(code, 0) << "signal " << signalled << "\n" << ReadFile(s->folder + "/probe.err");
}

// The window appears centred with a 640x480 client area showing the frame; keys other than
// the zoom shortcuts and Escape do nothing; Alt+2 and Alt+4 zoom, Alt+1 goes back; Escape
// ends the process with code 0.
void WindowScenario(Session *s, bool zoom)
{
    StartProbe(s, "present_probe_window");
    ASSERT_NO_FATAL_FAILURE(WaitPresenting(s));
    std::string window = FindWindow(*s);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitGeometry(*s, window, {480, 360, 640, 480}));
    const Placement one = {640, 480, 1, 0, 0};
    ExpectPicture(*s, 480, 360, one);

    if (zoom) {
        Key(*s, window, "a alt+3 space");
        Sleep(0.3);
        EXPECT_EQ(WaitExit(s->probe, 0), -1) << "a key other than Escape ended the probe";
        EXPECT_TRUE(WaitGeometry(*s, window, {480, 360, 640, 480}));

        Key(*s, window, "alt+2");
        EXPECT_TRUE(WaitGeometry(*s, window, {160, 120, 1280, 960})) << "Alt+2";
        const Placement two = {1280, 960, 2, 0, 0};
        ExpectPicture(*s, 160, 120, two);

        Key(*s, window, "alt+4");
        EXPECT_TRUE(WaitGeometry(*s, window, {-480, -360, 2560, 1920})) << "Alt+4";
        Key(*s, window, "alt+1");
        EXPECT_TRUE(WaitGeometry(*s, window, {480, 360, 640, 480})) << "Alt+1";
        ExpectPicture(*s, 480, 360, one);
    }

    Key(*s, window, "Escape");
    ExpectExitZero(s);
}

TEST(WindowPresenter, ShowsZoomsAndQuitsAtDepth24)
{
    Session s = {};
    StartServer(&s, "1600x1200x24");
    if (!HasFatalFailure())
        WindowScenario(&s, true);
    EndSession(&s);
}

// A 16-bit display reports 5-6-5; only that converter brings the frame out right.
TEST(WindowPresenter, ShowsAndQuitsAtDepth16)
{
    Session s = {};
    StartServer(&s, "1600x1200x16");
    if (!HasFatalFailure())
        WindowScenario(&s, false);
    EndSession(&s);
}

// Where the display keeps a larger mode the frame is scaled to fit, aspect kept, black
// above and below (1280x1024 takes it at twice its size, 32 lines of border each side);
// a display that has 640x480 shows it as it is, here in 5-6-5. Escape and a close request
// (SDL turns SIGTERM into one) end the process with code 0.
TEST(FullscreenPresenter, ShowsAndQuits)
{
    struct Case {
        const char *screen;
        Placement picture;
        bool escape;
    };
    const Case cases[] = {
        {"1280x1024x24", {1280, 1024, 2, 0, 32}, true},
        {"640x480x16", {640, 480, 1, 0, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen);
        Session s = {};
        StartServer(&s, c.screen);
        if (!HasFatalFailure()) {
            [&] {
                StartProbe(&s, "present_probe_fullscreen");
                ASSERT_NO_FATAL_FAILURE(WaitPresenting(&s));
                std::string window = FindWindow(s);
                ASSERT_FALSE(window.empty());
                // Input focus makes the presenter active; frames before it are dropped.
                Tool(s, "xdotool windowfocus --sync " + window);
                ExpectPicture(s, 0, 0, c.picture);
                if (c.escape)
                    Key(s, window, "Escape");
                else
                    kill(s.probe, SIGTERM);
                ExpectExitZero(&s);
            }();
        }
        EndSession(&s);
    }
}

// No display server, or a display no converter serves: the probe's OpenDisplay reports
// on stderr and the program ends with code 1 without presenting.
TEST(Presenters, ReportWhenNoDisplayCanBeOpened)
{
    struct Case {
        const char *what;
        const char *screen;  // an Xvfb to start, or none
        const char *driver;  // SDL_VIDEODRIVER for the probe
    };
    const Case cases[] = {
        {"unreachable X display", nullptr, "x11"},
        {"only SDL's offscreen driver", nullptr, "offscreen"},
        {"8-bit palettised display", "640x480x8", "x11"},
    };
    for (const char *program : {"present_probe_window", "present_probe_fullscreen"})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(program) + ", " + c.what);
            Session s = {};
            if (c.screen) {
                StartServer(&s, c.screen);
                if (HasFatalFailure()) {
                    EndSession(&s);
                    return;
                }
            } else {
                char folder[] = "/tmp/vantrel-present-XXXXXX";
                ASSERT_NE(mkdtemp(folder), nullptr);
                s.folder = folder;
            }
            setenv("SDL_VIDEODRIVER", c.driver, 1);
            StartProbe(&s, program, c.screen ? nullptr : ":4093");
            unsetenv("SDL_VIDEODRIVER");
            int code = WaitExit(s.probe, 10);
            if (code != -1)
                s.probe = 0;
            EXPECT_EQ(code, 1);
            std::string err = ReadFile(s.folder + "/probe.err");
            EXPECT_NE(err.find("present_probe: cannot open display: "), std::string::npos) << err;
            EXPECT_EQ(ReadFile(s.folder + "/probe.out"), "");
            EndSession(&s);
        }
}

}  // namespace
