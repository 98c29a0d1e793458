#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/fader.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/timeline.h"
#include "resources/archive.h"
#include "resources/image.h"
#include "scenes/weave.h"
#include "tests/support/child_run.h"

namespace {

// The nearest-colour search as the scene describes it: entries in order, only a strictly
// smaller distance replaces the best, a distance of 0 ends the search.
uint8_t NearestInOrder(const uint8_t *palette, int a, int b)
{
    int tr = (palette[3 * b] + 2 * palette[3 * a]) / 3;
    int tg = (palette[3 * b + 1] + 2 * palette[3 * a + 1]) / 3;
    int tb = (palette[3 * b + 2] + 2 * palette[3 * a + 2]) / 3;
    int best = INT_MAX, found = 0;
    for (int m = 0; m < 256; m++) {
        int dr = tr - palette[3 * m], dg = tg - palette[3 * m + 1], db = tb - palette[3 * m + 2];
        int d = db * db + dr * dr + dg * dg;
        if (d < best) {
            best = d;
            found = m;
            if (d == 0)
                break;
        }
    }
    return (uint8_t)found;
}

// The weave keeps a table it computed in the user's cache folder: every test here runs in a
// fresh directory of its own, with the cache folder inside it.
struct WeaveDirectory : ::testing::Test {
    std::string dir, cache;
    char saved[4096] = {};
    void SetUp() override
    {
        BuildSineTable();
        ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
        dir = MakeTempDirectory();
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(chdir(dir.c_str()), 0);
        cache = dir + "/cache";
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_CACHE_HOME");
        EXPECT_EQ(chdir(saved), 0);
        RunCommand("rm -rf '" + dir + "'");
    }
};

std::vector<uint8_t> MixFile(const std::vector<uint8_t> &table, const uint8_t *palette)
{
    std::vector<uint8_t> file(MixFileBytes);
    PackMixFile(table.data(), palette, file.data());
    return file;
}

}  // namespace

TEST(MixTable, LowestIndexWinsEqualDistances)
{
    uint8_t palette[768];
    for (int m = 0; m < 256; m++) {  // everything far away from the colours below
        palette[3 * m] = 63;
        palette[3 * m + 1] = 0;
        palette[3 * m + 2] = 63;
    }
    auto set = [&](int m, int r, int g, int b) {
        palette[3 * m] = (uint8_t)r;
        palette[3 * m + 1] = (uint8_t)g;
        palette[3 * m + 2] = (uint8_t)b;
    };
    set(5, 10, 20, 30);
    set(9, 10, 20, 30);
    set(1, 12, 21, 30);
    set(2, 9, 20, 30);
    std::vector<uint8_t> table(65536);
    ComputeMixTable(palette, table.data());
    EXPECT_EQ(table[5 * 256 + 5], 5);  // exact hit on both
    EXPECT_EQ(table[9 * 256 + 9], 5);  // 9's own colour still gives 5
    EXPECT_EQ(table[1 * 256 + 2], 5);  // target (11, 20, 30): 5 and 9 at distance 1
    EXPECT_EQ(table[2 * 256 + 1], 5);  // (9, 20, 30) and (12, 21, 30) mix to exactly 5's colour
    EXPECT_EQ(table[0], 0);            // all far colours are equal: the lowest index
}

TEST(MixTable, MatchesTheSearchInOrder)
{
    // Palettes with many repeated and near colours, where a search that breaks ties or
    // prunes wrongly shows up.
    srand(7);
    for (int kind = 0; kind < 3; kind++) {
        uint8_t palette[768];
        for (int i = 0; i < 768; i++)
            palette[i] = kind == 0 ? rand() % 64 : kind == 1 ? (rand() % 4) * 21 : (i / 3 % 7) * 9;
        std::vector<uint8_t> table(65536);
        ComputeMixTable(palette, table.data());
        for (int a = 0; a < 256; a++)
            for (int b = 0; b < 256; b++)
                ASSERT_EQ(table[a * 256 + b], NearestInOrder(palette, a, b))
                    << "kind " << kind << " a " << a << " b " << b;
    }
}

