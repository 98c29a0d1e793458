// The viewer's keys in the live players under Xvfb, sent to the window as a window manager
// delivers them: pause holds the picture and the music still and resumes in sync, a step
// moves exactly one tick, a screenshot is the offline render's frame of its tick, the overlay
// changes the window and not the screenshot, --from
// shows the offline render's first frame of that position first, the seek keys land on their
// ticks with the offline frames there, Alt+Enter switches the window to fullscreen and back. The figures the players are judged by (CPU while paused,
// the time --from 40:1 takes, how far the clock is off after a resume) are printed.
//
// The players run on real time; the sanitizer tree skips these tests.
#include <gtest/gtest.h>
// After gtest, whose names Xlib's macros (None, Bool) would rewrite.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <png.h>
#include <zlib.h>

#include "tests/support/child_run.h"
#include "tests/support/x_server.h"

namespace {

// A PNG's pixels as 0x00RRGGBB; empty when it cannot be read.
std::vector<uint32_t> ReadPng(const std::string &path, int *width, int *height)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    for (uint32_t &p : pixels)
        p &= 0xFFFFFF;
    *width = int(image.width);
    *height = int(image.height);
    return pixels;
}

// The CRC-32 demo_render --hash prints for a frame: its pixels as bytes B, G, R, 0.
uint32_t FrameCrc(const std::vector<uint32_t> &pixels)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(pixels.data()), uInt(pixels.size() * 4)));
}

// The offline render's frames: tick, order, row and CRC of each.
struct OfflineFrame {
    long tick, order, row;
    uint32_t crc;
};

std::vector<OfflineFrame> OfflineFrames(const std::string &range)
{
    std::vector<OfflineFrame> frames;
    int status;
    std::istringstream lines(RunCommand("'" + AbsoluteBuildDirectory() + "/demo_render' --hash " + range +
                                        " 2>/dev/null", &status));
    OfflineFrame f;
    std::string crc;
    while (lines >> f.tick >> f.order >> f.row >> crc) {
        f.crc = uint32_t(strtoul(crc.c_str(), nullptr, 16));
        frames.push_back(f);
    }
    return status == 0 ? frames : std::vector<OfflineFrame>{};
}

// A player started in a directory of its own, its screenshots going to dir/shots. Without
// keyframes, the data set is linked into that directory, where no keyframe store lies beside it.
struct Player {
    pid_t pid = 0;
    std::string dir;
};

