#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/numeric.h"
#include "core/screen.h"
#include "core/timeline.h"
#include "scenes/beams.h"

namespace {

// A fresh 64000-byte work buffer (a stray write shows under ASan) with the scene started.
void StartBeamScene(uint32_t tick = 0)
{
    BuildSineTable();
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    StartBeams(tick);
    memset(WorkScreen, 0, 64000);
}

TEST(Beams, StartSetsBodiesPaletteAndCosines)
{
    BeamSpin = 1234;
    BeamSpinStep = -4;
    StartBeamScene(77);
    EXPECT_EQ(BeamSpin, 1234) << "the spin survives a restart";
    EXPECT_EQ(BeamSpinStep, -4);
    EXPECT_EQ(BeamSimTick, 77u);
    EXPECT_EQ(FrameCallback, &BeamsFrame);
    for (int i = 0; i < 15; i++) {
        const BeamBody &b = BeamBodies[i];
        EXPECT_TRUE(b.body.x >= 80 && b.body.x <= 239 && b.body.x == (int)b.body.x);
        EXPECT_TRUE(b.body.y >= 50 && b.body.y <= 149 && b.body.y == (int)b.body.y);
        EXPECT_LT(b.angle, 32768);
        EXPECT_TRUE(b.body.vx == 0 && b.body.vy == 0 && b.body.mass == 1);
    }
    const BeamBody &heavy = BeamBodies[15];
    EXPECT_TRUE(heavy.body.x == 160 && heavy.body.y == 100 && heavy.body.mass == 80 && heavy.angle == 0);

    // Entry 1024 is a tiny negative number, too big for the edge guards' 1e-15.
    EXPECT_EQ(BeamCosTable[0], 1.0f);
    EXPECT_EQ(BeamCosTable[2048], -1.0f);
    EXPECT_LT(BeamCosTable[1024], -1e-15f);
    EXPECT_GT(BeamCosTable[1024], -1e-10f);

    // Red gradient, white from 127 up (eight beams, 0x80, are white; seven are not).
    EXPECT_EQ(DisplayPalette[63], (63u << 16 | 27u << 8 | 7u) * 4);
    EXPECT_NE(DisplayPalette[0x70], 0x00FCFCFCu);
    for (int i = 127; i < 256; i++)
        ASSERT_EQ(DisplayPalette[i], 0x00FCFCFCu) << i;
}

TEST(Beams, SpinSwingsBetweenPlusAndMinus3072)
{
    StartBeamScene();
    struct Case { int32_t spin, step, wantSpin, wantStep; };
    const Case cases[] = {
        {0, 4, 4, 4},           {3068, 4, 3072, 4},     {3072, 4, 3072, -4},  {3072, -4, 3068, -4},
        {-3068, -4, -3072, -4}, {-3072, -4, -3072, 4},  {-3072, 4, -3068, 4}, {0, -4, -4, -4},
    };
    for (const Case &c : cases) {
        BeamSpin = c.spin;
        BeamSpinStep = c.step;
        BeamStep();
        EXPECT_EQ(BeamSpin, c.wantSpin) << c.spin << " " << c.step;
        EXPECT_EQ(BeamSpinStep, c.wantStep) << c.spin << " " << c.step;
    }
    // Reversed right at the turn, the swing heads back up from -3072.
    BeamSpin = 3072;
    BeamSpinStep = 4;
    BeamStep();
    ReverseBeams(0);
    EXPECT_EQ(BeamSpin, -3072);
    EXPECT_EQ(BeamSpinStep, 4);
    for (int k = 0; k < 1536; k++)
        BeamStep();
    EXPECT_EQ(BeamSpin, 3072) << "a full swing takes 1536 steps";
    EXPECT_EQ(BeamSpinStep, 4);

    // Every angle, the heavy body's included, turns by the spin before it changes.
    BeamSpin = -3000;
    BeamSpinStep = 4;
    uint16_t before[16];
    for (int i = 0; i < 16; i++)
        before[i] = BeamBodies[i].angle = (uint16_t)(i * 4000);
    BeamStep();
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(BeamBodies[i].angle, (uint16_t)(before[i] - 3000)) << i;
}

TEST(Beams, MaskedAddMatchesTheByteAddAtEveryAlignment)
{
    alignas(16) uint8_t buf[96], want[96];
    for (int offset = 0; offset < 8; offset++)
        for (int count = 1; count <= 56; count++) {
            for (int k = 0; k < 96; k++)
                buf[k] = (uint8_t)((k * 7 + count) << 4);  // every multiple of 16, 0xF0 included
            memcpy(want, buf, sizeof buf);
            for (int k = 0; k < count; k++)
                want[8 + offset + k] += 16;
            MaskedAdd(buf + 8 + offset, count, 0x10101010);
            ASSERT_EQ(memcmp(buf, want, sizeof buf), 0) << "offset " << offset << " count " << count;
        }
}

// Rows a beam covered, as [first, end), checking each is full width and the rest are 0.
void ExpectFullRows(int first, int end, int value)
{
    for (int row = 0; row < 200; row++) {
        int want = (row >= first && row < end) ? value : 0;
        for (int col = 0; col < 320; col++)
            ASSERT_EQ(WorkScreen[row * 320 + col], want) << "row " << row << " col " << col;
    }
}

TEST(Beams, FlatBeamsFillWholeRows)
{
    StartBeamScene();
    struct Case { float y; int first, end; };
    const Case cases[] = {
        {100, 80, 120},   {10, 0, 30},      {190, 170, 200}, {20.5f, 0, 40}, {-18.9f, 0, 1},
        {-19.5f, 0, 0},   {-20.5f, 0, 0},   {219.9f, 199, 200}, {220, 0, 0}, {1e20f, 0, 0},
        {-1e20f, 0, 0},
    };
    // Angles below 20 after the half-turn fold are drawn horizontal, wherever x is.
    for (uint16_t angle : {0, 19, 32768 + 7}) {
        for (const Case &c : cases) {
            memset(WorkScreen, 0, 64000);
            DrawBeam(-5000, c.y, 40, angle);
            ExpectFullRows(c.first, c.end, 16);
        }
    }
    // Eight beams on one band reach 0x80, fifteen 0xF0.
    memset(WorkScreen, 0, 64000);
    for (int k = 0; k < 8; k++)
        DrawBeam(160, 100, 40, 0);
    ExpectFullRows(80, 120, 0x80);
    for (int k = 8; k < 15; k++)
        DrawBeam(160, 100, 40, 0);
    ExpectFullRows(80, 120, 0xF0);
}

TEST(Beams, SlantedBeamsCoverTheirStripAndNothingElse)
{
    StartBeamScene();
    struct Case { float x, y; uint16_t angle; bool drawn; };
    const Case cases[] = {
        {160, 100, 20, true},      {160, 100, 4096, true},    {160, 100, 8192, true},
        {160, 100, 16384, true},   {160, 100, 16390, true},   {100, 50, 24576, true},
        {160, 100, 32767, true},   {160, 100, 40000, true},   {5, 100, 16384, true},
        {-15, 100, 16384, true},   {330, 100, 16384, true},   {-25, 100, 16384, false},
        {-50, 100, 24576, true},   {370, 100, 8192, true},    {160, -150, 2000, false},
        {-30, 300, 12000, true},   {-200, 100, 8192, false},  {520, 100, 24576, false},
        {-1770, -424, 30000, true}, {-2000, 519, 2000, true}, {2300, -315, 2000, true},
        {-2000, 100, 30000, false}, {160, 100, 31000, true},
    };
    for (const Case &c : cases) {
        memset(WorkScreen, 0, 64000);
        DrawBeam(c.x, c.y, 40, c.angle);
        unsigned q = (c.angle & 0x7FFF) >> 4;
        double dirX = BeamCosTable[q], dirY = BeamCosTable[q + 1024];
        int lit = 0;
        for (int row = 0; row < 200; row++)
            for (int col = 0; col < 320; col++) {
                // Distance from the centre line; spans start at truncated edges and may begin
                // up to a row late, so allow a pixel and a half of slack.
                double d = fabs((col - c.x) * dirY - (row - c.y) * dirX);
                uint8_t v = WorkScreen[row * 320 + col];
                if (d <= 20 - 2.01)
                    ASSERT_EQ(v, 16) << c.x << "," << c.y << " angle " << c.angle << " at " << col << "," << row;
                else if (d > 20 + 2.01)
                    ASSERT_EQ(v, 0) << c.x << "," << c.y << " angle " << c.angle << " at " << col << "," << row;
                else
                    ASSERT_TRUE(v == 0 || v == 16);
                lit += v != 0;
            }
        EXPECT_EQ(lit > 0, c.drawn) << c.x << "," << c.y << " angle " << c.angle;
    }
}

TEST(Beams, FrameShowsTheStateBeforeCatchingUpOneStepPerTick)
{
    StartBeamScene(1000);
    BeamSpin = 100;
    BeamSpinStep = 4;
    // What the first frame should show: the bodies as they start.
    memset(WorkScreen, 0, 64000);
    for (int i = 0; i < 15; i++)
        DrawBeam(BeamBodies[i].body.x, BeamBodies[i].body.y, 40, BeamBodies[i].angle);
    std::vector<uint8_t> initial(WorkScreen, WorkScreen + 64000);
    BeamBody start[16];
    memcpy(start, BeamBodies, sizeof start);

    // Where five steps lead.
    for (int k = 0; k < 5; k++)
        BeamStep();
    BeamBody stepped[16];
    memcpy(stepped, BeamBodies, sizeof stepped);
    int32_t spin = BeamSpin;
    memcpy(BeamBodies, start, sizeof start);
    BeamSpin = 100;

    memset(WorkScreen, 0xAA, 64000);
    EXPECT_TRUE(BeamsFrame(1005));
    EXPECT_EQ(memcmp(DisplayPage, initial.data(), 64000), 0);
    EXPECT_EQ(BeamSimTick, 1005u);
    EXPECT_EQ(BeamSpin, spin);
    EXPECT_EQ(memcmp(BeamBodies, stepped, sizeof stepped), 0);
    EXPECT_NE(memcmp(BeamBodies, start, sizeof start), 0);

    // Paused by another scene: nothing moves until ResumeBeams, then the missed ticks run.
    FrameCallback = IdleFrame;
    ResumeBeams(1200);
    EXPECT_EQ(FrameCallback, &BeamsFrame);
    EXPECT_EQ(BeamSimTick, 1005u);
    BeamsFrame(1005);
    EXPECT_EQ(memcmp(BeamBodies, stepped, sizeof stepped), 0) << "no tick elapsed, no step";
    BeamsFrame(1300);
    EXPECT_EQ(BeamSimTick, 1300u);
}

}  // namespace
