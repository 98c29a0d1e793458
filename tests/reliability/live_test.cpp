// The windowed player under Xvfb, steered through the data: a loose MUSIC/VANTREL.S3M of our own
// reaches every position the script waits for in seconds, so the whole demo passes quickly.
// Escape and a close request at a moment in each of ten scenes end the process within 100 ms
// with code 0 and leave the screen saver settings as they were; and a whole run ends with the
// resident memory it had after the first scene, within 5%.
//
// The players run at their own pace on real time; the sanitizer tree, where they are several
// times slower and the X and GL libraries keep memory to the end, skips these tests.
#include <gtest/gtest.h>
// After gtest, whose names Xlib's macros (None, Bool) would rewrite.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "core/timeline.h"
#include "endseq/greetings.h"
#include "scenes/beams.h"
#include "scenes/blobs.h"
#include "scenes/circler.h"
#include "scenes/feedback.h"
#include "scenes/pictures.h"
#include "scenes/raytrace.h"
#include "scenes/ripple.h"
#include "scenes/sq.h"
#include "scenes/weave.h"
#include "script/script.h"
#include "tests/support/child_run.h"
#include "tests/support/x_server.h"
#include "tools/mkdata/music/s3m.h"

namespace {

void SleepUntil(double when)
{
    for (double left = when - Now(); left > 0; left = when - Now())
        usleep(useconds_t(std::min(left, 0.01) * 1e6));
}

// ------------------------------------------------------------------ the module and its times

// A module that passes each script position in order, each order lasting at least
// `ticksPerOrder` module ticks of 2.5 / 255 s: every order plays only the rows the script
// waits for (a pattern break after the last), at the speed that spreads them over the time.
std::vector<uint8_t> QuickModule(int ticksPerOrder)
{
    const int orders = 50;
    std::vector<int> rows(orders + 1, 1);
    for (const TimelineEvent &e : TimelineScript)
        if (e.order >= 1 && e.order <= orders)
            rows[e.order] = std::max(rows[e.order], e.row + 1);  // rows 0..row, then past it
    S3mSong song = MakeSimpleS3m(orders, 1, 255);
    for (int o = 1; o <= orders; o++) {
        int speed = std::min(255, (ticksPerOrder + rows[o] - 1) / rows[o]);
        SetS3mCell(song, o - 1, 0, 1, S3M_NOTE_NONE, 0, S3M_VOLUME_NONE, S3mCommand('A'), uint8_t(speed));
        if (rows[o] < S3M_ROWS)
            SetS3mCell(song, o - 1, rows[o] - 1, 2, S3M_NOTE_NONE, 0, S3M_VOLUME_NONE, S3mCommand('C'), 0);
    }
    std::vector<uint8_t> bytes;
    WriteS3m(song, bytes);
    return bytes;
}

// A working directory whose loose module overrides the data set's; the archive beside the
// players supplies everything else.
std::string DirectoryWithModule(const std::vector<uint8_t> &module)
{
    std::string dir = MakeTempDirectory();
    if (!dir.empty() && !module.empty() && WriteBytes(dir + "/MUSIC/VANTREL.S3M", module))
        return dir;
    return "";
}

struct Scene {
    const char *name;
    EventFunction start;
    double seconds = 0;  // after the clock starts, when the start event fires
};

// The demo's timing with the module in `dir`, from an offline run: the same script on the same
// clock as the players', frame by frame.
struct Timing {
    std::vector<std::array<long, 3>> frames;  // tick, order, row

