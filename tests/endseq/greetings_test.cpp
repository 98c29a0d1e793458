#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/screen.h"
#include "core/state.h"
#include "core/timeline.h"
#include "endseq/endtext.h"
#include "endseq/greetings.h"
#include "resources/archive.h"
#include "tests/endseq/endseq_fixtures.h"
#include "tests/support/child_run.h"

namespace {

const uint32_t Mask = 0x3FCFF3FC;

TEST(EndSequence, FixMul8KeepsTheWholeProduct)
{
    struct Case {
        int32_t a, b, product;
    };
    const Case cases[] = {
        {256, 5, 5}, {-256, 5, -5}, {1, 1, 0}, {-1, 1, -1}, {0x10000, 0x10000, 0x1000000},
        {60074, 60074 * 32, (int32_t)(((int64_t)60074 * 60074 * 32) >> 8)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FixMul8(c.a, c.b), c.product) << c.a << " * " << c.b;
}

TEST(EndSequence, BackgroundShadesDarkenFromLevelTwelve)
{
    EndBackgroundPalette[0] = 63;
    EndBackgroundPalette[1] = 32;
    EndBackgroundPalette[2] = 3;
    BuildBackgroundShades();
    // Each component loses 2 bits and sits at the top of its 8-bit field.
    const uint32_t full = (15u << 24) + (8u << 14) + (0u << 4);
    EXPECT_EQ(BackgroundShades[0][0], full);
    EXPECT_EQ(BackgroundShades[11][0], full);
    EXPECT_EQ(BackgroundShades[12][0], (15u << 24) + (7u << 14));  // 60, 30, 2 before the shift
    EXPECT_EQ(BackgroundShades[20][0], (8u << 24) + (4u << 14));
    EXPECT_EQ(BackgroundShades[31][0], 0u);
}

// Logos of 20 x 100 pixels (logo 3: 310 wide), every pixel index 1, each logo its own blue.
class LogoScroller : public TrueColourDrawing {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenTrueColourScreen(320, 200));
        for (int i = 0; i < LogoCount; i++) {
            EngineFree(LogoPixels[i]);
            LogoPixels[i] = (uint8_t *)malloc(LogoBytes);
            memset(LogoPixels[i], 1, LogoBytes);
            LogoWidth[i] = i == 3 ? 310 : 20;
            LogoHeight[i] = i == 3 ? 50 : 100;
            memset(LogoColours[i], 0, sizeof LogoColours[i]);
            LogoColours[i][1] = Blue(i);
        }
    }
    static uint32_t Blue(int i) { return (uint32_t)(i + 1) << 4; }
    static uint32_t ScrollTick(int32_t s) { return (uint32_t)(s + 270) * 4; }
};

TEST_F(LogoScroller, StartAndEndOfTheScroll)
{
    struct Case {
        int32_t s;
        int lit;
    };
    // Logo 0 would already show rows at S = -236, but the loop stops before reaching it.
    const Case cases[] = {{-270, 0}, {-236, 0}, {-235, 20 * 25}, {735, 0}, {800, 0}};
    for (const Case &c : cases) {
        memset(TrueColourScreen, 0, 320 * 200 * 4);
        DrawLogoScroller(ScrollTick(c.s));
        EXPECT_EQ(Lit(), c.lit) << "S = " << c.s;
    }
    // Three ticks more do not move the scroll.
    memset(TrueColourScreen, 0, 320 * 200 * 4);
    DrawLogoScroller(ScrollTick(-236) + 3);
    EXPECT_EQ(Lit(), 0);
}

