#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/demo.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/timeline.h"
#include "platform/offline/offline.h"
#include "scenes/feedback.h"
#include "tests/scenes/scene_fixtures.h"
#include "tests/support/child_run.h"
#include "tests/support/pins.h"

namespace {

// Points the row renderer at a fixture source for one test.
struct FeedbackFixture : ::testing::Test {
    std::vector<uint8_t> source = std::vector<uint8_t>(65536);
    uint8_t *saved = nullptr;
    void SetUp() override
    {
        saved = FeedbackSource;
        FeedbackSource = source.data();
    }
    void TearDown() override { FeedbackSource = saved; }
};

}  // namespace

TEST_F(FeedbackFixture, AveragesRoundDown)
{
    struct { uint8_t texel, target, result; } cases[] = {
        {255, 255, 255}, {0, 1, 0}, {1, 0, 0}, {254, 255, 254}, {0, 255, 127}, {100, 51, 75},
    };
    for (auto &c : cases) {
        memset(source.data(), c.texel, source.size());
        uint8_t row[8];
        memset(row, c.target, sizeof row);
        RenderFeedbackRow(row, 8, 0, 0, 0x01000000, 0);
        for (uint8_t b : row)
            ASSERT_EQ(b, c.result) << int(c.texel) << " with " << int(c.target);
    }
}

TEST_F(FeedbackFixture, SamplesTopBytesAndWrapsBothWays)
{
    for (int i = 0; i < 65536; i++)
        source[i] = (uint8_t)(2 * ((i >> 8) * 5 + (i & 255) * 3));  // even: halving is exact
    auto texel = [&](uint32_t row, uint32_t column) { return source[(row & 255) * 256 + (column & 255)]; };

    // Eight pixels stepping one and a half columns and three quarters of a row, starting in
    // the last row and column so that both coordinates wrap past 256.
    const uint32_t du = 0x01800000, dv = 0x00C00000;
    uint32_t u = 0xFE800000, v = 0xFFF00000;
    uint8_t row[8] = {};
    RenderFeedbackRow(row, 8, u, v, du, dv);
    for (int i = 0; i < 8; i++) {
        uint32_t pu = u + i * du, pv = v + i * dv;
        EXPECT_EQ(row[i], texel(pv >> 24, pu >> 24) / 2) << "pixel " << i;
    }
    // Only count pixels are written.
    uint8_t wide[12];
    memset(wide, 0xAA, sizeof wide);
    RenderFeedbackRow(wide, 4, u, v, du, dv);
    for (int i = 4; i < 12; i++)
        EXPECT_EQ(wide[i], 0xAA);
}

TEST(FeedbackScene, FirstFrameAtTheStartTickStillRendersAndSwaps)
{
    BuildSineTable();
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    ASSERT_TRUE(StartFeedback(70));
    EXPECT_EQ(WorkScreen, DisplayPage);
    EXPECT_EQ(FrameCallback, &FeedbackFrame);
    const uint8_t *before = FeedbackSource;
    ASSERT_TRUE(FeedbackFrame(70));
    EXPECT_NE(FeedbackSource, before);
    ASSERT_TRUE(FeedbackFrame(71));
    EXPECT_EQ(FeedbackSource, before);
    // The side columns stay as StartFeedback cleared them.
    for (int y = 0; y < 200; y++)
        for (int x : {0, 31, 288, 319})
            ASSERT_EQ(DisplayPage[y * 320 + x], 0) << x << "," << y;
    ASSERT_TRUE(StopFeedback(0));
    EXPECT_EQ(FrameCallback, nullptr);
    EXPECT_EQ(FeedbackSource, nullptr);
    ASSERT_TRUE(StopFeedback(0));
}

namespace {

// Frames of the demo on our data set, pinned by the CRC-32 of the 640x480 output frame: the
// weave, the two pictures after it, the ripple calm and shaking, the full-screen picture
// fading in, and the feedback. They follow the data set and the music; after a change to
// either, take them again from `demo_render --hash --to 36:2` (columns TICK and CRC32).
const FramePin Pins[] = {
    {300, 0xe9507dba},   {900, 0x05487903},   {1300, 0xb233a6d4},  {1450, 0xe1e92907},
    {1700, 0xaf69f09e},  {2300, 0x557b4176},  {2750, 0x408c0e1b},  {3600, 0x6948e2bc},
    {4700, 0x75810102},  {16675, 0x8f0c5510}, {16720, 0xaf1e601b}, {17760, 0x776964e2},
    {18000, 0x4770981b}, {18500, 0x7ceb2f19}, {18800, 0x955eb24d},
};

struct RunCheck : PinnedRun {
    int feedbackFrames = 0;
};

bool AllEqual(const uint32_t *p, size_t n, uint32_t value)
{
    for (size_t i = 0; i < n; i++)
        if (p[i] != value)
            return false;
    return true;
}

bool CheckFrame(const uint32_t *pixels, uint32_t tick, int32_t, int32_t, void *user)
{
    RunCheck &run = *(RunCheck *)user;
    if (ScreenMode == Screen320x200 && (!AllEqual(pixels, 640 * 40, 0) || !AllEqual(pixels + 640 * 440, 640 * 40, 0)))
        FailRun(&run, tick, "a 320x200 frame without 40 black lines above and below");
    if (FrameCallback == FeedbackFrame) {
        run.feedbackFrames++;
        for (int y = 40; y < 440; y++) {
            const uint32_t *line = pixels + y * 640;
            if (!AllEqual(line, 64, DisplayPalette[0]) || !AllEqual(line + 576, 64, DisplayPalette[0])) {
                FailRun(&run, tick, "feedback side columns not colour 0");
                break;
            }
        }
    }
    CheckPins(&run, Pins, sizeof Pins / sizeof Pins[0], pixels, tick);
    return true;
}

int RunThroughFeedback(FILE *report)
{
    RunCheck run;
    run.report = report;
    OfflineRun offline;
    offline.frame = CheckFrame;
    offline.user = &run;
    PlayPinned(&run, offline, sizeof Pins / sizeof Pins[0], 0, 0, 36, 2);
    if (run.feedbackFrames < 500)
        FailRun(&run, 0, "too few feedback frames");
    return run.failures ? 1 : 0;
}

}  // namespace

// The demo from its first note through the feedback scene, on our data set, in one run. The
// frames depend on every generator draw before them, so the run gets a process of its own,
// started afresh from this program: the test re-runs itself with VANTREL_FRESH_RUN set.
TEST(EndToEnd, FromTheStartThroughFeedback)
{
    if (getenv("VANTREL_FRESH_RUN")) {
        EXPECT_EQ(RunThroughFeedback(stdout), 0);
        return;
    }
    std::string archive = BuildDirectory() + "/VANTREL.DAT";
    if (access(archive.c_str(), R_OK) != 0)
        GTEST_SKIP() << "no data set at " << archive;
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    // A working directory of its own: the weave may save its mixing table there.
    std::string dir = MakeTempDirectory();
    int status = -1;
    std::string out = RunCommand("cd '" + dir + "' && VANTREL_FRESH_RUN=1 '" + self +
                                 "' --gtest_filter=EndToEnd.FromTheStartThroughFeedback 2>&1", &status);
    RunCommand("rm -rf '" + dir + "'");
    EXPECT_EQ(status, 0) << out;
}
