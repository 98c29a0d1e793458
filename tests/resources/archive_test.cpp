// Data archive and file access: lookup, loose-file precedence, refusal of damaged archives,
// text streams, and datpack's archives read back by the engine.
#include "resources/archive.h"

#include "core/numeric.h"
#include "tests/resources/fixtures.h"

#include <cstring>

namespace {

using ArchiveTest = ScratchDirectory;

std::string Contents(const char *name)
{
    char buffer[256] = {};
    int32_t n = ReadWholeResource(name, buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? (size_t)n : 0);
}

Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }

TEST_F(ArchiveTest, LooksUpByBaseNameWithoutRegardToCase)
{
    ASSERT_TRUE(WriteBytes("lookup.dat", MakeArchive({{"gre.gif", Text("greet")},
                                                       {"sq.gif", Text("square")},
                                                       {"ENDTEXT.TXT", Text("text")},
                                                       {"GFX/odd.gif", Text("slashed")}})));
    ASSERT_TRUE(OpenArchive("lookup.dat"));
    struct Case {
        const char *name;
        const char *expected;
    } cases[] = {
        {"GFX\\GREET\\gre.gif", "greet"},  // the part after the last backslash
        {"GFX\\SQ.GIF", "square"},         // upper case matches lower case
        {"endtext.txt", "text"},           // no backslash: the whole name
        {"GFX/sq.gif", ""},                // a forward slash is an ordinary character
        {"GFX/odd.gif", "slashed"},
        {"GFX\\sq.gi", ""},                // same length is required
        {"GFX\\", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Contents(c.name), c.expected) << c.name;
        EXPECT_EQ(ResourceSize(c.name), (int32_t)strlen(c.expected)) << c.name;
    }
}

TEST_F(ArchiveTest, LooseFileComesFirstExceptAnEmptyOneForSizeAndRead)
{
    ASSERT_TRUE(WriteBytes("loose.dat", MakeArchive({{"over.txt", Text("archived")},
                                                      {"empty.txt", Text("member")}})));
    ASSERT_TRUE(OpenArchive("loose.dat"));
    ASSERT_TRUE(WriteText("GFX/over.txt", "loose!"));  // backslashes map to '/'
    ASSERT_TRUE(WriteFile("GFX/empty.txt", {}));

    EXPECT_EQ(Contents("GFX\\over.txt"), "loose!");
    EXPECT_EQ(ResourceSize("GFX\\over.txt"), 6);
    EXPECT_EQ(Contents("over.txt"), "archived");  // no such loose file in the working directory

    // A loose file of 0 bytes: size and read fall through to the archive...
    EXPECT_EQ(ResourceSize("GFX\\empty.txt"), 6);
    EXPECT_EQ(Contents("GFX\\empty.txt"), "member");
    // ...while OpenResource hands out the empty loose file.
    FILE *f = OpenResource("GFX\\empty.txt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(getc(f), EOF);
    CloseResource(f);

    EXPECT_EQ(OpenResource("GFX\\missing.txt"), nullptr);
    EXPECT_EQ(ResourceSize("missing.txt"), 0);
}

TEST_F(ArchiveTest, ReadStopsAtCapacityAndLeavesTheRest)
{
    ASSERT_TRUE(WriteBytes("cap.dat", MakeArchive({{"ten.bin", Text("0123456789")}})));
    ASSERT_TRUE(OpenArchive("cap.dat"));
    ASSERT_TRUE(WriteText("loose.bin", "abcdefghij"));
    for (const char *name : {"ten.bin", "loose.bin"}) {
        char buffer[8];
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(ReadWholeResource(name, buffer, 4), 4) << name;
        EXPECT_EQ(buffer[4], '#') << name;
        EXPECT_EQ(ReadWholeResource(name, buffer, 0), 0) << name;
    }
    char big[64];
    memset(big, '#', sizeof big);
    EXPECT_EQ(ReadWholeResource("ten.bin", big, sizeof big), 10);
    EXPECT_EQ(big[10], '#');  // a shorter file leaves the rest as it was
}

TEST_F(ArchiveTest, NewestArchiveWinsAndArchiveHandlesStayUsable)
{
    ASSERT_TRUE(WriteBytes("old.dat", MakeArchive({{"same.txt", Text("old")},
                                                    {"first.txt", Text("first")}})));
    ASSERT_TRUE(WriteBytes("new.dat", MakeArchive({{"same.txt", Text("new")},
                                                    {"same.txt", Text("shadowed")}})));
    ASSERT_TRUE(OpenArchive("old.dat"));
    ASSERT_TRUE(OpenArchive("new.dat"));
    EXPECT_EQ(Contents("same.txt"), "new");  // newest archive, first entry in directory order

    FILE *f = OpenResource("first.txt");
    ASSERT_NE(f, nullptr);
    char word[6] = {};
    ASSERT_EQ(fread(word, 1, 5, f), 5u);
    EXPECT_STREQ(word, "first");
    CloseResource(f);  // the archive's own stream: left open
    f = OpenResource("same.txt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(getc(f), 'n');
    CloseResource(f);
    EXPECT_EQ(Contents("first.txt"), "first");
}

// Every way a trailer or directory can be wrong is refused as a whole.
TEST_F(ArchiveTest, RefusesDamagedArchives)
{
    const Bytes good = MakeArchive({{"a.txt", Text("aaaa")}, {"b.txt", Text("bb")}});
    const size_t n = good.size();
    auto with = [&](size_t at, uint32_t value) {
        Bytes b = good;
        for (int i = 0; i < 4; i++)
            b[at + i] = (uint8_t)(value >> (8 * i));
        return b;
    };
    struct Case {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"wrong magic", with(n - 16, 0xDF73B488u)},
        {"count 0", with(n - 12, 0)},
        {"count whose size overflows", with(n - 12, 0x08000001u)},
        {"count past the directory", with(n - 12, 3)},
        {"directory before the file", with(n - 4, (uint32_t)n + 1)},
        {"directory of huge distance", with(n - 4, 0xFFFFFFF0u)},
        {"exactly 16 bytes", Bytes(good.end() - 16, good.end())},
        {"empty file", Bytes()},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteFile("bad.dat", c.bytes));
        EXPECT_FALSE(OpenArchive("bad.dat")) << c.what;
    }
    EXPECT_FALSE(OpenArchive("no-such.dat"));
    EXPECT_EQ(ResourceSize("a.txt"), 0);  // nothing was added

    // Bytes in front of an archive do no harm: positions count from the end.
    Bytes prefixed = Text("some leading bytes");
    Append(prefixed, good);
    ASSERT_TRUE(WriteBytes("prefixed.dat", prefixed));
    EXPECT_TRUE(OpenArchive("prefixed.dat"));
    EXPECT_EQ(Contents("a.txt"), "aaaa");
}

