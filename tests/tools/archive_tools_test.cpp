// The tools and players against hostile and damaged archives, full outputs and outputs that are
// their own inputs: datpack writes only inside -o, allocates nothing an archive merely claims,
// says "damaged archive" for a damaged one (as do demo_render and the players), and every
// program fails on a full standard output.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/child_run.h"
#include "tests/support/xvfb.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutLE32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

// An archive of the given members; size claims may differ from the data given.
struct Entry {
    std::string name;
    Bytes data;
    int64_t claimedSize = -1;
};

Bytes Archive(const std::vector<Entry> &entries)
{
    Bytes out;
    std::vector<uint32_t> starts;
    for (const Entry &e : entries) {
        starts.push_back((uint32_t)out.size());
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    uint32_t directory = (uint32_t)out.size();
    for (size_t i = 0; i < entries.size(); i++) {
        Bytes name(24, 0);
        memcpy(name.data(), entries[i].name.data(), std::min<size_t>(23, entries[i].name.size()));
        out.insert(out.end(), name.begin(), name.end());
        PutLE32(out, directory - starts[i]);
        PutLE32(out, (uint32_t)(entries[i].claimedSize >= 0 ? entries[i].claimedSize : (int64_t)entries[i].data.size()));
    }
    PutLE32(out, 0xDF73B489u);
    PutLE32(out, (uint32_t)entries.size());
    PutLE32(out, 0);
    PutLE32(out, (uint32_t)entries.size() * 32 + 16);
    return out;
}

std::string Quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Tool(const char *name)
{
    char *build = realpath(BuildDirectory().c_str(), nullptr);
    std::string path = std::string(build ? build : ".") + "/" + name;
    free(build);
    return Quote(path);
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome RunIn(const std::string &dir, const std::string &command)
{
    Outcome o;
    o.out = RunCommand("cd " + Quote(dir) + " && " + command + " 2>.stderr", &o.status);
    Bytes e = ReadFileBytes(dir + "/.stderr");
    o.err.assign(e.begin(), e.end());
    unlink((dir + "/.stderr").c_str());
    return o;
}

int Lines(const std::string &text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

class ArchiveTools : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = MakeTempDirectory();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        if (!HasFailure())
            RunCommand("rm -rf " + Quote(dir));
    }
};

}  // namespace

// Member names that are paths are refused by name and nothing lands outside -o; the plain
// members beside them are extracted.
TEST_F(ArchiveTools, ExtractWritesOnlyInsideTheFolder)
{
    const char *hostile[] = {"../../x", "..", "/tmp/abs", "C:evil", "sub\\..\\..\\y", "a/b"};
    std::vector<Entry> entries = {{"good.txt", {'o', 'k'}}};
    for (const char *name : hostile)
        entries.push_back({name, {'b', 'a', 'd'}});
    ASSERT_TRUE(WriteBytes(dir + "/in/hostile.dat", Archive(entries)));
    ASSERT_EQ(mkdir((dir + "/in/out").c_str(), 0755), 0);
    Outcome o = RunIn(dir + "/in", Tool("datpack") + " extract hostile.dat -o out");
    EXPECT_EQ(o.status, 1);
    for (const char *name : hostile)
        EXPECT_NE(o.err.find(std::string("\"") + name + "\""), std::string::npos) << name << ": " << o.err;
    EXPECT_EQ(Lines(o.err), (int)(sizeof hostile / sizeof *hostile)) << o.err;
    EXPECT_EQ(RunCommand("cd " + Quote(dir) + " && find . -type f | sort"), "./in/hostile.dat\n./in/out/good.txt\n");
    EXPECT_NE(access("/tmp/abs", F_OK), 0);
}