TEST_F(LogoScroller, ColumnsMoveInOppositeDirections)
{
    // S = -235: logo 0 at x = 10, y = -75, so its rows 75..99 fill screen rows 0..24.
    DrawLogoScroller(ScrollTick(-235));
    EXPECT_EQ(Pixel(10, 0), Blue(0));
    EXPECT_EQ(Pixel(29, 24), Blue(0));
    EXPECT_EQ(Pixel(10, 25), 0u);
    EXPECT_EQ(Pixel(9, 0), 0u);

    // S = -164: logo 1 reaches the bottom row at the right edge; logo 0 is at y = -4.
    memset(TrueColourScreen, 0, 320 * 200 * 4);
    DrawLogoScroller(ScrollTick(-164));
    EXPECT_EQ(Pixel(290, 199), Blue(1));
    EXPECT_EQ(Pixel(309, 199), Blue(1));
    EXPECT_EQ(Pixel(310, 199), 0u);
    EXPECT_EQ(Pixel(290, 198), 0u);
    EXPECT_EQ(Pixel(10, 95), Blue(0));
    EXPECT_EQ(Lit(), 20 + 20 * 96);

    // S = 0: logo 3, 310 wide, sits at x = 0 in the right column, at y = 105.
    memset(TrueColourScreen, 0, 320 * 200 * 4);
    DrawLogoScroller(ScrollTick(0));
    EXPECT_EQ(Pixel(0, 105), Blue(3));
    EXPECT_EQ(Pixel(309, 154), Blue(3));
    EXPECT_EQ(Pixel(0, 104) & Blue(3), 0u);
}

TEST_F(LogoScroller, OversizedLogoDrawsOnlyWhatItsBufferHolds)
{
    // 400 x 100 would need 40000 bytes: 40 whole rows and 384 pixels of row 40 are stored.
    LogoWidth[1] = 400;
    LogoHeight[1] = 100;
    DrawLogo(1, 310 - 400, 20);
    EXPECT_EQ(Pixel(0, 20), Blue(1));
    EXPECT_EQ(Pixel(293, 60), Blue(1));  // column 383 of row 40
    EXPECT_EQ(Pixel(294, 60), 0u);
    EXPECT_EQ(Pixel(0, 61), 0u);
    EXPECT_EQ(Lit(), 40 * 310 + 294);  // columns 90..399 of each row show
}

TEST_F(LogoScroller, LogoPixelsAddWithSaturationAndIndexZeroCounts)
{
    LogoColours[2][0] = 0x00000000;
    LogoColours[2][1] = 0x3FC00000;  // full red
    LogoPixels[2][0] = 0;
    for (int k = 0; k < 320 * 200; k++)
        TrueColourScreen[k] = 0x00400003;  // a little red, fraction bits set
    DrawLogo(2, 0, 0);
    EXPECT_EQ(Pixel(0, 0), 0x00400000u);  // index 0 is added too: black, fraction bits dropped
    EXPECT_EQ(Pixel(1, 0), 0x7FC00000u);
    EXPECT_EQ(Pixel(20, 0), 0x00400003u);
}

TEST(EndSequence, BlurAveragesInLinearOrder)
{
    ASSERT_TRUE(OpenTrueColourScreen(320, 200));
    std::vector<uint32_t> before(320 * 200);
    uint32_t seed = 12345;
    for (uint32_t &p : before) {
        seed = seed * 1664525u + 1013904223u;
        p = seed;
    }
    memcpy(TrueColourScreen, before.data(), before.size() * 4);
    BlurTrueColourScreen();
    auto mean = [&](int k, int terms) {
        const int offsets[4] = {0, 1, 320, 321};
        uint32_t sum = 0;
        for (int n = 0; n < terms; n++)
            sum += before[k + offsets[n]] & Mask;
        return sum >> 2;
    };
    const uint32_t *p = TrueColourScreen;
    EXPECT_EQ(p[5 * 320 + 7], mean(5 * 320 + 7, 4));
    EXPECT_EQ(p[5 * 320 + 319], mean(5 * 320 + 319, 4));  // the row's end takes the next rows' starts
    EXPECT_EQ(p[198 * 320 + 319], mean(198 * 320 + 319, 3));  // the term past the screen is 0
    for (int y = 0; y < 200; y++)
        ASSERT_EQ(p[y * 320], 0u) << "row " << y;
    for (int x = 1; x < 320; x++)
        ASSERT_EQ(p[199 * 320 + x], before[199 * 320 + x]) << "last row, x " << x;
    // Each channel keeps its mean's quarters in its two low bits.
    memset(TrueColourScreen, 0, 320 * 200 * 4);
    TrueColourScreen[10] = 0x00000004;  // blue component 1
    BlurTrueColourScreen();
    EXPECT_EQ(TrueColourScreen[10], 0x00000001u);
    EXPECT_EQ(TrueColourScreen[9], 0x00000001u);
}