    // When the music has passed a script position: the first frame past it, in seconds after
    // the clock starts; -1 when the run never got there.
    double SecondsPast(long order, long row) const
    {
        for (const auto &f : frames)
            if (f[1] > order || (f[1] == order && f[2] > row))
                return f[0] / 70.0;
        return -1;
    }
    double End() const { return frames.empty() ? -1 : frames.back()[0] / 70.0; }
};

Timing OfflineTiming(const std::string &dir, const char *fps)
{
    Timing timing;
    int status;
    std::istringstream lines(RunCommand("cd '" + dir + "' && '" + AbsoluteBuildDirectory() +
                                            "/demo_render' --hash --fps " + fps + " 2>/dev/null",
                                        &status));
    long tick, order, row;
    std::string crc;
    while (lines >> tick >> order >> row >> crc)
        timing.frames.push_back({tick, order, row});
    if (status != 0)
        timing.frames.clear();
    return timing;
}

// When each scene starts: when the music passes the script row of its start event.
std::vector<Scene> SceneTimes(const Timing &timing)
{
    std::vector<Scene> scenes = {
        {"weave", StartWeave},       {"ripple", StartRipple},     {"beams", StartBeams},
        {"ray tracer", StartRaytrace}, {"column", StartSq},       {"blobs", StartBlobs},
        {"full picture", ShowFullPicture}, {"feedback", StartFeedback}, {"circler", StartCircler},
        {"end sequence", StartEndSequence},
    };
    for (Scene &s : scenes) {
        const TimelineEvent *e = std::find_if(std::begin(TimelineScript), std::end(TimelineScript),
                                              [&](const TimelineEvent &r) { return r.event == s.start; });
        if (e == std::end(TimelineScript) || (s.seconds = timing.SecondsPast(e->order, e->row)) < 0)
            return {};
    }
    return scenes;
}

// ------------------------------------------------------------------ Xvfb and the player


std::string Xset(const Server &s, const std::string &arguments)
{
    return RunCommand("DISPLAY=" + s.display + " xset " + arguments + " 2>/dev/null");
}

// The screen saver's settings as `xset q` shows them (and DPMS, where the server has it).
std::string ScreenSaverSettings(const Server &s)
{
    std::istringstream in(Xset(s, "q"));
    std::string line, out;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != ' ')
            inside = line.rfind("Screen Saver", 0) == 0 || line.find("DPMS") != std::string::npos;
        if (inside)
            out += line + "\n";
    }
    return out;
}

struct Player {
    pid_t pid = 0;
    std::string dir;
};

