// The Windows release (make windows) under Wine, against this tree's programs: the same frames and
// samples over the whole demo, the same endings and messages on damaged data sets, the players
// shown under Xvfb and quitting with code 0, and programs that need only Windows' own DLLs.
//
// The programs tested are those of the release folder, as the zip holds them. Wine runs in the
// prefix scripts/wine-prefix keeps in the cache. Windows' C runtime ends console lines with CR LF;
// the comparisons drop the CR.
#include "tests/resources/fixtures.h"
#include "tests/support/pins.h"
#include "tests/support/x_requests.h"
#include "tests/support/xvfb.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include <X11/Xutil.h>

namespace {

const std::string &ReleaseDirectory()
{
    static const std::string dir = std::string(VANTREL_WINDOWS_BUILD) + "/vantrel-win64";
    return dir;
}

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

std::string WithoutCr(const std::string &s)
{
    std::string out;
    for (char c : s)
        if (c != '\r')
            out += c;
    return out;
}

const std::string &WinePrefix()
{
    static const std::string prefix = Trimmed(RunCommand(SourceDirectory() + "/scripts/wine-prefix 2>/dev/null"));
    return prefix;
}

// The start of a shell command that runs a Windows program under Wine.
std::string Wine(const std::string &program)
{
    return "WINEPREFIX=" + Quote(WinePrefix()) + " WINEDEBUG=-all wine " + Quote(program);
}

std::string ReadText(const std::string &path)
{
    Bytes b = ReadFileBytes(path);
    return std::string(b.begin(), b.end());
}

class WindowsRelease : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (SanitizedBuild())
            GTEST_SKIP() << "the Windows programs are compared with the main tree's";
        struct stat s;
        if (stat((ReleaseDirectory() + "/demo_render.exe").c_str(), &s) != 0)
            GTEST_SKIP() << "no Windows release in " << ReleaseDirectory() << ": make windows builds it";
        ASSERT_FALSE(WinePrefix().empty()) << "scripts/wine-prefix failed";
        dir = MakeTempDirectory();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        if (!dir.empty() && !HasFailure())
            RunCommand("rm -rf " + Quote(dir));
    }
    std::string dir;
};

// ------------------------------------------------------------------ the whole demo

// Ticks whose frames may differ until both builds compute with the engine's own maths functions;
// every other frame must be equal. Listed in a file of its own, a tick or a range FIRST-LAST a line.
std::set<uint32_t> KnownDifferences()
{
    std::set<uint32_t> ticks;
    std::ifstream in(SourceDirectory() + "/tests/windows/known-frame-differences.txt");
    std::string line;
    while (std::getline(in, line)) {
        unsigned first, last;
        int n = sscanf(line.c_str(), "%u-%u", &first, &last);
        if (line.empty() || line[0] == '#' || n < 1)
            continue;
        for (uint32_t t = first; t <= (n == 2 ? last : first); t++)
            ticks.insert(t);
    }
    return ticks;
}