TEST_F(WeaveDirectory, TableIsUsedOnlyWhenItBelongsToThePalette)
{
    if (ResourceSize("GFX\\weave.mix") > 0)
        GTEST_SKIP() << "an open archive supplies the table";
    for (int i = 0; i < 768; i++)
        TargetPalette[i] = (uint8_t)((i * 37) % 64);
    std::vector<uint8_t> expect(65536), table(65536);
    ComputeMixTable(TargetPalette, expect.data());
    const std::string kept = MixCachePath(TargetPalette);
    ASSERT_EQ(kept.rfind(cache + "/vantrel/weave-", 0), 0u) << kept;

    // A loose table that is not a whole saved table of this palette is passed over: cut short,
    // another palette's, and one whose checksum fails (a torn write: one run's palette, the
    // other's table). It is never written over; the computed table goes to the cache.
    uint8_t other[768];
    for (int i = 0; i < 768; i++)
        other[i] = (uint8_t)((i * 11) % 64);
    std::vector<uint8_t> torn = MixFile(expect, TargetPalette);
    torn[777] ^= 1;
    const std::vector<uint8_t> looseFiles[] = {std::vector<uint8_t>(100, 7), MixFile(expect, other), torn};
    for (const std::vector<uint8_t> &loose : looseFiles) {
        ASSERT_TRUE(WriteBytes(dir + "/GFX/weave.mix", loose));
        unlink(kept.c_str());
        std::fill(table.begin(), table.end(), 0xEE);
        BuildMixTable(table.data());
        EXPECT_EQ(table, expect);
        EXPECT_EQ(ReadFileBytes(dir + "/GFX/weave.mix"), loose);
        EXPECT_EQ(ReadFileBytes(kept), MixFile(expect, TargetPalette));
    }
    EXPECT_EQ(RunCommand("cd '" + dir + "' && find . -name '*.partial'"), "");

    // A whole table of this palette is read, loose or kept: a marked entry comes back.
    std::vector<uint8_t> marked = expect;
    marked[12345] ^= 0x55;
    ASSERT_TRUE(WriteBytes(dir + "/GFX/weave.mix", MixFile(marked, TargetPalette)));
    BuildMixTable(table.data());
    EXPECT_EQ(table, marked);
    unlink((dir + "/GFX/weave.mix").c_str());
    ASSERT_TRUE(WriteBytes(kept, MixFile(marked, TargetPalette)));
    BuildMixTable(table.data());
    EXPECT_EQ(table, marked);
    // The kept table damaged: computed again and replaced.
    ASSERT_TRUE(WriteBytes(kept, torn));
    BuildMixTable(table.data());
    EXPECT_EQ(table, expect);
    EXPECT_EQ(ReadFileBytes(kept), MixFile(expect, TargetPalette));
}

TEST_F(WeaveDirectory, UnwritableCacheLeavesTheTableUnsaved)
{
    if (ResourceSize("GFX\\weave.mix") > 0)
        GTEST_SKIP() << "an open archive supplies the table";
    for (int i = 0; i < 768; i++)
        TargetPalette[i] = (uint8_t)((i * 11) % 64);
    std::vector<uint8_t> expect(65536), table(65536);
    ComputeMixTable(TargetPalette, expect.data());
    // The cache folder's place is a plain file; then there is no cache folder at all.
    ASSERT_TRUE(WriteText(cache, "not a folder"));
    BuildMixTable(table.data());
    EXPECT_EQ(table, expect);
    unsetenv("XDG_CACHE_HOME");
    const char *home = getenv("HOME");
    std::string savedHome = home ? home : "";
    setenv("HOME", "relative", 1);  // not a place: nothing is kept
    std::fill(table.begin(), table.end(), 0);
    BuildMixTable(table.data());
    EXPECT_EQ(table, expect);
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    // Nothing was written in the working directory.
    EXPECT_EQ(RunCommand("cd '" + dir + "' && ls -A"), "cache\n");
}

