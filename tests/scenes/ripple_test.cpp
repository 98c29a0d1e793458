#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/numeric.h"
#include "core/screen.h"
#include "core/timeline.h"
#include "scenes/ripple.h"
#include "scenes/shake.h"

namespace {

struct Polar {
    std::vector<uint8_t> map = std::vector<uint8_t>(102400);
    std::vector<int32_t> offsets = std::vector<int32_t>(32768);
    Polar() { BuildPolarTables(map.data(), offsets.data()); }
    int Angle(int x, int y) const { return map[((y + 100) * 256 + x + 128) * 2]; }
    int Distance(int x, int y) const { return map[((y + 100) * 256 + x + 128) * 2 + 1]; }
    int32_t Offset(int j, int k) const { return offsets[(j + 63) * 256 + k]; }
};

// A packed displacement split into picture rows and columns (columns stay within -64..64).
void Unpack(int32_t packed, int *rows, int *columns)
{
    *columns = ((packed + 128) & 255) - 128;
    *rows = (packed - *columns) / 256;
}

}  // namespace

TEST(PolarTables, CentreAxesAndCorners)
{
    Polar p;
    struct { int x, y, angle, distance; } cases[] = {
        {0, 0, 191, 0},        // centre
        {127, 0, 191, 127},    // +x
        {1, 0, 191, 1},
        {0, 99, 127, 99},      // +y
        {-128, 0, 63, 128},    // -x
        {0, -100, 255, 100},   // -y
        {-128, -100, 36, 162},  // the farthest corner, up and left
        {127, 99, 165, 161},
    };
    for (auto &c : cases) {
        EXPECT_EQ(p.Angle(c.x, c.y), c.angle) << c.x << "," << c.y;
        EXPECT_EQ(p.Distance(c.x, c.y), c.distance) << c.x << "," << c.y;
    }
    for (size_t i = 1; i < p.map.size(); i += 2)
        ASSERT_LE(p.map[i], 162);

    // The circler asks for the map alone; it is the same map.
    std::vector<uint8_t> alone(102400);
    BuildPolarTables(alone.data(), nullptr);
    EXPECT_EQ(alone, p.map);
}

TEST(PolarTables, OffsetEntriesTruncateTowardZero)
{
    Polar p;
    struct { int j, k; int32_t value; } cases[] = {
        {0, 77, 0}, {64, 0, 16384}, {-63, 0, -16128}, {1, 0, 256},
        {64, 64, 63},        // sin just below 1: 63.99... truncates to 63
        {64, 128, -16128},   // cos just above -1
        {1, 128, 0},         // -0.99... truncates to 0
        {-63, 64, -62},
    };
    for (auto &c : cases)
        EXPECT_EQ(p.Offset(c.j, c.k), c.value) << "j " << c.j << " k " << c.k;
}

TEST(PolarTables, RadialEntryPointsToTheCentreTwistAcross)
{
    Polar p;
    // A pixel on each axis, seen from the centre: which way is "inwards" in rows, columns.
    struct { int x, y, inRows, inColumns; } axes[] = {
        {100, 0, 0, -1}, {0, 90, -1, 0}, {-100, 0, 0, 1}, {0, -90, 1, 0},
    };
    for (auto &a : axes) {
        int angle = p.Angle(a.x, a.y), rows, columns;
        Unpack(p.Offset(32, angle), &rows, &columns);
        EXPECT_EQ(rows, 31 * a.inRows) << a.x << "," << a.y;
        EXPECT_EQ(columns, 31 * a.inColumns) << a.x << "," << a.y;
        // A quarter turn on: at right angles, the same length.
        Unpack(p.Offset(32, (angle + 64) & 255), &rows, &columns);
        EXPECT_EQ(rows * a.inRows + columns * a.inColumns, 0) << a.x << "," << a.y;
        EXPECT_EQ(abs(rows) + abs(columns), 31) << a.x << "," << a.y;
    }
}