TEST_F(WindowsRelease, WholeDemoGivesTheLinuxFramesAndSamples)
{
    // Both runs side by side; each program finds the data set beside itself.
    int status;
    RunCommand("cd " + Quote(dir) + " && { " + Quote(BuildPath() + "/demo_render") +
                   " --hash --wav linux.wav > linux.txt 2> linux.err; echo $? > linux.code; } & cd " +
                   Quote(dir) + " && " + Wine(ReleaseDirectory() + "/demo_render.exe") +
                   " --hash --wav windows.wav > windows.txt 2> windows.err; echo $? > windows.code; wait",
               &status);
    ASSERT_EQ(Trimmed(ReadText(dir + "/linux.code")), "0") << ReadText(dir + "/linux.err");
    ASSERT_EQ(Trimmed(ReadText(dir + "/windows.code")), "0") << ReadText(dir + "/windows.err");
    EXPECT_EQ(WithoutCr(ReadText(dir + "/windows.err")), ReadText(dir + "/linux.err"));

    std::vector<HashLine> linux = ParseHashLines(ReadText(dir + "/linux.txt"));
    std::vector<HashLine> windows = ParseHashLines(WithoutCr(ReadText(dir + "/windows.txt")));
    ASSERT_GT(linux.size(), 20000u);
    ASSERT_EQ(windows.size(), linux.size());
    const std::set<uint32_t> known = KnownDifferences();
    std::vector<uint32_t> differing, nowEqual;
    size_t differingKnown = 0;
    for (size_t i = 0; i < linux.size(); i++) {
        const HashLine &l = linux[i], &w = windows[i];
        ASSERT_TRUE(l.tick == w.tick && l.order == w.order && l.row == w.row)
            << "line " << i << ": Linux at tick " << l.tick << " " << l.order << ":" << l.row
            << ", Windows at tick " << w.tick << " " << w.order << ":" << w.row;
        bool listed = known.count(l.tick) > 0;
        if (l.crc != w.crc && listed)
            differingKnown++;
        else if (l.crc != w.crc)
            differing.push_back(l.tick);
        else if (listed)
            nowEqual.push_back(l.tick);
    }
    std::cout << linux.size() << " frames, " << differingKnown + differing.size() << " differ ("
              << differingKnown << " listed as known)\n";
    std::ostringstream first;
    for (size_t i = 0; i < differing.size() && i < 20; i++)
        first << " " << differing[i];
    EXPECT_TRUE(differing.empty()) << differing.size() << " frames differ from Linux, at ticks" << first.str();
    EXPECT_TRUE(nowEqual.empty()) << nowEqual.size() << " frames listed as known differences are now "
                                  << "equal: take them out of tests/windows/known-frame-differences.txt";

    // The WAV, sample for sample.
    Bytes linuxWav = ReadFileBytes(dir + "/linux.wav"), windowsWav = ReadFileBytes(dir + "/windows.wav");
    ASSERT_GT(linuxWav.size(), 44u);
    ASSERT_EQ(windowsWav.size(), linuxWav.size());
    auto firstDifference = std::mismatch(linuxWav.begin(), linuxWav.end(), windowsWav.begin()).first;
    EXPECT_TRUE(firstDifference == linuxWav.end())
        << "the WAVs differ from byte " << firstDifference - linuxWav.begin();
}

// ------------------------------------------------------------------ the command line

