// demo_render run the ways people get it wrong or have bad luck: outputs that are devices,
// FIFOs, links, its own data set or each other; closed standard streams; values it cannot
// serve; an ffmpeg that fails or reads a name as a protocol; signals. Each run ends in a
// clean success or in exit 1 with one line, loses no data, and leaves no unfinished file.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/child_run.h"

namespace {

std::string Quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Program()
{
    char *build = realpath(BuildDirectory().c_str(), nullptr);
    std::string path = std::string(build ? build : ".") + "/demo_render";
    free(build);
    return path;
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

// demo_render in dir with args (a shell fragment), stdout and stderr kept apart.
Outcome Render(const std::string &dir, const std::string &args, const std::string &env = "")
{
    Outcome r;
    r.out = RunCommand("cd " + Quote(dir) + " && " + env + " " + Quote(Program()) + " " + args + " 2>.stderr",
                       &r.status);
    std::vector<uint8_t> e = ReadFileBytes(dir + "/.stderr");
    r.err.assign(e.begin(), e.end());
    unlink((dir + "/.stderr").c_str());
    return r;
}

int Lines(const std::string &text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// What is left in dir besides what the test put there.
std::string Leftovers(const std::string &dir)
{
    return RunCommand("cd " + Quote(dir) + " && find . -name '*.partial*' -o -name 'demo_render-*'");
}

bool IsCharDevice(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

class RenderOutputs : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        if (access((BuildDirectory() + "/VANTREL.DAT").c_str(), R_OK) != 0)
            GTEST_FAIL() << "the data set is not built (ninja dataset)";
        dir = MakeTempDirectory();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        if (!HasFailure())
            RunCommand("rm -rf " + Quote(dir));
    }
    // Device nodes of our own (as root): the null and the full device, never the machine's.
    bool MakeDevices()
    {
        return mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
               mknod((dir + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    }
};

}  // namespace

// A short stretch of the demo: the weave's first seconds.
const char *const Short = "--to 1:8 --fps 10";

TEST_F(RenderOutputs, DevicesAreWrittenDirectlyAndLinksFollowed)
{
    if (!MakeDevices())
        GTEST_SKIP() << "making device nodes needs root";
    Outcome r = Render(dir, std::string(Short) + " --wav null");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(IsCharDevice(dir + "/null")) << "the device node was replaced";
    r = Render(dir, std::string(Short) + " --wav full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("full"), std::string::npos) << r.err;
    EXPECT_TRUE(IsCharDevice(dir + "/full"));
    // The hashes to a full standard output fail the run too.
    r = Render(dir, std::string(Short) + " --hash >full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    // A video onto the null device: made in a work folder elsewhere, then copied to it.
    r = Render(dir, std::string(Short) + " --video null --preset ultrafast");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(IsCharDevice(dir + "/null"));
    EXPECT_EQ(Leftovers(dir), "");
}

TEST_F(RenderOutputs, FifoIsWrittenDirectly)
{
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    Outcome r = Render(dir, "--to 1:4 --wav fifo & cat " + Quote(dir + "/fifo") + " >" + Quote(dir + "/got.wav") + "; wait $!");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<uint8_t> wav = ReadFileBytes(dir + "/got.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(memcmp(wav.data(), "RIFF", 4), 0);
    struct stat st;
    ASSERT_EQ(lstat((dir + "/fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Leftovers(dir), "");
}

TEST_F(RenderOutputs, SymlinkKeptAndItsTargetReplaced)
{
    ASSERT_TRUE(WriteText(dir + "/real/old.wav", "old"));
    ASSERT_EQ(symlink("real/old.wav", (dir + "/link.wav").c_str()), 0);
    ASSERT_EQ(symlink("real/new.wav", (dir + "/dangling.wav").c_str()), 0);
    Outcome r = Render(dir, "--to 1:4 --wav link.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    r = Render(dir, "--to 1:4 --wav dangling.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *name : {"/link.wav", "/dangling.wav"}) {
        struct stat st;
        ASSERT_EQ(lstat((dir + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name << " is no longer a link";
    }
    for (const char *name : {"/real/old.wav", "/real/new.wav"}) {
        std::vector<uint8_t> wav = ReadFileBytes(dir + name);
        ASSERT_GT(wav.size(), 44u) << name;
        EXPECT_EQ(memcmp(wav.data(), "RIFF", 4), 0) << name;
    }
    EXPECT_EQ(Leftovers(dir), "");
}

// Refused before anything starts, with one line: nothing is written or removed.
TEST_F(RenderOutputs, InputsAndClashingOutputsAreRefused)
{
    std::vector<uint8_t> data = ReadFileBytes(BuildDirectory() + "/VANTREL.DAT");
    ASSERT_TRUE(WriteBytes(dir + "/VANTREL.DAT", data));
    ASSERT_TRUE(WriteText(dir + "/GFX/WEAVE.GIF", "a loose picture"));
    ASSERT_EQ(symlink("VANTREL.DAT", (dir + "/data-link").c_str()), 0);
    ASSERT_EQ(symlink("out.mkv", (dir + "/alias.mkv").c_str()), 0);
    const struct {
        const char *args, *says;
    } cases[] = {
        {"--wav VANTREL.DAT", "data set"},
        {"--wav ./data-link", "data set"},
        {"--video VANTREL.DAT", "data set"},
        {"--wav GFX/WEAVE.GIF", "files the demo reads"},
        {"--video out.mkv --wav out.mkv", "same file"},
        {"--video out.mkv --wav alias.mkv", "same file"},
        {"--png frames --wav frames", "same file"},
    };
    for (const auto &c : cases) {
        Outcome r = Render(dir, std::string(Short) + " " + c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(Lines(r.err), 1) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_EQ(ReadFileBytes(dir + "/VANTREL.DAT"), data);
    EXPECT_EQ(RunCommand("cd " + Quote(dir) + " && ls -A"), "GFX\nVANTREL.DAT\nalias.mkv\ndata-link\n");
}

TEST_F(RenderOutputs, ClosedStandardStreamsTakeNoOutput)
{
    Outcome r = Render(dir, "--to 1:4 --hash --wav a.wav >&- 2>&-");
    EXPECT_EQ(r.status, 0);
    std::vector<uint8_t> wav = ReadFileBytes(dir + "/a.wav");
    ASSERT_GT(wav.size(), 44u);
    // The header's data size is the rest of the file: no hash text went into it.
    uint32_t data = wav[40] | wav[41] << 8 | wav[42] << 16 | (uint32_t)wav[43] << 24;
    EXPECT_EQ(data, wav.size() - 44);
    EXPECT_EQ(std::string(wav.begin(), wav.end()).find(" 1 1 "), std::string::npos);
}

// Values out of range, and positions past the demo's end: one line with the range.
TEST_F(RenderOutputs, ValuesAreBoundedWhereTheyAreParsed)
{
    const struct {
        const char *args, *says;
    } cases[] = {
        {"--fps 1/1000000 --wav a.wav", "1 to 1000"},
        {"--fps 1001", "1 to 1000"},
        {"--fps 99999999999999999999", "1 to 1000"},
        {"--fps 0", "1 to 1000"},
        {"--from 999:1 --hash", "49:32"},
        {"--to 0:5 --hash", "49:32"},
        {"--to 49:33 --hash", "49:32"},
        {"--from 3:65 --hash", "rows 1 to 64"},
        {"--scale 5", "1, 2, 3 or 4"},
        {"--crf 52 --video a.mp4", "0 to 51"},
        {"--to 5:1 --from 6:1", "after --from"},
        {"--video", "needs a value"},
        {"--wav ''", "empty"},
    };
    for (const auto &c : cases) {
        Outcome r = Render(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(Lines(r.err), 1) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_EQ(RunCommand("cd " + Quote(dir) + " && ls -A"), "");
}

// Names that ffmpeg would read as a protocol or an option are plain files here.
TEST_F(RenderOutputs, VideoNamesAreFilesToFfmpeg)
{
    for (const char *name : {"pipe:1.mp4", "-x.mkv"}) {
        Outcome r = Render(dir, std::string(Short) + " --preset ultrafast --video ./" + name + " >stdout.bin");
        if (name[0] == '-')
            r = Render(dir, std::string(Short) + " --preset ultrafast --video " + name + " >stdout.bin");
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        struct stat st;
        ASSERT_EQ(stat((dir + "/" + name).c_str(), &st), 0) << name;
        EXPECT_GT(st.st_size, 1000) << name;
        EXPECT_EQ(ReadFileBytes(dir + "/stdout.bin").size(), 0u) << name << ": the video went to stdout";
    }
    EXPECT_EQ(Leftovers(dir), "");
}

// An ffmpeg that reports success over a file that lacks frames (its trailer could not be
// written), and one that is not there: the run fails and leaves nothing.
TEST_F(RenderOutputs, FfmpegFailuresFailTheRun)
{
    ASSERT_TRUE(WriteText(dir + "/bin/ffmpeg",
                          "#!/bin/sh\n"
                          "for last; do :; done\n"
                          "/usr/bin/ffmpeg \"$@\" || exit 1\n"
                          "case \"$*\" in *-map*) f=\"${last#file:}\"; head -c 20000 \"$f\" >\"$f.cut\"; mv \"$f.cut\" \"$f\";; esac\n"
                          "exit 0\n"));
    RunCommand("chmod +x " + Quote(dir + "/bin/ffmpeg"));
    if (access("/usr/bin/ffmpeg", X_OK) != 0 || access("/usr/bin/ffprobe", X_OK) != 0)
        GTEST_SKIP() << "needs ffmpeg and ffprobe";
    Outcome r = Render(dir, std::string(Short) + " --preset ultrafast --video v.mkv", "PATH=" + Quote(dir + "/bin") + ":$PATH");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("frames"), std::string::npos) << r.err;

    RunCommand("rm -rf " + Quote(dir + "/bin"));
    r = Render(dir, std::string(Short) + " --wav a.wav --png frames --video v.mp4", "PATH=/nonexistent");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ffmpeg"), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_EQ(RunCommand("cd " + Quote(dir) + " && ls -A"), "");
}

// Interrupted while writing a video, a WAV and PNG frames: one line, the signal's code, and
// no unfinished file or folder. Started straight from here: a shell's background job would
// start with SIGINT ignored, which the renderer keeps so.
TEST_F(RenderOutputs, SignalsRemoveTheUnfinishedOutputs)
{
    const std::string program = Program();
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signo);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0 || !freopen("err.txt", "w", stderr) || !freopen("/dev/null", "w", stdout))
                _exit(99);
            execl(program.c_str(), "demo_render", "--preset", "ultrafast", "--video", "v.mp4", "--wav", "a.wav",
                  "--png", "frames", (char *)nullptr);
            _exit(98);
        }
        for (int wait = 0; wait < 1200 && access((dir + "/frames/frame_000010.png").c_str(), F_OK) != 0; wait++)
            usleep(50000);
        kill(pid, signo);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 128 + signo);
        std::vector<uint8_t> err = ReadFileBytes(dir + "/err.txt");
        EXPECT_EQ(std::string(err.begin(), err.end()), "demo_render: interrupted; removed the unfinished outputs\n");
        EXPECT_EQ(Leftovers(dir), "");
        EXPECT_NE(access((dir + "/v.mp4").c_str(), F_OK), 0);
        EXPECT_NE(access((dir + "/a.wav").c_str(), F_OK), 0);
        RunCommand("cd " + Quote(dir) + " && rm -rf frames err.txt");
    }
}

// Random mixes of valid and invalid options: each run ends in 0, or in 1 with one line; never
// in a signal, never with an unfinished file left.
TEST_F(RenderOutputs, RandomOptionMixes)
{
    const std::vector<std::vector<std::string>> choices = {
        {"", "--hash"},
        {"", "--wav a.wav", "--wav ''", "--wav sub/none/a.wav", "--wav a.wav --wav b.wav"},
        {"", "--png frames", "--png a.wav"},
        {"", "--fps 10", "--fps 7/2", "--fps 0", "--fps 1/9", "--fps 1000", "--fps 1001", "--fps -3",
         "--fps 10/", "--fps x"},
        {"", "--scale 2", "--scale 9", "--frame 1080p", "--frame 99p", "--scale 1 --frame 1080p"},
        {"--to 1:3", "--to 1:6", "--to 0:1", "--to 1:65", "--to 50:1", "--to 1:", "--to :3"},
        {"", "--from 1:2", "--from 1:5", "--from 49:32", "--from 2:0"},
        {"", "--crf 20", "--preset ultrafast", "--lossless", "--bogus"},
    };
    std::mt19937 random(2026);
    for (int k = 0; k < 24; k++) {
        std::string args;
        for (const auto &c : choices)
            args += " " + c[random() % c.size()];
        Outcome r = Render(dir, args + " >/dev/null");
        SCOPED_TRACE(args);
        EXPECT_TRUE(r.status == 0 || r.status == 1) << "exit " << r.status << ": " << r.err;
        if (r.status == 1) {
            // One line; an unknown option is followed by the usage.
            EXPECT_EQ(r.err.rfind("demo_render: ", 0), 0u) << r.err;
            EXPECT_TRUE(Lines(r.err) == 1 || r.err.find("usage: demo_render") != std::string::npos) << r.err;
        }
        EXPECT_EQ(Leftovers(dir), "");
        RunCommand("cd " + Quote(dir) + " && rm -rf ./*");
    }
}
