#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/maths.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/timeline.h"
#include "resources/archive.h"
#include "scenes/circler.h"
#include "tests/support/child_run.h"
#include "tests/support/pins.h"

namespace {

TEST(Circler, TunnelStagesPutTheCentreOnRowZero)
{
    uint8_t rows[256], cols[256];
    for (uint32_t stage : {1u, 2u, 3u})
        for (uint32_t t : {0u, 1u, 35u, 70u, 448u, 2520u, 100000u, 0xFFFFFFFFu}) {
            BuildCirclerTables(stage, t, rows, cols);
            EXPECT_EQ(rows[0], 0) << "stage " << stage << " tick " << t;  // 256 wraps to 0
        }
    // Stage 0 draws rings: the centre row is 10 cos + 15, and rows past 255 wrap round.
    int wrapped = 0;
    for (uint32_t t = 0; t < 120; t++) {
        BuildCirclerTables(0, t, rows, cols);
        EXPECT_EQ(rows[0], (int)(10 * MathCos(t * (double)0.10471976f) + 15)) << t;
        EXPECT_TRUE(rows[240] >= 245 || rows[240] <= 9) << t;
        wrapped += rows[240] <= 9;
    }
    EXPECT_GT(wrapped, 0);
}

TEST(Circler, StagesAboveThreeDrawAsThree)
{
    uint8_t r3[256], c3[256], r[256], c[256];
    for (uint32_t t : {0u, 500u, 2600u, 2777u}) {
        BuildCirclerTables(3, t, r3, c3);
        for (uint32_t stage : {4u, 5u, 100u, 0xFFFFFFFFu}) {
            BuildCirclerTables(stage, t, r, c);
            EXPECT_EQ(memcmp(r, r3, 256), 0) << stage;
            EXPECT_EQ(memcmp(c, c3, 256), 0) << stage;
        }
        BuildCirclerTables(2, t, r, c);
        EXPECT_NE(memcmp(c, c3, 256), 0);
    }
}

TEST(Circler, StageTwoTakesANegativeWobbleAsAnUnsignedByte)
{
    uint8_t rows[256], cols[256];
    int negative = 0;
    for (uint32_t t = 0; t < 136; t++) {
        int w = (int)(20 * MathCos(t * (double)0.046199892f));
        if (w > -1)
            continue;
        negative++;
        int u = 256 + w;  // -20 .. -1 become 236 .. 255
        ASSERT_GE(u, 236);
        double v = 50 * MathCos(t * (double)0.032057069f);
        BuildCirclerTables(2, t, rows, cols);
        int differs = 0;
        for (int i = 0; i < 256; i++) {
            double k = MathCos(i * (double)0.14726216f);
            EXPECT_EQ(cols[i], (uint8_t)(int)(u * k + i + v)) << "tick " << t << " i " << i;
            differs += cols[i] != (uint8_t)(int)(w * k + i + v);
        }
        EXPECT_GT(differs, 100) << "a signed wobble would give other columns";
    }
    EXPECT_GT(negative, 30);
}

TEST(Circler, RenderReadsRowByDistanceAndColumnByAngle)
{
    static uint8_t polar[102400], picture[65536], screen[64000];
    uint8_t rows[256], cols[256];
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 256; x++) {
            polar[(y * 256 + x) * 2] = (uint8_t)x;      // angle
            polar[(y * 256 + x) * 2 + 1] = (uint8_t)y;  // distance
        }
    for (int k = 0; k < 65536; k++)
        picture[k] = (uint8_t)(k * 2654435761u >> 24);
    for (int k = 0; k < 256; k++) {
        rows[k] = (uint8_t)(k ^ 0x55);
        cols[k] = (uint8_t)(255 - k);
    }
    memset(screen, 7, sizeof screen);
    RenderCircler(screen + 32, picture, polar, rows, cols);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            int want = (x < 32 || x >= 288) ? 7 : picture[(y ^ 0x55) << 8 | (255 - (x - 32))];
            ASSERT_EQ(screen[y * 320 + x], want) << x << "," << y;
        }
}