TEST_F(WeaveDirectory, FramesMixScreenWithTextureAndFeedBack)
{
    // A fixture mixing table that tells its two inputs apart: entry s * 256 + t = 2s + t + 1,
    // saved with the palette StartWeave will have made (the picture's, shaped) so it is used.
    std::vector<uint8_t> mix(65536);
    for (int s = 0; s < 256; s++)
        for (int t = 0; t < 256; t++)
            mix[s * 256 + t] = (uint8_t)(2 * s + t + 1);
    Palette before;
    memcpy(before, TargetPalette, sizeof before);
    std::vector<uint8_t> scratch(64000);
    LoadImage("GFX\\WEAVE.GIF", scratch.data(), 64000, TargetPalette, nullptr, nullptr, 0);
    ShapePaletteSine();
    std::vector<uint8_t> file = MixFile(mix, TargetPalette);
    memcpy(TargetPalette, before, sizeof before);
    ASSERT_TRUE(WriteBytes(dir + "/GFX/weave.mix", file));
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    WeaveLevelRamp = 0.0f;
    ASSERT_TRUE(StartWeave(100));
    EXPECT_EQ(FrameCallback, &WeaveFrame);
    EXPECT_EQ(WeaveRowPhase, 17);
    EXPECT_EQ(WeaveColumnPhase, 93);
    EXPECT_EQ(WeaveLevel, 0);

    // Level 0 displaces nothing: each pixel meets the texel at its own place, which is 0 on
    // the first frame and the previous frame's pixel after that.
    memset(WorkScreen, 7, 64000);
    struct { uint8_t before, after; } frames[] = {{7, 2 * 7 + 0 + 1}, {15, 3 * 15 + 1}, {46, 3 * 46 + 1}};
    for (auto &f : frames) {
        ASSERT_EQ(WorkScreen[0], f.before);
        ASSERT_TRUE(WeaveFrame(100));
        for (int i = 0; i < 64000; i++)
            ASSERT_EQ(WorkScreen[i], f.after) << "pixel " << i;
        EXPECT_EQ(memcmp(DisplayPage, WorkScreen, 64000), 0);
    }

    // Two frames within one tick advance nothing; after a 10-tick stall the ramp has grown
    // by 0.17 and the phases by 20 and 30. A tick from the past changes nothing.
    float ramp = WeaveLevelRamp;
    EXPECT_EQ(ramp, 0.0f);
    WeaveFrame(110);
    EXPECT_NEAR(WeaveLevelRamp, 0.17f, 1e-6);
    EXPECT_EQ(WeaveRowPhase, 37);
    EXPECT_EQ(WeaveColumnPhase, 123);
    WeaveFrame(105);
    WeaveFrame(110);
    EXPECT_NEAR(WeaveLevelRamp, 0.17f, 1e-6);
    EXPECT_EQ(WeaveRowPhase, 37);

    // The level follows the ramp, truncated, capped at 31; JumpWeave leaves it alone.
    WeaveLevelRamp = 5.99f;
    WeaveFrame(110);
    EXPECT_EQ(WeaveLevel, 5);
    JumpWeave(0);
    EXPECT_EQ(WeaveRowPhase, 117);
    EXPECT_EQ(WeaveColumnPhase, 173);
    EXPECT_EQ(WeaveLevel, 5);
    JumpWeave(0);
    EXPECT_EQ(WeaveRowPhase, (117 + 80) & 255);
    EXPECT_EQ(WeaveColumnPhase, (173 + 50) & 255);
    WeaveLevelRamp = 1000.0f;
    WeaveFrame(110);
    EXPECT_EQ(WeaveLevel, 31);

    ASSERT_TRUE(StopWeave(0));
    EXPECT_EQ(FrameCallback, nullptr);
    ASSERT_TRUE(ShowLogoPicture(0));
    ASSERT_TRUE(ShowLogoPicture(0));  // the store is gone: nothing to show or free
}

namespace {

std::string Archive;

// The weave starts in colour 0, and after it the two preloaded pictures come up with their
// shaped palettes.
int PreloadedPictures(FILE *report)
{
    BuildSineTable();
    if (!OpenArchive(Archive.c_str()))
        return 2;
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    WeaveLevelRamp = 0.0f;  // as at program start, whatever this process did before
    StartWeave(0);
    int failures = 0;
    auto check = [&](bool ok, const char *what) {
        if (!ok) {
            fprintf(report, "%s\n", what);
            failures++;
        }
    };
    // The weave's first frames stay colour 0: the screen and the texture's corner start at
    // 0 and level 0 reaches no margin.
    for (uint32_t t = 1; t <= 5; t++)
        WeaveFrame(t);
    check(std::all_of(DisplayPage, DisplayPage + 64000, [](uint8_t b) { return b == 0; }),
          "first frames not colour 0");

    std::vector<uint8_t> picture(64000);
    uint8_t palette[768];
    // The picture as the decoder gives it, and its palette shaped as the scene shapes it.
    auto loadShaped = [&](const char *name) {
        LoadImage(name, picture.data(), 64000, TargetPalette, nullptr, nullptr, 0);
        ShapePaletteSine();
        memcpy(palette, TargetPalette, 768);
    };
    uint8_t shown[768];
    StopWeave(0);
    memcpy(shown, TargetPalette, 768);
    std::vector<uint8_t> screen(DisplayPage, DisplayPage + 64000);
    loadShaped("GFX\\TALVEK1.GIF");
    check(FrameCallback == nullptr, "StopWeave leaves a frame function");
    check(memcmp(screen.data(), picture.data(), 64000) == 0, "StopWeave shows another picture");
    check(memcmp(shown, palette, 768) == 0, "StopWeave palette differs");

    ShowLogoPicture(0);
    memcpy(shown, TargetPalette, 768);
    screen.assign(DisplayPage, DisplayPage + 64000);
    loadShaped("GFX\\VANTREL3.GIF");
    check(memcmp(screen.data(), picture.data(), 64000) == 0, "ShowLogoPicture shows another picture");
    check(memcmp(shown, palette, 768) == 0, "ShowLogoPicture palette differs");
    return failures ? 1 : 0;
}

}  // namespace

TEST(WeaveData, PreloadedPicturesFollowTheScene)
{
    Archive = DataSetPath();
    if (Archive.empty())
        GTEST_SKIP() << "no data set in " << BuildDirectory();
    ChildResult r = RunInTempDirectory(PreloadedPictures);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}