// The directory comes from AllocNoise, whose draws later scenes depend on: an archive of three
// entries takes exactly 96 values from the generator.
int OpenThreeEntryArchive(FILE *)
{
    if (!OpenArchive("three.dat"))
        return 2;
    return LibraryRandom() & 0xFF;
}
int SkipNinetySixDraws(FILE *)
{
    for (int i = 0; i < 96; i++)
        LibraryRandom();
    return LibraryRandom() & 0xFF;
}

TEST_F(ArchiveTest, DirectoryDrawsFromTheLibraryGenerator)
{
    ASSERT_TRUE(WriteBytes("three.dat", MakeArchive({{"x", Text("1")}, {"y", {}}, {"z", {}}})));
    ChildResult opened = RunInChild(dir, OpenThreeEntryArchive);
    ChildResult skipped = RunInChild(dir, SkipNinetySixDraws);
    EXPECT_EQ(opened.exitCode, skipped.exitCode);
}

int FillTheTable(FILE *report)
{
    int opened = 0;
    for (int i = 0; i < 25; i++)
        opened += OpenArchive("one.dat");
    // The table holds 20 archives whatever this process opened before.
    const char *name;
    int32_t start, size;
    bool twentieth = ArchiveEntryAt(19, 0, &name, &start, &size);
    bool twentyFirst = ArchiveEntryAt(20, 0, &name, &start, &size);
    fprintf(report, "%d %d %d", opened > 0, twentieth, twentyFirst);
    return 0;
}

TEST_F(ArchiveTest, HoldsAtMostTwentyArchives)
{
    ASSERT_TRUE(WriteBytes("one.dat", MakeArchive({{"one.txt", Text("1")}})));
    EXPECT_EQ(RunInChild(dir, FillTheTable).output, "1 1 0");
}

std::string ReadAllText(FILE *f, size_t limit)
{
    std::string out;
    int c;
    while (out.size() < limit && (c = getc(f)) != EOF)
        out.push_back((char)c);
    return out;
}

