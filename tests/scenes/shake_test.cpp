#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/numeric.h"
#include "core/screen.h"
#include "scenes/shake.h"

namespace {

// Every source pixel is non-zero, so the zeros of a shaken line tell its offset.
uint8_t SourcePixel(int x, int y) { return (uint8_t)((x * 7 + y * 3) % 255 + 1); }

void FillWorkScreen(uint8_t *screen)
{
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            screen[y * 320 + x] = SourcePixel(x, y);
}

// The offset a shaken line shows; 320 stands for a line shifted wholly out. Fails the test
// when the line is not its source line moved sideways with zeros filled in.
int LineOffset(const uint8_t *line, int y)
{
    int lead = 0, trail = 0;
    while (lead < 320 && line[lead] == 0)
        lead++;
    if (lead == 320)
        return 320;
    while (line[319 - trail] == 0)
        trail++;
    EXPECT_TRUE(lead == 0 || trail == 0) << "line " << y;
    int offset = lead > 0 ? lead : -trail;
    for (int x = 0; x < 320; x++) {
        int from = x - offset;
        uint8_t expect = from >= 0 && from < 320 ? SourcePixel(from, y) : 0;
        if (line[x] != expect) {
            ADD_FAILURE() << "line " << y << " offset " << offset << " pixel " << x;
            break;
        }
    }
    return offset;
}

struct ShakeScreen : ::testing::Test {
    std::vector<uint8_t> work = std::vector<uint8_t>(64000);
    uint8_t *savedWorkScreen = nullptr;
    void SetUp() override
    {
        BuildSineTable();
        savedWorkScreen = WorkScreen;
        WorkScreen = work.data();
        FillWorkScreen(work.data());
    }
    void TearDown() override { WorkScreen = savedWorkScreen; }
};

}  // namespace

TEST(ShakeLine, MovesTheLineAndFillsWithZeros)
{
    uint8_t source[320], line[320];
    for (int x = 0; x < 320; x++)
        source[x] = SourcePixel(x, 0);
    struct { int offset, zerosFront, zerosBack; } cases[] = {
        {0, 0, 0}, {5, 5, 0}, {-5, 0, 5}, {319, 319, 0}, {-319, 0, 319},
        {320, 320, 0}, {-320, 320, 0}, {-400, 320, 0}, {200, 200, 0},
    };
    for (auto &c : cases) {
        memset(line, 0xEE, sizeof line);
        ShakeLine(line, source, c.offset);
        for (int x = 0; x < 320; x++) {
            bool zero = x < c.zerosFront || x >= 320 - c.zerosBack;
            uint8_t expect = zero ? 0 : source[x - c.offset];
            ASSERT_EQ(line[x], expect) << "offset " << c.offset << " pixel " << x;
        }
    }
    // The two ends named for a 5-pixel move: pixel 314 ends the line moved right, pixel 5
    // starts the line moved left.
    ShakeLine(line, source, 5);
    EXPECT_EQ(line[319], source[314]);
    ShakeLine(line, source, -5);
    EXPECT_EQ(line[0], source[5]);
}

TEST_F(ShakeScreen, BelowOnePixelIsAPlainCopy)
{
    for (int32_t amplitude : {0, 65535}) {
        ShakeAmplitude = amplitude;
        ShakePhaseA = 111;
        ShakePhaseB = 222;
        memset(DisplayPage, 0xEE, sizeof DisplayPage);
        ApplyShake();
        EXPECT_EQ(memcmp(DisplayPage, work.data(), 64000), 0) << amplitude;
        EXPECT_EQ(ShakeAmplitude, amplitude);
        EXPECT_EQ(ShakePhaseA, 111);
        EXPECT_EQ(ShakePhaseB, 222);
    }
}

TEST_F(ShakeScreen, FullShakeMovesEveryLineWithinRangeAndDecays)
{
    ShakeAmplitude = 1234;
    ShakePhaseA = ShakePhaseB = 99;
    ASSERT_TRUE(StartShake(0));
    EXPECT_EQ(ShakeAmplitude, 0xC80000);
    EXPECT_EQ(ShakePhaseA, 0);
    EXPECT_EQ(ShakePhaseB, 0);

    // At 200 pixels the offsets lie in -400..200 and lean left; neighbouring lines are
    // unrelated, so one frame shows many different offsets.
    ApplyShake();
    std::vector<int> first(200);
    int left = 0, right = 0, out = 0;
    for (int y = 0; y < 200; y++) {
        first[y] = LineOffset(DisplayPage + y * 320, y);
        EXPECT_TRUE(first[y] <= 200 || first[y] == 320) << "line " << y << ": " << first[y];
        if (first[y] == 320)
            out++;
        else if (first[y] < 0)
            left++;
        else if (first[y] > 0)
            right++;
    }
    EXPECT_GT(left, right);
    EXPECT_GT(out, 0);  // offsets of -320 or less blank a whole line
    EXPECT_EQ(ShakePhaseA, 768);
    EXPECT_EQ(ShakePhaseB, 1024);
    EXPECT_EQ(ShakeAmplitude, (int32_t)(0xC80000 * (double)0.89f));

    // The same WorkScreen again: 200 fresh generator draws give another pattern.
    ApplyShake();
    int same = 0;
    for (int y = 0; y < 200; y++)
        same += LineOffset(DisplayPage + y * 320, y) == first[y];
    EXPECT_LT(same, 100);

    // 46 calls in all bring the amplitude below one pixel; from then on a plain copy.
    for (int call = 3; call <= 45; call++) {
        ApplyShake();
        ASSERT_GE(ShakeAmplitude, 65536) << "call " << call;
    }
    ApplyShake();
    EXPECT_LT(ShakeAmplitude, 65536);
    uint16_t phaseA = ShakePhaseA;
    ApplyShake();
    EXPECT_EQ(memcmp(DisplayPage, work.data(), 64000), 0);
    EXPECT_EQ(ShakePhaseA, phaseA);
}

TEST_F(ShakeScreen, RestartKeepsTheGeneratorGoing)
{
    StartShake(0);
    ApplyShake();
    std::vector<uint8_t> firstFrame(DisplayPage, DisplayPage + 64000);
    ApplyShake();
    // A restart resets amplitude and phases, not the generator: the first frame of the new
    // shake differs from the first frame of the old one.
    StartShake(0);
    EXPECT_EQ(ShakeAmplitude, 0xC80000);
    EXPECT_EQ(ShakePhaseA, 0);
    ApplyShake();
    EXPECT_NE(memcmp(DisplayPage, firstFrame.data(), 64000), 0);
    for (int y = 0; y < 200; y++)
        LineOffset(DisplayPage + y * 320, y);
}