// Sizes and offsets past the file: the archive is damaged, refused before any member is read
// (under a memory limit far below the 2 GB a member claims), in every command.
TEST_F(ArchiveTools, DamagedArchivesAreSaidToBeDamaged)
{
    const struct {
        const char *what;
        Bytes archive;
    } cases[] = {
        {"a member of 2 GB", Archive({{"a.txt", {'a'}}, {"big.bin", {'b'}, 0x7FFFFFF0}})},
        {"a member of 4 GB", Archive({{"big.bin", {'b'}, 0xFFFFFFFF}})},
        {"a cut archive", Bytes{1, 2, 3}},
        {"no trailer", Bytes(100, 7)},
    };
    // AddressSanitizer reserves terabytes of address space for its shadow memory, so the memory
    // limit is the main tree's to apply.
    const std::string limit = SanitizedBuild() ? "" : "ulimit -v 400000; ";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteBytes(dir + "/VANTREL.DAT", c.archive));
        ASSERT_EQ(mkdir((dir + "/out").c_str(), 0755), 0);
        for (const char *command : {"list VANTREL.DAT", "extract VANTREL.DAT -o out", "decode GFX\\\\x.gif"}) {
            Outcome o = RunIn(dir, limit + Tool("datpack") + " " + command);
            EXPECT_EQ(o.status, 1) << command;
            EXPECT_EQ(o.err.rfind("datpack: VANTREL.DAT: damaged archive: ", 0), 0u) << command << ": " << o.err;
            EXPECT_EQ(Lines(o.err), 1) << command << ": " << o.err;
        }
        EXPECT_EQ(RunCommand("ls -A " + Quote(dir + "/out")), "");
        // The renderer does not pass over it for the data set beside the program.
        Outcome o = RunIn(dir, Tool("demo_render") + " --hash --to 1:4");
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("VANTREL.DAT: damaged archive: "), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
        RunCommand("rm -rf " + Quote(dir + "/out"));
    }
    // The players say the same (on an X server of the test's own, with no sound card needed).
    if (system("command -v Xvfb >/dev/null") != 0)
        GTEST_SKIP() << "Xvfb is missing: scripts/install-deps installs it";
    std::string display;
    pid_t xvfb = StartXvfb("800x600x24", "/dev/null", &display);
    ASSERT_GT(xvfb, 0);
    ASSERT_TRUE(WriteBytes(dir + "/VANTREL.DAT", Bytes(100, 7)));
    Outcome o = RunIn(dir, "DISPLAY=" + display + " SDL_AUDIODRIVER=dummy timeout 20 " + Tool("demo_window"));
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("VANTREL.DAT: damaged archive: no archive trailer at its end"), std::string::npos) << o.err;
}

// datpack's outputs: never one of its inputs, and a full standard output is a failure.
TEST_F(ArchiveTools, DatpackOutputsLoseNothing)
{
    ASSERT_TRUE(WriteText(dir + "/a.txt", "alpha"));
    ASSERT_TRUE(WriteText(dir + "/b.txt", "beta"));
    Outcome o = RunIn(dir, Tool("datpack") + " create a.txt a.txt b.txt");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(Lines(o.err), 1) << o.err;
    EXPECT_EQ(ReadFileBytes(dir + "/a.txt"), (Bytes{'a', 'l', 'p', 'h', 'a'}));
    o = RunIn(dir, Tool("datpack") + " create x.dat a.txt b.txt && " + Tool("datpack") + " list x.dat");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("b.txt"), std::string::npos);
    EXPECT_EQ(RunCommand("ls -A " + Quote(dir)), "a.txt\nb.txt\nx.dat\n");

    // mkdata writes the same way: through a link to its target, onto a device directly.
    ASSERT_EQ(symlink("real.png", (dir + "/link.png").c_str()), 0);
    o = RunIn(dir, Tool("mkdata") + " --picture 'GFX\\sq.gif' link.png");
    EXPECT_EQ(o.status, 0) << o.err;
    struct stat st;
    ASSERT_EQ(lstat((dir + "/link.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_GT(ReadFileBytes(dir + "/real.png").size(), 1000u);
    RunCommand("rm " + Quote(dir + "/link.png") + " " + Quote(dir + "/real.png"));

    if (mknod((dir + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0 ||
        mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "device nodes of our own need root";
    o = RunIn(dir, Tool("mkdata") + " --picture 'GFX\\sq.gif' null");
    EXPECT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(lstat((dir + "/null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    o = RunIn(dir, Tool("mkdata") + " --picture 'GFX\\sq.gif' full");
    EXPECT_EQ(o.status, 1);
    for (const char *command : {"datpack list x.dat", "datpack --help", "datpack --version", "mathcheck",
                                "mathcheck --version", "mkdata --help", "demo_render --version",
                                "demo_window --help"}) {
        std::string program = command, args;
        size_t space = program.find(' ');
        if (space != std::string::npos) {
            args = program.substr(space);
            program = program.substr(0, space);
        }
        o = RunIn(dir, Tool(program.c_str()) + args + " >full");
        EXPECT_EQ(o.status, 1) << command;
        EXPECT_EQ(o.err, program + ": cannot write to standard output: No space left on device\n") << command;
    }
}