TEST(RippleTables, StartAtRadiusOneAndStayInTheirRows)
{
    int32_t radial[256], twist[256];
    BuildRippleTables(0, radial, twist);
    for (int i = 0; i < 256; i++) {
        ASSERT_EQ(radial[i], 64 * 256) << i;
        ASSERT_EQ(twist[i], 64 * 256) << i;
    }
    // Over both periods the radial rows stay in 64..127 and the twist rows in 33..95, and
    // both waves reach their extremes.
    int radialMax = 0, twistMin = 255, twistMax = 0;
    for (uint32_t t = 0; t < 1748 * 2; t += 3) {
        BuildRippleTables(t, radial, twist);
        for (int i = 0; i < 256; i++) {
            ASSERT_EQ(radial[i] % 256, 0);
            ASSERT_GE(radial[i], 64 * 256) << t;
            ASSERT_LE(radial[i], 127 * 256) << t;
            ASSERT_GE(twist[i], 33 * 256) << t;
            ASSERT_LE(twist[i], 95 * 256) << t;
            radialMax = std::max(radialMax, radial[i] / 256);
            twistMin = std::min(twistMin, twist[i] / 256);
            twistMax = std::max(twistMax, twist[i] / 256);
        }
    }
    EXPECT_EQ(radialMax, 127);
    EXPECT_EQ(twistMin, 33);
    EXPECT_EQ(twistMax, 95);
}

TEST(RenderRipple, AddsDisplacementsToThePictureIndexAndWraps)
{
    Polar p;
    std::vector<uint8_t> picture(65536);
    for (int i = 0; i < 65536; i++)
        picture[i] = (uint8_t)(i * 131 + (i >> 8) * 17);
    // A flat fixture table: row 0 holds 0, row 1 holds a displacement that wraps the 64 KB
    // picture 3 times and then moves 5 bytes on, row 2 one that moves 1 byte back.
    std::vector<int32_t> offsets(32768, 0);
    for (int k = 0; k < 256; k++) {
        offsets[256 + k] = 3 * 65536 + 5;
        offsets[512 + k] = -1;
    }
    int32_t radial[256], twist[256];
    struct { int radialRow, twistRow, shift; } cases[] = {{0, 0, 0}, {1, 0, 5}, {0, 2, -1}, {1, 2, 4}};
    std::vector<uint8_t> screen(64000);
    for (auto &c : cases) {
        for (int i = 0; i < 256; i++) {
            radial[i] = c.radialRow * 256;
            twist[i] = c.twistRow * 256;
        }
        memset(screen.data(), 0xEE, screen.size());
        RenderRipple(screen.data() + 32, picture.data(), p.map.data(), offsets.data(), radial, twist);
        for (int row = 0; row < 200; row++) {
            for (int x = 0; x < 320; x++) {
                uint8_t got = screen[row * 320 + x];
                if (x < 32 || x >= 288) {
                    ASSERT_EQ(got, 0xEE) << "untouched column " << x;
                } else {
                    uint8_t expect = picture[(row * 256 + (x - 32) + c.shift) & 0xFFFF];
                    ASSERT_EQ(got, expect) << "shift " << c.shift << " at " << x << "," << row;
                }
            }
        }
    }
}

TEST(RippleScene, DrawsTheMiddleOfThePageAndStopsOnce)
{
    BuildSineTable();
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    ShakeAmplitude = 0;
    memset(WorkScreen, 0x55, 64000);
    ASSERT_TRUE(StartRipple(40));
    EXPECT_EQ(FrameCallback, &RippleFrame);
    memset(DisplayPage, 0xEE, sizeof DisplayPage);
    ASSERT_TRUE(RippleFrame(40));
    // Columns 0..31 and 288..319 were cleared at the start and are never drawn.
    for (int y = 0; y < 200; y++)
        for (int x : {0, 31, 288, 319})
            ASSERT_EQ(DisplayPage[y * 320 + x], 0) << x << "," << y;
    EXPECT_EQ(memcmp(DisplayPage, WorkScreen, 64000), 0);  // no shake: a plain copy
    ASSERT_TRUE(StopRipple(0));
    EXPECT_EQ(FrameCallback, nullptr);
    ASSERT_TRUE(StopRipple(0));  // nothing left to free
}