void StartPlayer(const Server &s, Player *p, const char *name, const char *audio,
                 const std::vector<std::string> &args, bool withoutKeyframes = false,
                 const std::string &configHome = "", const char *budget = nullptr)
{
    p->dir = MakeTempDirectory();
    ASSERT_FALSE(p->dir.empty());
    ASSERT_EQ(mkdir((p->dir + "/shots").c_str(), 0755), 0);
    if (withoutKeyframes) {
        ASSERT_EQ(symlink(DataSetPath().c_str(), (p->dir + "/VANTREL.DAT").c_str()), 0);
    }
    const std::string program = AbsoluteBuildDirectory() + "/" + name;
    p->pid = fork();
    if (p->pid == 0) {
        if (chdir(p->dir.c_str()) != 0)
            _exit(126);
        dup2(open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        setenv("DISPLAY", s.display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", audio, 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        setenv("XDG_PICTURES_DIR", (p->dir + "/shots").c_str(), 1);
        // The settings of a home of the test's own; the level applied reported on stderr.
        setenv("XDG_CONFIG_HOME", (configHome.empty() ? p->dir + "/config" : configHome).c_str(), 1);
        setenv("VANTREL_TEST_REPORT_LEVEL", "1", 1);
        if (budget)
            setenv("VANTREL_TEST_CATCH_UP_BUDGET", budget, 1);
        unsetenv("WAYLAND_DISPLAY");
        std::vector<char *> argv = {const_cast<char *>(program.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ASSERT_GT(p->pid, 0);
}

// The exit code once the player has ended within `seconds`; -1 otherwise (it is then killed).
int StopPlayer(Player *p, double seconds)
{
    int code = -1;
    for (double end = Now() + seconds; p->pid > 0 && Now() < end; usleep(2000)) {
        int status;
        if (waitpid(p->pid, &status, WNOHANG) == p->pid) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            p->pid = 0;
        }
    }
    if (p->pid > 0) {
        kill(p->pid, SIGKILL);
        waitpid(p->pid, nullptr, 0);
        p->pid = 0;
    }
    return code;
}

bool Running(Player *p)
{
    int status;
    return p->pid > 0 && waitpid(p->pid, &status, WNOHANG) == 0;
}

// The player's window as it is on the screen now, or 0 (SDL may replace its first window).
Window FindWindow(const Server &s)
{
    return FindDemoWindow(s.x);
}

Window WaitWindow(const Server &s, Player *p, double seconds)
{
    for (double end = Now() + seconds; Now() < end && Running(p); usleep(5000))
        if (Window w = FindWindow(s))
            return w;
    return 0;
}

void SendKeyEvent(const Server &s, Window w, int type, KeySym key, unsigned state)
{
    XKeyEvent e = {};
    e.type = type;
    e.display = s.x;
    e.window = w;
    e.root = DefaultRootWindow(s.x);
    e.time = CurrentTime;
    e.same_screen = True;
    e.state = state;
    e.keycode = XKeysymToKeycode(s.x, key);
    XSendEvent(s.x, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent *>(&e));
    XSync(s.x, False);
}

// A key pressed and let go, the window looked up again first.
void SendKey(const Server &s, KeySym key)
{
    Window w = FindWindow(s);
    SendKeyEvent(s, w, KeyPress, key, 0);
    SendKeyEvent(s, w, KeyRelease, key, 0);
}

// Alt held down around Enter.
void SendAltEnter(const Server &s)
{
    Window w = FindWindow(s);
    SendKeyEvent(s, w, KeyPress, XK_Alt_L, 0);
    SendKeyEvent(s, w, KeyPress, XK_Return, Mod1Mask);
    SendKeyEvent(s, w, KeyRelease, XK_Return, Mod1Mask);
    SendKeyEvent(s, w, KeyRelease, XK_Alt_L, Mod1Mask);
}

// A screenshot as the player names it, and its pixels.
struct Shot {
    std::string path;
    long order = -1, row = -1, tick = -1;
    std::vector<uint32_t> pixels;
};

// Presses S and waits for the path the player prints; the shot's position from its name.
Shot TakeShot(const Server &s, Player *p)
{
    size_t before = ReadText(p->dir + "/out.txt").size();
    SendKey(s, XK_s);
    Shot shot;
    for (double end = Now() + 5; Now() < end && shot.path.empty(); usleep(2000)) {
        std::string out = ReadText(p->dir + "/out.txt");
        size_t newline = out.find('\n', before);
        if (newline != std::string::npos)
            shot.path = out.substr(before, newline - before);
    }
    const char *name = strrchr(shot.path.c_str(), '/');
    if (!name || sscanf(name, "/vantrel-%ld-%ld-%ld.png", &shot.order, &shot.row, &shot.tick) != 3)
        return shot;
    int width = 0, height = 0;
    shot.pixels = ReadPng(shot.path, &width, &height);
    if (width != 640 || height != 480)
        shot.pixels.clear();
    return shot;
}

// The window's client area, 0x00RRGGBB.
std::vector<uint32_t> WindowPixels(const Server &s, int width, int height)
{
    std::vector<uint32_t> pixels;
    XImage *image = XGetImage(s.x, FindWindow(s), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

bool WaitFor(const std::string &path, const char *text, double seconds)
{
    for (double end = Now() + seconds; Now() < end; usleep(10000))
        if (ReadText(path).find(text) != std::string::npos)
            return true;
    return false;
}

class Viewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (SanitizedBuild())
            GTEST_SKIP() << "the live players are timed in the main tree";
        ASSERT_NO_FATAL_FAILURE(StartServer(&server));
    }
    void TearDown() override
    {
        StopPlayer(&player, 0);
        StopServer(&server);
        if (!player.dir.empty() && !HasFailure())
            RunCommand("rm -rf '" + player.dir + "'");
    }
    Server server;
    Player player;
};

// The offline frames from 40:1 to 41:1, made once for every case.
const std::vector<OfflineFrame> &FramesFrom40()
{
    static std::vector<OfflineFrame> frames = OfflineFrames("--from 40:1 --to 41:1");
    return frames;
}

// Where tick lies in the offline run's music: how many ticks before the first or after the
// last frame of (order, row) it is; 0 within; a large number when the row is not there.
long TicksOffRow(const std::vector<OfflineFrame> &frames, long tick, long order, long row)
{
    long first = -1, last = -1;
    for (const OfflineFrame &f : frames)
        if (f.order == order && f.row == row) {
            if (first < 0)
                first = f.tick;
            last = f.tick;
        }
    if (first < 0)
        return 1000000;
    return tick < first ? first - tick : tick > last ? tick - last : 0;
}

const OfflineFrame *FrameOfTick(const std::vector<OfflineFrame> &frames, long tick)
{
    for (const OfflineFrame &f : frames)
        if (f.tick == tick)
            return &f;
    return nullptr;
}

// --from 40:1 with Space pressed on the way (without keyframes, so that the way is long enough
// to press it on: with them the player is there at once): the player stops at its first picture, which is
// the offline render's first frame from 40:1 (position, tick and pixels). Paused for two
// seconds the picture (window and screenshot) and the music's position stay; the overlay
// shows on the window only; a step moves one
// tick, to the offline frame of that tick; resumed, the clock goes on from there and the
// music is where the offline run has it at the clock's tick. With SDL's dummy driver the music
// is mixed by the clock; with the disk driver it plays through a device of its own.
TEST_F(Viewer, FromPauseStepScreenshotResume)
{
    const std::vector<OfflineFrame> &offline = FramesFrom40();
    ASSERT_GT(offline.size(), 10u);
    struct Case {
        const char *program, *audio;
    };
    for (const Case &c : {Case{"demo_window", "dummy"}, Case{"demo_window", "disk"}, Case{"demo_fullscreen", "dummy"}}) {
        SCOPED_TRACE(std::string(c.program) + " with " + c.audio + " audio");
        const bool windowed = strcmp(c.program, "demo_window") == 0;
        const double started = Now();
        ASSERT_NO_FATAL_FAILURE(StartPlayer(server, &player, c.program, c.audio, {"--from", "40:1"}, true));
        ASSERT_NE(WaitWindow(server, &player, 20), 0u) << ReadText(player.dir + "/err.txt");
        // SDL may replace the first window it made (fullscreen: when the mode does not switch).
        usleep(1000000);
        SendKey(server, XK_space);
        ASSERT_TRUE(WaitFor(player.dir + "/err.txt", "started from 40:1", 60)) << ReadText(player.dir + "/err.txt");
        const double arrived = Now();
        printf("%s --from 40:1 (%s audio): at its position %.2f s after the start\n", c.program, c.audio,
               arrived - started);

        // The first picture, paused.
        Shot first = TakeShot(server, &player);
        ASSERT_FALSE(first.pixels.empty()) << first.path << ReadText(player.dir + "/err.txt");
        EXPECT_EQ(first.tick, offline[0].tick);
        EXPECT_EQ(first.order, offline[0].order);
        EXPECT_EQ(first.row, offline[0].row);
        EXPECT_EQ(FrameCrc(first.pixels), offline[0].crc) << "the first picture is not the offline one";
        std::vector<uint32_t> window;
        if (windowed) {
            window = WindowPixels(server, 640, 480);
            EXPECT_TRUE(window == first.pixels) << "the window does not show the screenshot's frame";
        }

        // Two seconds paused: nothing moves, and the player idles.
        const double cpuFrom = CpuSeconds(player.pid), from = Now();
        usleep(2000000);
        const double share = (CpuSeconds(player.pid) - cpuFrom) / (Now() - from);
        Shot held = TakeShot(server, &player);
        EXPECT_EQ(held.path, first.path) << "the position moved while paused";
        EXPECT_TRUE(held.pixels == first.pixels);
        if (windowed) {
            EXPECT_TRUE(WindowPixels(server, 640, 480) == window) << "the window's picture moved while paused";
        }
        printf("  paused: %.1f%% of a core\n", share * 100);
        EXPECT_LT(share, 0.1);

        // The overlay: on the window, never in the screenshot.
        if (windowed) {
            SendKey(server, XK_i);
            std::vector<uint32_t> shown;
            for (double end = Now() + 2; Now() < end && (shown.empty() || shown == window); usleep(20000))
                shown = WindowPixels(server, 640, 480);
            EXPECT_FALSE(shown == window) << "the overlay did not change the window";
            Shot overlaid = TakeShot(server, &player);
            EXPECT_TRUE(overlaid.pixels == first.pixels) << "the overlay is in the screenshot";
            SendKey(server, XK_Tab);
            for (double end = Now() + 2; Now() < end && shown != window; usleep(20000))
                shown = WindowPixels(server, 640, 480);
            EXPECT_TRUE(shown == window) << "the overlay did not go";
        }

        // One step.
        SendKey(server, XK_period);
        Shot stepped = TakeShot(server, &player);
        EXPECT_EQ(stepped.tick, first.tick + 1);
        const OfflineFrame *next = FrameOfTick(offline, stepped.tick);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(FrameCrc(stepped.pixels), next->crc) << "the step's frame is not the offline one";
        EXPECT_EQ(stepped.order, first.order);  // the music stayed
        EXPECT_EQ(stepped.row, first.row);

        // Resumed: the clock goes on from the stepped tick, the music with it.
        SendKey(server, XK_space);
        const double resumed = Now();
        usleep(1500000);
        const double asked = Now();
        Shot later = TakeShot(server, &player);
        ASSERT_GT(later.tick, 0);
        const double expected = double(stepped.tick) + (asked - resumed) * 70;
        const double offBy = (double(later.tick) - expected) / 70;
        const long musicOff = TicksOffRow(offline, later.tick, later.order, later.row);
        printf("  resumed: tick %ld %+.0f ms from the paused clock's, music %ld ticks from the offline run's at "
               "that tick\n",
               later.tick, offBy * 1000, musicOff);
        EXPECT_LT(std::abs(offBy), 0.1) << "the clock did not go on from where it was held";
        // The device's buffer, and the disk driver's pace a few percent off real time.
        EXPECT_LE(musicOff, strcmp(c.audio, "disk") == 0 ? 8 : 3) << "the music is out of step with the clock";

        SendKey(server, XK_Escape);
        EXPECT_EQ(StopPlayer(&player, 5), 0) << ReadText(player.dir + "/err.txt");
        if (!HasFailure())
            RunCommand("rm -rf '" + player.dir + "'");
        player = Player{};
    }
}

// The whole demo's offline frames, one a tick, made once.
const std::vector<OfflineFrame> &AllFrames()
{
    static std::vector<OfflineFrame> frames = OfflineFrames("");
    return frames;
}

// The first tick whose music has passed order:row: where the scene the script starts there
// begins (its row fires with that tick).
long FirstTickPast(const std::vector<OfflineFrame> &frames, long order, long row)
{
    for (const OfflineFrame &f : frames)
        if (f.order > order || (f.order == order && f.row > row))
            return f.tick;
    return -1;
}

// The seek keys, paused at --from 40:1's first picture (tick T, in the circler, which starts
// at 36:1 after the feedback at 34:1; the centred picture follows at 40:32): each key, or keys
// sent faster than the passes, lands on its tick, still paused, and the picture there is the
// offline render's frame of that tick. Then, playing, a seek plays on from its new moment with
// the clock and the music in step.
TEST_F(Viewer, SeekKeysLandOnTheirTicks)
{
    const std::vector<OfflineFrame> &offline = AllFrames();
    ASSERT_GT(offline.size(), 20000u);
    const long circler = FirstTickPast(offline, 36, 1), feedback = FirstTickPast(offline, 34, 1);
    const long centred = FirstTickPast(offline, 40, 32);
    for (const char *program : {"demo_window", "demo_fullscreen"}) {
        SCOPED_TRACE(program);
        ASSERT_NO_FATAL_FAILURE(StartPlayer(server, &player, program, "dummy", {"--from", "40:1"}));
        ASSERT_NE(WaitWindow(server, &player, 20), 0u) << ReadText(player.dir + "/err.txt");
        usleep(1000000);
        SendKey(server, XK_space);
        ASSERT_TRUE(WaitFor(player.dir + "/err.txt", "started from 40:1", 60)) << ReadText(player.dir + "/err.txt");
        const long start = TakeShot(server, &player).tick;
        ASSERT_GT(start, 0);
        if (strcmp(program, "demo_window") == 0) {
            // Measured, not judged: from the key to the window showing a new picture, a minute
            // back and on again.
            for (KeySym key : {XK_Down, XK_Up}) {
                const std::vector<uint32_t> before = WindowPixels(server, 640, 480);
                const double sent = Now();
                SendKey(server, key);
                while (Now() < sent + 5 && WindowPixels(server, 640, 480) == before)
                    usleep(1000);
                printf("  %s: %s to a new picture in %.0f ms\n", program, key == XK_Down ? "Down" : "Up",
                       (Now() - sent) * 1000);
            }
        }
        struct Case {
            const char *what;
            std::vector<KeySym> keys;
            long tick;
        } cases[] = {
            {"Right", {XK_Right}, start + 350},
            {"Left", {XK_Left}, start},
            {"Up", {XK_Up}, start + 4200},
            {"Down", {XK_Down}, start},
            {"Right three times at once", {XK_Right, XK_Right, XK_Right}, start + 1050},
            {"Left three times at once", {XK_Left, XK_Left, XK_Left}, start},
            {"full stop", {XK_period}, start + 1},
            {"comma", {XK_comma}, start},
            {"comma twice", {XK_comma, XK_comma}, start - 2},
            {"Page Up: this scene's start", {XK_Prior}, circler},
            {"Page Up early in a scene: the one before's", {XK_Prior}, feedback},
            {"Page Down", {XK_Next}, circler},
            {"Page Down again", {XK_Next}, centred},
            // A step onto a scene's start crosses a row of the music, and the script's row fires.
            {"comma from a scene's start", {XK_comma}, centred - 1},
            {"full stop onto a scene's start", {XK_period}, centred},
            {"Home", {XK_Home}, 0},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            for (KeySym key : c.keys)
                SendKey(server, key);
            Shot shot = TakeShot(server, &player);
            ASSERT_FALSE(shot.pixels.empty()) << shot.path << ReadText(player.dir + "/err.txt");
            EXPECT_EQ(shot.tick, c.tick);
            const OfflineFrame *frame = FrameOfTick(offline, shot.tick);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(FrameCrc(shot.pixels), frame->crc) << "the picture is not the offline frame of its tick";
            // The music went with the seek: its position (in the screenshot's name) is the offline run's.
            EXPECT_EQ(shot.order, frame->order);
            EXPECT_EQ(shot.row, frame->row);
        }
        // Still paused after the seeks.
        usleep(500000);
        EXPECT_EQ(TakeShot(server, &player).tick, 0) << "a seek while paused did not stay paused";

        // Playing: Up a minute on from about half a second in; the clock goes on from there,
        // the music with it.
        SendKey(server, XK_space);
        usleep(500000);
        SendKey(server, XK_Up);
        usleep(300000);
        const double from = Now();
        Shot landed = TakeShot(server, &player);
        EXPECT_GT(landed.tick, 4200 + 20);
        EXPECT_LT(landed.tick, 4200 + 2 * 70) << "the seek while playing landed far from a minute on";
        usleep(1500000);
        const double asked = Now();
        Shot later = TakeShot(server, &player);
        const double offBy = (double(later.tick - landed.tick) / 70 - (asked - from));
        const long musicOff = TicksOffRow(offline, later.tick, later.order, later.row);
        printf("  %s after a seek while playing: clock %+.0f ms from real time, music %ld ticks from the "
               "offline run's\n", program, offBy * 1000, musicOff);
        EXPECT_LT(std::abs(offBy), 0.1) << "the clock did not go on from the seek";
        EXPECT_LE(musicOff, 3) << "the music is out of step with the clock after the seek";

        SendKey(server, XK_Escape);
        EXPECT_EQ(StopPlayer(&player, 5), 0) << ReadText(player.dir + "/err.txt");
        if (!HasFailure())
            RunCommand("rm -rf '" + player.dir + "'");
        player = Player{};
    }
}

// The window's size, 0 x 0 when there is no window.
void WindowSize(const Server &s, int *width, int *height)
{
    XWindowAttributes a = {};
    Window w = FindWindow(s);
    *width = *height = 0;
    if (w && XGetWindowAttributes(s.x, w, &a)) {
        *width = a.width;
        *height = a.height;
    }
}

bool WaitSize(const Server &s, int width, int height, double seconds)
{
    for (double end = Now() + seconds; Now() < end; usleep(10000)) {
        int w, h;
        WindowSize(s, &w, &h);
        if (w == width && h == height)
            return true;
    }
    return false;
}

// The latest level the audio back-end reported applying, from the player's stderr; -1 for none.
int LastLevel(const Player &p)
{
    const std::string err = ReadText(p.dir + "/err.txt");
    size_t at = err.rfind(": level ");
    return at == std::string::npos ? -1 : atoi(err.c_str() + at + 8);
}

bool WaitLevel(const Player &p, int level, double seconds)
{
    for (double end = Now() + seconds; Now() < end; usleep(5000))
        if (LastLevel(p) == level)
            return true;
    return false;
}

// The volume keys change the level the audio back-end applies to what it mixes (the disk
// driver's device, which the callback feeds): 9 and / lower it, 0 and * raise it by 10, M mutes
// (0, silence) and brings the level back. The level, mute and gentle mode survive a restart; a
// damaged settings file gives one line and the defaults; --volume sets the level for a run.
TEST_F(Viewer, VolumeKeysChangeTheLevelAppliedAndItIsRemembered)
{
    const std::string config = MakeTempDirectory();
    ASSERT_NO_FATAL_FAILURE(StartPlayer(server, &player, "demo_window", "disk", {}, false, config));
    ASSERT_NE(WaitWindow(server, &player, 20), 0u) << ReadText(player.dir + "/err.txt");
    EXPECT_TRUE(WaitLevel(player, 100, 5)) << ReadText(player.dir + "/err.txt");
    struct Step {
        KeySym key;
        int level;
    } steps[] = {{XK_9, 90}, {XK_9, 80}, {XK_slash, 70}, {XK_0, 80}, {XK_KP_Multiply, 90},
                 {XK_m, 0},  {XK_m, 90}, {XK_m, 0},      {XK_9, 80}};  // a step unmutes
    for (const Step &st : steps) {
        const double sent = Now();
        SendKey(server, st.key);
        EXPECT_TRUE(WaitLevel(player, st.level, 2)) << "after " << XKeysymToString(st.key) << ": " << LastLevel(player);
        printf("  %s: level %d applied %.0f ms after the key\n", XKeysymToString(st.key), st.level, (Now() - sent) * 1000);
    }
    SendKey(server, XK_g);
    usleep(300000);
    SendKey(server, XK_Escape);
    EXPECT_EQ(StopPlayer(&player, 5), 0) << ReadText(player.dir + "/err.txt");
    EXPECT_EQ(ReadText(config + "/vantrel/settings"),
              "# Vantrel's player settings, written by the players\nvolume 80\nmuted no\ngentle yes\n");
    RunCommand("rm -rf '" + player.dir + "'");

    // The next run starts at the level remembered; --volume overrides it for the run.
    struct Run {
        const char *what;
        std::string file;
        std::vector<std::string> args;
        int level;
        bool complains;
    } runs[] = {
        {"remembered", "", {}, 80, false},
        {"--volume", "", {"--volume", "35"}, 35, false},
        {"cut short", "# x\nvolume 50\nmuted no\ngen", {}, 100, true},
        {"a value out of range", "volume 150\nmuted no\ngentle no\n", {}, 100, true},
        {"a line missing", "volume 50\nmuted no\n", {}, 100, true},
        {"muted", "volume 50\nmuted yes\ngentle no\n", {}, 0, false},
    };
    for (const Run &r : runs) {
        SCOPED_TRACE(r.what);
        if (!r.file.empty()) {
            FILE *f = fopen((config + "/vantrel/settings").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            fputs(r.file.c_str(), f);
            fclose(f);
        }
        player = Player{};
        ASSERT_NO_FATAL_FAILURE(StartPlayer(server, &player, "demo_window", "disk", r.args, false, config));
        ASSERT_NE(WaitWindow(server, &player, 20), 0u) << ReadText(player.dir + "/err.txt");
        EXPECT_TRUE(WaitLevel(player, r.level, 5)) << ReadText(player.dir + "/err.txt");
        SendKey(server, XK_Escape);
        EXPECT_EQ(StopPlayer(&player, 5), 0);
        const std::string err = ReadText(player.dir + "/err.txt");
        const size_t complaints = err.find("ignoring the settings") == std::string::npos ? 0 : 1;
        EXPECT_EQ(complaints, r.complains ? 1u : 0u) << err;
        if (r.complains) {
            EXPECT_NE(err.find(config + "/vantrel/settings ("), std::string::npos) << err;
        }
        RunCommand("rm -rf '" + player.dir + "'");
    }
    player = Player{};
    RunCommand("rm -rf '" + config + "'");
}

// On a machine too slow for the scenes (the catch-up budget forced to nothing, so that passes
// skip ticks), a pause goes back to the exact frame of the tick it shows: the screenshot is the
// offline render's frame of the tick in its name.
TEST_F(Viewer, APauseOnASlowMachineShowsItsTicksExactFrame)
{
    const std::vector<OfflineFrame> &offline = AllFrames();
    ASSERT_GT(offline.size(), 20000u);
    ASSERT_NO_FATAL_FAILURE(StartPlayer(server, &player, "demo_window", "dummy", {}, false, "", "0"));
    ASSERT_NE(WaitWindow(server, &player, 20), 0u) << ReadText(player.dir + "/err.txt");
    for (int i = 0; i < 3; i++) {
        usleep(1500000);
        SendKey(server, XK_space);
        usleep(300000);
        Shot shot = TakeShot(server, &player);
        ASSERT_FALSE(shot.pixels.empty()) << shot.path << ReadText(player.dir + "/err.txt");
        const OfflineFrame *frame = FrameOfTick(offline, shot.tick);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(FrameCrc(shot.pixels), frame->crc) << "paused at tick " << shot.tick;
        SendKey(server, XK_space);
    }
    SendKey(server, XK_Escape);
    EXPECT_EQ(StopPlayer(&player, 5), 0) << ReadText(player.dir + "/err.txt");
}

// Alt+Enter takes the window to the size of the screen and back; F does the same.
TEST_F(Viewer, AltEnterTogglesFullscreen)
{
    ASSERT_NO_FATAL_FAILURE(StartPlayer(server, &player, "demo_window", "dummy", {}));
    ASSERT_NE(WaitWindow(server, &player, 20), 0u) << ReadText(player.dir + "/err.txt");
    ASSERT_TRUE(WaitSize(server, 640, 480, 5));
    SendAltEnter(server);
    EXPECT_TRUE(WaitSize(server, 1024, 768, 5)) << "not fullscreen after Alt+Enter";
    SendAltEnter(server);
    EXPECT_TRUE(WaitSize(server, 640, 480, 5)) << "not back in a window after Alt+Enter";
    SendKey(server, XK_f);
    EXPECT_TRUE(WaitSize(server, 1024, 768, 5)) << "not fullscreen after F";
    SendKey(server, XK_Escape);
    EXPECT_EQ(StopPlayer(&player, 5), 0) << ReadText(player.dir + "/err.txt");
}

}  // namespace