TEST_F(WindowsRelease, CommandLineAsOnLinux)
{
    // Each run in a folder of its own, the output files compared too.
    struct Case {
        const char *arguments;
        const char *file;  // an output to compare byte for byte, or ""
    } cases[] = {
        {"--scale 3", ""},
        {"--from 2:1 --to 2:3 --png frames --hash", "frames/frame_000003.png"},
        // Late in the demo, from the keyframes the Linux build made, which the zip ships.
        {"--from 45:1 --to 45:3 --hash", ""},
        {"--to 1:2 --scale 2 --png frames", "frames/frame_000001.png"},
        {"--wav /nonexistent-dir/out.wav", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string linuxDir = dir + "/linux", windowsDir = dir + "/windows";
        RunCommand("rm -rf " + Quote(linuxDir) + " " + Quote(windowsDir) + " && mkdir " + Quote(linuxDir) + " " +
                   Quote(windowsDir));
        int linuxCode, windowsCode;
        std::string linux = RunCommand("cd " + Quote(linuxDir) + " && " + Quote(BuildPath() + "/demo_render") + " " +
                                           c.arguments + " 2>&1",
                                       &linuxCode);
        std::string windows = RunCommand("cd " + Quote(windowsDir) + " && " +
                                             Wine(ReleaseDirectory() + "/demo_render.exe") + " " + c.arguments + " 2>&1",
                                         &windowsCode);
        EXPECT_EQ(windowsCode, linuxCode);
        EXPECT_EQ(WithoutCr(windows), linux);
        if (*c.file) {
            Bytes expected = ReadFileBytes(linuxDir + "/" + c.file);
            EXPECT_FALSE(expected.empty());
            EXPECT_TRUE(ReadFileBytes(windowsDir + "/" + c.file) == expected) << c.file << " differs";
        }
    }

    // Windows has no ffmpeg of its own: --video says where to get it.
    int code;
    std::string out = RunCommand("cd " + Quote(dir) + " && " + Wine(ReleaseDirectory() + "/demo_render.exe") +
                                     " --video out.mp4 2>&1",
                                 &code);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(WithoutCr(out), "demo_render: --video needs the ffmpeg program (ffmpeg.exe on the PATH)\n");
}

// ------------------------------------------------------------------ damaged data sets

struct Ending {
    std::string code, errors, positions;  // positions: the hash lines without their CRCs
};

// Runs `program` (under Wine when it is an .exe) in `dir` at 2 frames a second.
Ending PlayAt2Fps(const std::string &dir, const std::string &program, const std::string &name)
{
    bool windows = program.size() > 4 && program.substr(program.size() - 4) == ".exe";
    // A weave table computed for a damaged set is kept in a cache folder inside the run's.
    RunCommand("cd " + Quote(dir) + " && XDG_CACHE_HOME=" + Quote(dir + "/cache") + " " +
               (windows ? Wine(program) : Quote(program)) + " --hash --fps 2 > " + name + ".txt 2> " + name +
               ".err; echo $? > " + name + ".code");
    Ending e;
    e.code = Trimmed(ReadText(dir + "/" + name + ".code"));
    e.errors = WithoutCr(ReadText(dir + "/" + name + ".err"));
    for (const HashLine &h : ParseHashLines(WithoutCr(ReadText(dir + "/" + name + ".txt"))))
        e.positions += std::to_string(h.tick) + " " + std::to_string(h.order) + ":" + std::to_string(h.row) + "\n";
    return e;
}

TEST_F(WindowsRelease, DamagedDataSetsEndAsOnLinux)
{
    // The data set's members in directory order, as files.
    const std::string datpack = Quote(BuildPath() + "/datpack");
    const std::string archive = Quote(BuildPath() + "/VANTREL.DAT");
    std::vector<std::string> members;
    std::istringstream list(RunCommand(datpack + " list " + archive));
    for (std::string name, rest; list >> name && std::getline(list, rest);)
        members.push_back(name);
    ASSERT_GT(members.size(), 20u);
    int status;
    RunCommand("mkdir -p " + Quote(dir + "/members") + " && " + datpack + " extract " + archive + " -o " +
                   Quote(dir + "/members"),
               &status);
    ASSERT_EQ(status, 0);

    struct Case {
        const char *what;
        std::vector<std::string> leftOut;  // members missing from the archive
        bool brokenTrailer;                // the archive's directory distance made impossible
        bool looseModule;                  // the module as a loose file beside it
        bool noArchive;
        const char *code;
    } cases[] = {
        {"pictures and the font missing", {"circler.gif", "WEAVE.GIF", "FONT2.FNT", "gre.gif"}, false, false, false, "0"},
        {"a broken archive, the module loose", {}, true, true, false, "1"},  // said to be damaged
        {"no archive, the module loose", {}, false, true, true, "0"},
        {"the module missing", {"VANTREL.S3M"}, false, false, false, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string run = dir + "/" + std::to_string(&c - cases);
        std::string files;
        for (const std::string &m : members)
            if (std::find(c.leftOut.begin(), c.leftOut.end(), m) == c.leftOut.end())
                files += " " + Quote(m);
        RunCommand("mkdir -p " + Quote(run + "/bin") + " && cd " + Quote(dir + "/members") + " && " + datpack +
                       " create " + Quote(run + "/VANTREL.DAT") + files + " && cp " +
                       Quote(BuildPath() + "/demo_render") + " " + Quote(ReleaseDirectory() + "/demo_render.exe") +
                       " " + Quote(run + "/bin"),
                   &status);
        ASSERT_EQ(status, 0);
        if (c.brokenTrailer) {
            Bytes bytes = ReadFileBytes(run + "/VANTREL.DAT");
            bytes[bytes.size() - 1] = 0x7f;  // the directory lies before the file's start
            ASSERT_TRUE(WriteBytes(run + "/VANTREL.DAT", bytes));
        }
        if (c.noArchive) {
            ASSERT_EQ(remove((run + "/VANTREL.DAT").c_str()), 0);
        }
        if (c.looseModule) {
            ASSERT_TRUE(WriteBytes(run + "/MUSIC/VANTREL.S3M", ReadFileBytes(dir + "/members/VANTREL.S3M")));
        }

        Ending linux, windows;
        std::thread other([&] { windows = PlayAt2Fps(run, run + "/bin/demo_render.exe", "windows"); });
        linux = PlayAt2Fps(run, run + "/bin/demo_render", "linux");
        other.join();
        EXPECT_EQ(linux.code, c.code) << linux.errors;
        EXPECT_EQ(windows.code, linux.code);
        EXPECT_EQ(windows.errors, linux.errors);
        EXPECT_EQ(windows.positions, linux.positions);
    }
}

}  // namespace

namespace {

// ------------------------------------------------------------------ what the zip holds

TEST_F(WindowsRelease, ZipHoldsProgramsThatNeedOnlyWindowsOwnDlls)
{
    int status;
    std::istringstream listing(RunCommand("unzip -Z1 " + Quote(std::string(VANTREL_WINDOWS_BUILD) + "/vantrel-win64.zip"), &status));
    ASSERT_EQ(status, 0);
    std::set<std::string> entries;
    for (std::string line; std::getline(listing, line);)
        entries.insert(line);
    EXPECT_EQ(entries, (std::set<std::string>{"vantrel-win64/", "vantrel-win64/README.txt", "vantrel-win64/VANTREL.DAT",
                                              "vantrel-win64/VANTREL.KEY",
                                              "vantrel-win64/datpack.exe", "vantrel-win64/demo_fullscreen.exe",
                                              "vantrel-win64/demo_render.exe", "vantrel-win64/demo_window.exe"}));
    // A program that needs a DLL of the compiler's (libstdc++, libgcc, winpthread) does not start
    // on a Windows without it: it ends with code 53 and no word.
    const std::set<std::string> windowsDlls = {"advapi32.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll",
                                          "ole32.dll", "oleaut32.dll", "rpcrt4.dll", "setupapi.dll", "shell32.dll",
                                          "user32.dll", "version.dll", "winmm.dll"};
    for (const char *program : {"demo_window.exe", "demo_fullscreen.exe", "demo_render.exe", "datpack.exe"}) {
        std::istringstream dump(RunCommand("x86_64-w64-mingw32-objdump -p " + Quote(ReleaseDirectory() + "/" + program) +
                                           " | sed -n 's/.*DLL Name: //p'"));
        int count = 0;
        for (std::string dll; std::getline(dump, dll); count++) {
            for (char &ch : dll)
                ch = (char)tolower((unsigned char)ch);
            EXPECT_TRUE(windowsDlls.count(dll)) << program << " needs " << dll;
        }
        EXPECT_GT(count, 0) << program;
    }
}

// ------------------------------------------------------------------ the players

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Live {
    pid_t xvfb = -1, player = -1;
    std::string display;
};

// Starts the player under Wine on an Xvfb of its own, in `dir`, with no sound device.
void StartPlayer(Live *live, const std::string &dir, const std::string &program)
{
    // A wineserver still up from an earlier program keeps that program's display (or none) for its
    // desktop, and the player's window would fail there: start the player on a fresh one.
    RunCommand("WINEPREFIX=" + Quote(WinePrefix()) + " wineserver -k 2>/dev/null; WINEPREFIX=" +
               Quote(WinePrefix()) + " wineserver -w");
    live->xvfb = StartXvfb("1024x768x24", dir + "/xvfb.log", &live->display);
    ASSERT_GT(live->xvfb, 0) << "Xvfb did not start";
    live->player = fork();
    if (live->player == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        dup2(open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        setenv("DISPLAY", live->display.c_str(), 1);
        setenv("WINEPREFIX", WinePrefix().c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        unsetenv("SDL_AUDIODRIVER");
        execlp("wine", "wine", program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(live->player, 0);
}

// The exit code once the player has ended, within `seconds`; -1 when it did not (or a signal ended it).
int WaitPlayer(Live *live, double seconds)
{
    for (double end = Now() + seconds; Now() < end; usleep(20000)) {
        int status;
        if (waitpid(live->player, &status, WNOHANG) == live->player) {
            live->player = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    return -1;
}

void StopLive(Live *live)
{
    if (live->player > 0) {
        kill(live->player, SIGKILL);
        waitpid(live->player, nullptr, 0);
    }
    if (live->xvfb > 0) {
        kill(live->xvfb, SIGTERM);
        waitpid(live->xvfb, nullptr, 0);
    }
    *live = Live{};
}

std::string X(const Live &live, const std::string &command)
{
    return RunCommand("DISPLAY=" + live.display + " timeout 20 " + command + " 2>/dev/null");
}

// The player's window, once it shows: its X id, or "" after `seconds`.
std::string FindWindow(const Live &live, double seconds)
{
    for (double end = Now() + seconds; Now() < end; usleep(100000)) {
        std::istringstream ids(X(live, "xdotool search --onlyvisible --name '^Vantrel$'"));
        std::string id, last;
        while (ids >> id)
            last = id;
        if (!last.empty())
            return last;
    }
    return "";
}

// The window's 640x480 client area as RGB bytes, read from the bottom right of the window (Wine
// draws the caption and the frame itself when there is no window manager); "" when the window
// is gone or not shown. Read through Xlib, not a screenshot program, which can hang on a window
// that Wine replaces while it reads.
std::string ClientArea(const Live &live, const std::string &window)
{
    Display *x = XOpenDisplay(live.display.c_str());
    if (!x)
        return "";
    XSetErrorHandler(IgnoreXErrors);
    Window w = strtoul(window.c_str(), nullptr, 10);
    XWindowAttributes a;
    std::string rgb;
    if (XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable && a.width >= 640 && a.height >= 480) {
        XImage *image = XGetImage(x, w, a.width - 640, a.height - 480, 640, 480, AllPlanes, ZPixmap);
        if (image) {
            rgb.reserve(640 * 480 * 3);
            for (int y = 0; y < 480; y++)
                for (int i = 0; i < 640; i++) {
                    unsigned long p = XGetPixel(image, i, y);
                    rgb += (char)((p & image->red_mask) >> 16);
                    rgb += (char)((p & image->green_mask) >> 8);
                    rgb += (char)(p & image->blue_mask);
                }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(x);
    return rgb;
}

size_t LitBytes(const std::string &rgb)
{
    size_t lit = 0;
    for (char c : rgb)
        lit += c != 0;
    return lit;
}

// Wine turns a window manager's close request into the window's close command, as Alt+F4 or
// the close button on Windows.
void SendCloseRequest(const Live &live, const std::string &window)
{
    Display *x = XOpenDisplay(live.display.c_str());
    ASSERT_NE(x, nullptr);
    SendCloseRequest(x, strtoul(window.c_str(), nullptr, 10));
    XCloseDisplay(x);
}

void PressEscape(const Live &live, const std::string &window)
{
    X(live, "xdotool windowfocus --sync " + window + " key Escape");
}

// Plays `program` for a while: the window's bottom right 640x480 (the client area of the
// windowed player, part of the scaled picture of the fullscreen one) must show something that
// changes; then `quit` must end it with code 0.
void ShowsAndQuits(const std::string &dir, const std::string &program, const char *how,
                   void (*quit)(const Live &, const std::string &))
{
    SCOPED_TRACE(std::string(program) + ", " + how);
    Live live;
    ASSERT_NO_FATAL_FAILURE(StartPlayer(&live, dir, ReleaseDirectory() + "/" + program));
    std::string window = FindWindow(live, 60);
    // Now and then Wine's desktop is not ready for a player started just after another one, and
    // window creation fails at once ("Couldn't create window"): a second start finds it ready.
    if (window.empty() && ReadText(dir + "/err.txt").find("Couldn't create window") != std::string::npos) {
        StopLive(&live);
        ASSERT_NO_FATAL_FAILURE(StartPlayer(&live, dir, ReleaseDirectory() + "/" + program));
        window = FindWindow(live, 60);
    }
    if (window.empty()) {
        StopLive(&live);
        FAIL() << "no window; stderr:\n" << ReadText(dir + "/err.txt");
    }
    // Frames from the first scenes, a second and a half apart: lit, and not the same. The window
    // is found again each time: going fullscreen, Wine may replace the first one.
    sleep(4);
    std::string first = ClientArea(live, FindWindow(live, 5));
    usleep(1500000);
    window = FindWindow(live, 5);
    std::string second = ClientArea(live, window);
    EXPECT_EQ(first.size(), 640u * 480 * 3);
    EXPECT_GT(LitBytes(first), 0u);
    EXPECT_NE(first, second) << "the picture stands still";

    quit(live, window);
    int code = WaitPlayer(&live, 10);
    StopLive(&live);
    EXPECT_EQ(code, 0) << "after " << how;
    // With no sound device: our one line, then silence (Wine's ALSA driver adds lines of its own).
    std::string errors = WithoutCr(ReadText(dir + "/err.txt"));
    // Messages begin with the program's name, without its ".exe".
    const std::string name = program.substr(0, program.rfind('.')) + ": ";
    size_t notice = errors.find(name + "no audio device (");
    EXPECT_NE(notice, std::string::npos) << errors;
    EXPECT_EQ(errors.find(name, notice + 1), std::string::npos) << errors;
}

TEST_F(WindowsRelease, WindowedPlayerShowsTheDemoAndQuits)
{
    ShowsAndQuits(dir, "demo_window.exe", "Escape", PressEscape);
    ShowsAndQuits(dir, "demo_window.exe", "a close request", SendCloseRequest);
}

TEST_F(WindowsRelease, FullscreenPlayerShowsTheDemoAndQuits)
{
    ShowsAndQuits(dir, "demo_fullscreen.exe", "Escape", PressEscape);
    ShowsAndQuits(dir, "demo_fullscreen.exe", "a close request", SendCloseRequest);
}

}  // namespace