TEST(Circler, SceneDrawsTheViewIntoThePageAndFreesItsBuffers)
{
    std::string dat = BuildDirectory() + "/VANTREL.DAT";
    if (access(dat.c_str(), R_OK) != 0)
        GTEST_SKIP() << "no data set at " << dat;
    BuildSineTable();
    OpenArchive(dat.c_str());
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    memset(DisplayPage, 9, sizeof DisplayPage);
    uint32_t stage = CirclerStage;
    StartCircler(0);
    EXPECT_EQ(WorkScreen, DisplayPage);
    EXPECT_EQ(FrameCallback, &CirclerFrame);
    EXPECT_EQ(CirclerStage, stage) << "a start keeps the stage";
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(DisplayPage[y * 320 + x], 0);

    EXPECT_TRUE(CirclerFrame(2520));
    int lit = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            if (x < 32 || x >= 288) {
                ASSERT_EQ(DisplayPage[y * 320 + x], 0) << x << "," << y;
            }
            lit += DisplayPage[y * 320 + x] != 0;
        }
    EXPECT_GT(lit, 10000) << "the picture shows through the view";

    NextCirclerStage(0);
    EXPECT_EQ(CirclerStage, stage + 1);
    CirclerFrame(2521);
    EXPECT_TRUE(StopCircler(0));
    EXPECT_EQ(FrameCallback, nullptr);
    EXPECT_TRUE(StopCircler(0)) << "a second stop frees nothing";
    CirclerStage = stage;
}

}  // namespace

namespace {

// Frames of the beams, the blobs and the circler on our data set, pinned by the CRC-32 of
// the 640x480 output frame as `demo_render --hash` prints it, with the music position the
// tick must fall in. The beam and blob start positions come from the rand sequence after
// every buffer the run allocated before them, so these frames also guard that history. The
// circler's frames also show "GFX\circler.gif": a new picture in the data set moves them.
struct Pin {
    uint32_t tick;
    int order;
    uint32_t crc;
};
const Pin ScenePins[] = {
    // beams: first frames, after the reversals, during the ray tracer's pause, resumed
    {4850, 10, 0xe8dbb05d}, {5000, 10, 0xec4427c9}, {5200, 10, 0x0c0d45ad},
    {6300, 12, 0x409dcc5a}, {6800, 13, 0xcb17806f}, {6950, 13, 0x18e16bc8},
    // blobs: shaking at the start, then through the palette rotations
    {15070, 29, 0xffdaa628}, {15100, 29, 0x67ee18b9}, {15400, 29, 0x2fb4641f},
    {15700, 30, 0x24d866f7}, {16200, 31, 0x371b73d4}, {16380, 31, 0x9e1d1a4d},
    // circler: stage 0 (rings), then stages 1, 2 and 3 (tunnels)
    {18830, 36, 0x084d1eea}, {19000, 36, 0xfd8ce26c}, {19400, 37, 0x3589f4f3},
    {19900, 38, 0x0f80cdb8}, {20450, 39, 0x5eaa09a9}, {20650, 39, 0xb281aab6},
};

}  // namespace

// A fresh run of the whole demo up to the circler's last stage, as a user would start it.
TEST(EndToEnd, BeamsBlobsAndCirclerFramesArePinned)
{
    std::string build = BuildDirectory();
    if (access((build + "/VANTREL.DAT").c_str(), R_OK) != 0 || access((build + "/demo_render").c_str(), X_OK) != 0)
        GTEST_SKIP() << "no data set or demo_render in " << build;
    int status = -1;
    std::string out = RunCommand("cd '" + build + "' && ./demo_render --hash --to 39:33", &status);
    ASSERT_EQ(status, 0) << out.substr(0, 2000);

    size_t found = 0;
    for (const HashLine &line : ParseHashLines(out)) {
        const uint32_t tick = line.tick, crc = line.crc;
        const int order = line.order, row = line.row;
        for (const Pin &pin : ScenePins) {
            if (pin.tick != tick)
                continue;
            found++;
            EXPECT_EQ(order, pin.order) << "tick " << tick << " is at " << order << ":" << row;
            EXPECT_EQ(crc, pin.crc) << "tick " << tick << std::hex << ": crc " << crc << ", pinned " << pin.crc;
        }
    }
    EXPECT_EQ(found, sizeof ScenePins / sizeof ScenePins[0]) << "every pinned tick is presented once";
}