// The logo list names the data set's files: the heading, then the groups in alphabetical
// order, and every one of them loads within its buffer.
TEST(EndSequence, EveryLogoOfTheDataSetLoads)
{
    const std::string archive = BuildDirectory() + "/VANTREL.DAT";
    if (access(archive.c_str(), R_OK) != 0)
        GTEST_FAIL() << "the data set is not built (ninja dataset)";
    ASSERT_TRUE(OpenArchive(archive.c_str()));
    EXPECT_STREQ(LogoNames[0], "GFX\\GREET\\gre.gif");
    for (int i = 2; i < LogoCount; i++)
        EXPECT_LT(strcmp(LogoNames[i - 1], LogoNames[i]), 0) << LogoNames[i];
    for (int i = 0; i < LogoCount; i++)
        LogoWidth[i] = LogoHeight[i] = 0;  // a logo that does not load keeps these
    PrepareEndSequence(0);
    for (int i = 0; i < LogoCount; i++) {
        EXPECT_GT(LogoWidth[i], 0) << LogoNames[i];
        EXPECT_LE(LogoWidth[i], 310) << LogoNames[i];
        EXPECT_GT(LogoHeight[i], 0) << LogoNames[i];
        EXPECT_LE(LogoWidth[i] * LogoHeight[i], LogoBytes) << LogoNames[i];
    }
    OpenEndText("no such end text");
}

TEST(EndSequence, FramesDependOnlyOnTheirTime)
{
    OpenEndText("no such end text");
    EngineFree(EndBackgroundTexture);
    EndBackgroundTexture = (uint8_t *)malloc(65536);
    for (int k = 0; k < 65536; k++)
        EndBackgroundTexture[k] = (uint8_t)((k >> 8) ^ k);
    for (int e = 0; e < 256; e++)
        for (int n = 0; n < 3; n++)
            EndBackgroundPalette[3 * e + n] = (uint8_t)((e * (n + 1)) & 63);
    BuildBackgroundShades();
    for (int i = 0; i < LogoCount; i++)
        LogoWidth[i] = LogoHeight[i] = 0;

    ASSERT_TRUE(StartEndSequence(5000));
    EXPECT_EQ(FrameCallback, EndSequenceFrame);
    ASSERT_TRUE(EndSequenceFrame(5000 + 1234));
    std::vector<uint32_t> first(TrueColourFrame, TrueColourFrame + 320 * 200);
    std::vector<uint32_t> screen(TrueColourScreen, TrueColourScreen + 320 * 200);
    EndSequenceFrame(5000 + 9000);
    EXPECT_NE(std::vector<uint32_t>(TrueColourFrame, TrueColourFrame + 320 * 200), first);
    EndSequenceFrame(5000 + 1234);
    EXPECT_EQ(std::vector<uint32_t>(TrueColourFrame, TrueColourFrame + 320 * 200), first);

    // Column 0 is black; the last row is the background as drawn, unblurred.
    for (int y = 0; y < 200; y++)
        ASSERT_EQ(first[y * 320], 0u) << "row " << y;
    SetBackgroundTime(1234);
    RenderBackgroundRow(199);
    for (int x = 1; x < 320; x++)
        ASSERT_EQ(TrueColourScreen[199 * 320 + x], screen[199 * 320 + x]) << "x " << x;
}

}  // namespace