// Starts `name` (a player, or a probe built like one) in dir with SDL's dummy audio driver,
// its stdout and stderr in dir/out.txt and dir/err.txt.
void StartPlayer(const Server &s, Player *p, const std::string &dir, const char *name = "demo_window",
                 const char *audio = "dummy")
{
    const std::string program = AbsoluteBuildDirectory() + "/" + name;
    p->dir = dir;
    p->pid = fork();
    if (p->pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        dup2(open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        setenv("DISPLAY", s.display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", audio, 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);  // for the disk driver's real audio thread
        unsetenv("WAYLAND_DISPLAY");
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(p->pid, 0);
}

// Waits up to `seconds` for the player to end: the time it was seen gone, or -1. *code gets
// its exit code, or -1 when a signal ended it.
double WaitGone(Player *p, double seconds, int *code)
{
    double end = Now() + seconds;
    do {
        int status;
        if (waitpid(p->pid, &status, WNOHANG) == p->pid) {
            double gone = Now();
            *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            p->pid = 0;
            return gone;
        }
        usleep(200);
    } while (Now() < end);
    return -1;
}

void StopPlayer(Player *p)
{
    if (p->pid > 0) {
        kill(p->pid, SIGKILL);
        waitpid(p->pid, nullptr, 0);
    }
    p->pid = 0;
}

// The player's window as it is on the screen now, or 0. SDL may replace its first window by
// another when the renderer starts (a GL renderer needs a window made for it), so the window
// is looked up again before anything is sent to it.
Window FindWindow(const Server &s)
{
    return FindDemoWindow(s.x);
}

// Waits until the player's window shows; false when it does not within `seconds`.
bool WaitWindow(const Server &s, Player *p, double seconds)
{
    for (double end = Now() + seconds; Now() < end; usleep(2000)) {
        int code;
        if (WaitGone(p, 0, &code) >= 0)
            return false;
        if (FindWindow(s))
            return true;
    }
    return false;
}

// A key press of Escape sent straight to the window, as xdotool sends keys to a window it names.
// (Starting xdotool itself takes longer than the 100 ms a quit is given.)
void SendEscape(const Server &s, Window w)
{
    XKeyEvent e = {};
    e.type = KeyPress;
    e.display = s.x;
    e.window = w;
    e.root = DefaultRootWindow(s.x);
    e.time = CurrentTime;
    e.same_screen = True;
    e.keycode = XKeysymToKeycode(s.x, XK_Escape);
    XSendEvent(s.x, w, True, KeyPressMask, reinterpret_cast<XEvent *>(&e));
    XSync(s.x, False);
}

void SendCloseRequest(const Server &s, Window w) { SendCloseRequest(s.x, w); }

long ResidentKilobytes(pid_t pid)
{
    std::istringstream in(ReadText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return atol(line.c_str() + 6);
    return -1;
}

// ------------------------------------------------------------------ quitting

class Quitting : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (SanitizedBuild())
            GTEST_SKIP() << "the live players are timed in the main tree";
        dir = DirectoryWithModule(QuickModule(30));
        ASSERT_FALSE(dir.empty());
        Timing timing = OfflineTiming(dir, "70");
        scenes = SceneTimes(timing);
        ASSERT_EQ(scenes.size(), 10u) << "the quick module does not play the script through";
        const double end = timing.End();
        // A moment a third into each scene.
        for (size_t i = 0; i < scenes.size(); i++) {
            double next = i + 1 < scenes.size() ? scenes[i + 1].seconds : end;
            moments.push_back(scenes[i].seconds + (next - scenes[i].seconds) / 3);
        }
        ASSERT_NO_FATAL_FAILURE(StartServer(&server));
        Xset(server, "s 321 123");  // not the defaults, so a reset would show
        saver = ScreenSaverSettings(server);
        ASSERT_NE(saver.find("321"), std::string::npos) << saver;
    }
    void TearDown() override
    {
        StopServer(&server);
        if (!dir.empty() && !HasFailure())
            RunCommand("rm -rf '" + dir + "'");
    }

    // Plays until the moment of scene i and quits there: the seconds from the request to the
    // process's end, or -1 with *failure saying what went wrong.
    double QuitOnce(size_t i, void (*quit)(const Server &, Window), int *code, std::string *failure)
    {
        Player p;
        StartPlayer(server, &p, dir);
        if (p.pid <= 0 || !WaitWindow(server, &p, 20)) {
            StopPlayer(&p);
            *failure = "no window; stderr:\n" + ReadText(dir + "/err.txt");
            return -1;
        }
        // The clock starts a moment after the window shows; the moment is counted from there.
        double shown = Now();
        SleepUntil(shown + moments[i]);
        Window w = FindWindow(server);
        if (WaitGone(&p, 0, code) >= 0 || !w) {
            StopPlayer(&p);
            *failure = "the player is gone, or its window, before the moment; code " + std::to_string(*code);
            return -1;
        }
        XSetInputFocus(server.x, w, RevertToParent, CurrentTime);
        XSync(server.x, False);
        double sent = Now();
        quit(server, w);
        double gone = WaitGone(&p, 5, code);
        if (gone < 0) {
            // Each thread's state, CPU ticks and wait channel, to tell a hang from a lost request.
            *failure = "still running 5 s after the request; threads:\n" +
                       RunCommand("cd /proc/" + std::to_string(p.pid) + "/task && for t in *; do echo "
                                  "$(cat $t/comm) $(cut -d' ' -f3,14,15 $t/stat) $(cat $t/wchan); done");
            StopPlayer(&p);
            return -1;
        }
        return gone - sent;
    }

    // Quits the player a third into each scene. A quit that takes longer than 100 ms is played
    // once more before it counts as a failure: the machine runs other tests and builds beside
    // this one, and a slow path of the player's own shows again at the same moment.
    void QuitInEveryScene(const char *how, void (*quit)(const Server &, Window))
    {
        printf("%s:\n", how);
        for (size_t i = 0; i < scenes.size(); i++) {
            SCOPED_TRACE(std::string(how) + " in the " + scenes[i].name);
            std::string failure, times;
            int code = -1;
            double latency = -1;
            for (int attempt = 0; attempt < 2 && (attempt == 0 || latency >= 0.1); attempt++) {
                latency = QuitOnce(i, quit, &code, &failure);
                ASSERT_GE(latency, 0) << failure;
                char ms[32];
                snprintf(ms, sizeof ms, "%s%.1f ms", attempt ? ", then " : "", latency * 1000);
                times += ms;
            }
            EXPECT_EQ(code, 0) << ReadText(dir + "/err.txt");
            EXPECT_LT(latency, 0.1);
            EXPECT_EQ(ScreenSaverSettings(server), saver);
            printf("  %-12s at %5.2f s: gone after %s, code %d\n", scenes[i].name, moments[i], times.c_str(), code);
            fflush(stdout);
        }
    }

    std::string dir, saver;
    std::vector<Scene> scenes;
    std::vector<double> moments;
    Server server;
};

TEST_F(Quitting, EscapeInEveryScene) { QuitInEveryScene("Escape", SendEscape); }

TEST_F(Quitting, CloseRequestInEveryScene) { QuitInEveryScene("close request", SendCloseRequest); }

// ------------------------------------------------------------------ every way out

// A module that loads but plays nothing: its one order is skipped.
std::vector<uint8_t> ModuleOfNoFrames()
{
    S3mSong song = MakeSimpleS3m(1, 6, 125);
    song.orders = {S3M_ORDER_SKIP};
    std::vector<uint8_t> bytes;
    WriteS3m(song, bytes);
    return bytes;
}

// Each way out of a player once its window is open: the exit code, what it says, the screen
// saver settings given back, and for the user's requests and the signals that ask a program
// to end the process gone within 100 ms (in the window; see below for fullscreen), with the
// exit code a program ended by that signal gives.
TEST(ExitPaths, EveryWayOutGivesTheMachineBack)
{
    if (SanitizedBuild())
        GTEST_SKIP() << "the live players are timed in the main tree";
    enum Action { Wait, Escape, CloseRequest, Terminate, HangUp, Interrupt };
    struct Case {
        const char *what, *program, *audio;
        std::vector<uint8_t> module;  // empty: the data set's
        Action action;
        int code;
        const char *stream, *says;  // "out" or "err", and a line it must hold
    };
    const std::vector<uint8_t> garbage(4000, 0x5A);
    const Case cases[] = {
        {"Escape, fullscreen, audio thread running", "demo_fullscreen", "disk", {}, Escape, 0, "err", ""},
        {"close request, fullscreen", "demo_fullscreen", "dummy", {}, CloseRequest, 0, "err", ""},
        {"Escape, window, audio thread running", "demo_window", "disk", {}, Escape, 0, "err", ""},
        {"SIGTERM, window, audio thread running", "demo_window", "disk", {}, Terminate, 128 + SIGTERM, "err", ""},
        {"SIGHUP, fullscreen", "demo_fullscreen", "dummy", {}, HangUp, 128 + SIGHUP, "err", ""},
        {"SIGINT, window", "demo_window", "dummy", {}, Interrupt, 128 + SIGINT, "err", ""},
        {"the demo's end", "demo_window", "dummy", QuickModule(6), Wait, 0, "err", ""},
        {"a module that plays nothing", "demo_window", "dummy", ModuleOfNoFrames(), Wait, 0, "err", ""},
        {"a module that does not load", "demo_window", "dummy", garbage, Wait, 1, "err",
         "demo_window: cannot play music \"MUSIC\\VANTREL.S3M\": not a module libopenmpt can play"},
        {"FatalError", "fatal_probe", "dummy", {}, Wait, 1, "out",
         "Probe: a fatal error in the middle of the demo."},
    };
    Server server;
    ASSERT_NO_FATAL_FAILURE(StartServer(&server));
    Xset(server, "s 321 123");  // not the defaults, so a reset would show
    const std::string saver = ScreenSaverSettings(server);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = c.module.empty() ? MakeTempDirectory() : DirectoryWithModule(c.module);
        ASSERT_FALSE(dir.empty());
        double latency = -1;
        int code = -1;
        const double limit = c.program == std::string("demo_fullscreen") ? 0.2 : 0.1;
        for (int attempt = 0; attempt < 2 && (attempt == 0 || latency >= limit); attempt++) {
            Player p;
            StartPlayer(server, &p, dir, c.program, c.audio);
            ASSERT_GT(p.pid, 0);
            if (c.action == Wait) {
                EXPECT_GE(WaitGone(&p, 60, &code), 0) << "still running after a minute";
                StopPlayer(&p);
                break;
            }
            ASSERT_TRUE(WaitWindow(server, &p, 20)) << ReadText(dir + "/err.txt");
            usleep(1000000);
            Window w = FindWindow(server);
            XSetInputFocus(server.x, w, RevertToParent, CurrentTime);
            XSync(server.x, False);
            double sent = Now();
            if (c.action == Escape)
                SendEscape(server, w);
            else if (c.action == CloseRequest)
                SendCloseRequest(server, w);
            else
                kill(p.pid, c.action == Terminate ? SIGTERM : c.action == HangUp ? SIGHUP : SIGINT);
            double gone = WaitGone(&p, 5, &code);
            StopPlayer(&p);
            ASSERT_GE(gone, 0) << "still running 5 s after the request";
            latency = gone - sent;
        }
        EXPECT_EQ(code, c.code);
        if (latency >= 0) {
            // Leaving fullscreen, SDL's X11 driver waits up to 100 ms for a window manager to
            // resize the mapped window; Xvfb has none, so the fullscreen player's quit is given
            // that wait on top.
            EXPECT_LT(latency, limit);
            printf("%-45s code %d, gone %.1f ms after the request\n", c.what, code, latency * 1000);
        } else {
            printf("%-45s code %d\n", c.what, code);
        }
        EXPECT_EQ(ScreenSaverSettings(server), saver);
        const std::string err = ReadText(dir + "/err.txt"), out = ReadText(dir + "/out.txt");
        if (*c.says) {
            EXPECT_NE((c.stream[0] == 'o' ? out : err).find(c.says), std::string::npos) << out << err;
        }
        if (c.program == std::string("fatal_probe")) {
            // The banner in UTF-8: 28 box-drawing lines (U+2500), " ERROR ", 23 more.
            std::string rule;
            for (int i = 0; i < 28; i++)
                rule += "\u2500";
            rule += " ERROR ";
            for (int i = 0; i < 23; i++)
                rule += "\u2500";
            EXPECT_EQ(out.substr(0, out.find('\n')), rule);
        }
        if (!HasFailure())
            RunCommand("rm -rf '" + dir + "'");
    }
    StopServer(&server);
}

// The X server goes away under a playing player (its audio thread running): our one line, not
// Xlib's, and exit code 1, soon.
TEST(ExitPaths, LostDisplayServerEndsWithOneLine)
{
    if (SanitizedBuild())
        GTEST_SKIP() << "the live players are timed in the main tree";
    const std::string dir = MakeTempDirectory();
    ASSERT_FALSE(dir.empty());
    Server server;
    ASSERT_NO_FATAL_FAILURE(StartServer(&server));
    Player p;
    StartPlayer(server, &p, dir, "demo_window", "disk");
    ASSERT_TRUE(p.pid > 0 && WaitWindow(server, &p, 20)) << ReadText(dir + "/err.txt");
    usleep(1000000);
    XCloseDisplay(server.x);
    server.x = nullptr;
    kill(server.pid, SIGKILL);
    waitpid(server.pid, nullptr, 0);
    server.pid = 0;
    int code = -1;
    double gone = WaitGone(&p, 5, &code);
    StopPlayer(&p);
    ASSERT_GE(gone, 0) << "still running 5 s after the server went";
    const std::string err = ReadText(dir + "/err.txt");
    EXPECT_EQ(code, 1) << err;
    EXPECT_NE(err.find("demo_window: lost the connection to the display server\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("XIO"), std::string::npos) << err;
    if (!HasFailure())
        RunCommand("rm -rf '" + dir + "'");
}

// ------------------------------------------------------------------ unseen, the loop waits

// Fullscreen without the input focus, and a window unmapped (as minimising does): nothing is
// shown, the demo plays on, and the player uses well under a fifth of a core.
TEST(Unseen, PlayerWaitsInsteadOfSpinning)
{
    if (SanitizedBuild())
        GTEST_SKIP() << "the live players are timed in the main tree";
    struct Case {
        const char *program;
        bool unmap;
    };
    for (const Case &c : {Case{"demo_fullscreen", false}, Case{"demo_window", true}}) {
        SCOPED_TRACE(c.program);
        const std::string dir = MakeTempDirectory();  // the data set's own demo
        Server server;
        ASSERT_NO_FATAL_FAILURE(StartServer(&server));
        Player p;
        StartPlayer(server, &p, dir, c.program);
        ASSERT_TRUE(p.pid > 0 && WaitWindow(server, &p, 20)) << ReadText(dir + "/err.txt");
        // SDL gives its fullscreen window the focus once it has settled (the window may be
        // replaced on the way); the focus is taken away after that.
        Window w = 0, focus = 0;
        double settled = Now();
        for (double end = Now() + 20; Now() < end && Now() < settled + 1; usleep(10000)) {
            int revert;
            Window found = FindWindow(server);
            XGetInputFocus(server.x, &focus, &revert);
            if (found != w || !found || (!c.unmap && focus != found))
                settled = Now();
            w = found;
        }
        ASSERT_NE(w, 0u);
        if (c.unmap)
            XUnmapWindow(server.x, w);
        XSetInputFocus(server.x, None, RevertToNone, CurrentTime);  // no window has it
        XSync(server.x, False);
        usleep(500000);
        const double start = Now(), cpu = CpuSeconds(p.pid);
        usleep(3000000);
        const double share = (CpuSeconds(p.pid) - cpu) / (Now() - start);
        int code = -1;
        EXPECT_LT(WaitGone(&p, 0, &code), 0) << "the demo stopped while unseen, code " << code;
        kill(p.pid, SIGTERM);
        EXPECT_GE(WaitGone(&p, 5, &code), 0);
        EXPECT_EQ(code, 128 + SIGTERM) << ReadText(dir + "/err.txt");
        StopPlayer(&p);
        StopServer(&server);
        printf("%s unseen: %.1f%% of a core\n", c.program, share * 100);
        EXPECT_LT(share, 0.1);
        if (!HasFailure())
            RunCommand("rm -rf '" + dir + "'");
    }
}

// ------------------------------------------------------------------ soak

// Plays the whole demo in `dir` and samples the player's resident memory: once the first scene
// is over (halfway through the logo picture that follows the weave) and at the end (half a
// second before the player ends, in the script's last order). The two must lie within 5%.
// The live music runs by the audio device, a few percent off the offline clock with SDL's dummy
// driver, so the end is taken from the player's own end.
void Soak(const std::string &dir, const Timing &timing)
{
    const double afterFirst = (timing.SecondsPast(4, 1) + timing.SecondsPast(5, 1)) / 2;
    ASSERT_GT(afterFirst, 0) << "the module does not reach the ripple";

    Server server;
    ASSERT_NO_FATAL_FAILURE(StartServer(&server));
    Player p;
    StartPlayer(server, &p, dir);
    ASSERT_TRUE(p.pid > 0 && WaitWindow(server, &p, 20)) << ReadText(dir + "/err.txt");
    const double shown = Now();
    std::vector<std::pair<double, long>> samples;  // seconds after the window showed, KiB
    int code = -1;
    double gone = -1;
    while (gone < 0 && Now() < shown + timing.End() * 1.2 + 30) {
        long rss = ResidentKilobytes(p.pid);
        if (rss > 0)
            samples.push_back({Now() - shown, rss});
        gone = WaitGone(&p, 0.1, &code);
    }
    StopPlayer(&p);
    StopServer(&server);
    ASSERT_GE(gone, 0) << "the player did not end with the demo";
    EXPECT_EQ(code, 0) << ReadText(dir + "/err.txt");
    gone -= shown;
    long first = -1, end = -1, peak = 0;
    for (const auto &[t, rss] : samples) {
        if (first < 0 && t >= afterFirst)
            first = rss;
        if (t <= gone - 0.5)
            end = rss;
        peak = std::max(peak, rss);
    }
    printf("resident memory: %ld KiB after the first scene, %ld KiB at the end (%+.2f%%), peak %ld KiB; "
           "%.1f s played (%.1f s on the offline clock)\n",
           first, end, first > 0 ? 100.0 * (end - first) / first : 0.0, peak, gone, timing.End());
    ASSERT_GT(first, 0);
    ASSERT_GT(end, 0);
    EXPECT_LE(std::labs(end - first), first / 20);
}

// Every script position in about a minute: every scene starts, plays for seconds and stops.
TEST(Soak, QuickWholeDemoKeepsItsMemory)
{
    if (SanitizedBuild())
        GTEST_SKIP() << "the live players are timed in the main tree";
    const std::string dir = DirectoryWithModule(QuickModule(120));
    ASSERT_FALSE(dir.empty());
    Timing timing = OfflineTiming(dir, "70");
    Soak(dir, timing);
    if (!HasFailure())
        RunCommand("rm -rf '" + dir + "'");
}

// The demo as it is, six minutes; run by `make soak`.
TEST(Soak, DISABLED_WholeDemoKeepsItsMemory)
{
    const std::string dir = MakeTempDirectory();
    ASSERT_FALSE(dir.empty());
    Timing timing = OfflineTiming(dir, "7");
    Soak(dir, timing);
    if (!HasFailure())
        RunCommand("rm -rf '" + dir + "'");
}

}  // namespace