TEST_F(ArchiveTest, TextStreamsTurnCrLfIntoLfAndRunPastTheMember)
{
    const std::string text = "line one\r\nline two\r\nlone\rcr\r\nENDTEXT\r\n";
    ASSERT_TRUE(WriteBytes("text.dat", MakeArchive({{"before.bin", Text("xx")},
                                                     {"ENDTEXT.TXT", Text(text)},
                                                     {"after.txt", Text("tail\r\n")}})));
    ASSERT_TRUE(OpenArchive("text.dat"));
    ASSERT_TRUE(WriteText("LOOSE.TXT", text));
    const std::string expected = "line one\nline two\nlone\rcr\nENDTEXT\n";

    FILE *loose = OpenTextResource("LOOSE.TXT");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(ReadAllText(loose, 1000), expected);
    fclose(loose);

    FILE *t = OpenTextResource("ENDTEXT.TXT");
    ASSERT_NE(t, nullptr);
    char line[200];
    ASSERT_NE(fgets(line, sizeof line, t), nullptr);
    EXPECT_STREQ(line, "line one\n");
    long saved = ftell(t);

    // Reading another member of the same archive does not move the text stream.
    EXPECT_EQ(Contents("before.bin"), "xx");
    ASSERT_NE(fgets(line, sizeof line, t), nullptr);
    EXPECT_STREQ(line, "line two\n");

    // A saved position seeks back to the same line.
    ASSERT_EQ(fseek(t, saved, SEEK_SET), 0);
    ASSERT_NE(fgets(line, sizeof line, t), nullptr);
    EXPECT_STREQ(line, "line two\n");

    // Not bounded to the member: the reader runs on into what follows it.
    std::string rest = ReadAllText(t, 1000);
    EXPECT_EQ(rest.substr(0, 21), "lone\rcr\nENDTEXT\ntail\n");
    fclose(t);
    EXPECT_EQ(OpenTextResource("missing.txt"), nullptr);
}

// datpack's archives are read back by OpenArchive: empty members and 23-character names
// included; over-long and duplicate names are refused.
TEST_F(ArchiveTest, DatpackRoundTrip)
{
    const std::string datpack = Quote(BuildPath() + "/datpack");
    const std::string name23 = "abcdefghijklmnopqrstu.w";
    ASSERT_TRUE(WriteText("in/GFX/GREET/gre.gif", "GIF-ish"));
    ASSERT_TRUE(WriteFile("in/empty.bin", {}));
    ASSERT_TRUE(WriteText("in/" + name23, "long name"));
    int status;
    RunCommand(datpack + " create -C in out.dat GFX/GREET/gre.gif empty.bin " + name23, &status);
    ASSERT_EQ(status, 0);

    std::string listing = RunCommand(datpack + " list out.dat", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(listing.find("gre.gif"), std::string::npos) << listing;
    EXPECT_NE(listing.find(name23), std::string::npos) << listing;

    ASSERT_TRUE(OpenArchive("out.dat"));
    EXPECT_EQ(Contents("GFX\\GREET\\gre.gif"), "GIF-ish");
    EXPECT_EQ(Contents(name23.c_str()), "long name");
    EXPECT_EQ(ResourceSize("empty.bin"), 0);
    FILE *f = OpenResource("EMPTY.BIN");
    EXPECT_NE(f, nullptr);  // found, and empty
    CloseResource(f);

    RunCommand(datpack + " extract out.dat gre.gif -o . 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFileBytes("gre.gif"), Text("GIF-ish"));
    RunCommand("mkdir all && " + datpack + " extract out.dat -o all", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFileBytes("all/" + name23), Text("long name"));
    EXPECT_TRUE(ReadFileBytes("all/empty.bin").empty());

    ASSERT_TRUE(WriteText("in/abcdefghijklmnopqrstuv.w", "24"));
    ASSERT_TRUE(WriteFile("in/GFX/EMPTY.BIN", {}));
    struct Case {
        const char *what;
        std::string files;
        const char *message;
    } refused[] = {
        {"24-character name", "abcdefghijklmnopqrstuv.w", "longer than 23"},
        {"duplicate base name", "empty.bin GFX/EMPTY.BIN", "duplicate"},
        {"missing file", "nothing.here", "cannot read"},
    };
    for (const Case &c : refused) {
        std::string out = RunCommand(datpack + " create -C in bad.dat " + c.files + " 2>&1", &status);
        EXPECT_NE(status, 0) << c.what;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
    }
    RunCommand(datpack + " extract out.dat nothing.bin -o . 2>/dev/null", &status);
    EXPECT_NE(status, 0);
}

}  // namespace
