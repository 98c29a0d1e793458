/*
 * Checks the conversion of palettes to packed display colours, the tick-driven fader, and the
 * events that flash, fade or rotate the colours. The tests fill the global target and current
 * palettes, then pass RunFader absolute ticks, which it measures against FadeClock. This state
 * outlives a test, so each fade is finished or switched off before its test ends.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/fader.h"
#include "core/screen.h"

static void SetTarget(uint8_t value)
{
    memset(TargetPalette, value, 768);
}

TEST(Palette, DisplayPaletteOfFullWhiteIsFCFCFC)
{
    Palette p;
    memset(p, 63, sizeof p);
    // Three different components expose the packing order: each is multiplied by 4, the first
    // lands in the high byte, and 63 becomes 0xFC.
    p[3] = 1, p[4] = 2, p[5] = 3;
    BuildDisplayPalette(p);
    EXPECT_EQ(DisplayPalette[0], 0x00FCFCFCu);
    EXPECT_EQ(DisplayPalette[1], 0x0004080Cu);
}

TEST(Fader, IdleFaderOnlyFollowsTheTick)
{
    FadeActive = false;
    DisplayPalette[7] = 0x123456;
    RunFader(99);
    EXPECT_EQ(FadeClock, 99u);
    EXPECT_EQ(DisplayPalette[7], 0x123456u);
}

TEST(Fader, CatchesUpEveryElapsedTickWithoutOvershoot)
{
    SetTarget(30);
    memset(CurrentPalette, 0, 768);
    CurrentPalette[0] = 60;  // above its target: moves down
    FadeActive = false;
    // An idle call sets FadeClock to 10 without moving colours, so the ticks below count from a
    // known start.
    RunFader(10);
    FadeActive = true;
    FadeSpeed = 4;
    RunFader(10);  // no tick elapsed: nothing changes
    EXPECT_EQ(CurrentPalette[1], 0);
    RunFader(15);  // 5 ticks x 4 steps
    EXPECT_EQ(CurrentPalette[1], 20);
    EXPECT_EQ(CurrentPalette[0], 40);
    EXPECT_EQ(DisplayPalette[0] >> 16, 160u);
    RunFader(20);  // 20 more steps would pass 30: stops there
    EXPECT_EQ(CurrentPalette[1], 30);
    EXPECT_EQ(CurrentPalette[0], 30);
    EXPECT_FALSE(FadeActive);
    FadeSpeed = 0;
}

TEST(Fader, NoStepsAtZeroOrNegativeSpeed)
{
    SetTarget(10);
    memset(CurrentPalette, 0, 768);
    FadeActive = false;
    RunFader(0);
    FadeActive = true;
    FadeSpeed = -3;
    // Five ticks at speed -3 would make -15 steps; the colours must stay put while the clock still
    // advances.
    RunFader(5);
    EXPECT_EQ(CurrentPalette[0], 0);
    EXPECT_EQ(FadeClock, 5u);
    FadeActive = false;
}

TEST(PaletteEvents, FlashesAndFadeOut)
{
    SetTarget(20);
    FlashWhite(0);
    EXPECT_EQ(CurrentPalette[100], 63);
    EXPECT_EQ(FadeSpeed, 1);
    EXPECT_TRUE(FadeActive);

    FlashInverse(0);
    // The inverse is taken from the target, 63 - 20, not from the white left by the flash above.
    EXPECT_EQ(CurrentPalette[5], 43);

    // Starts from the full target colours, not from what is on screen.
    memset(CurrentPalette, 0, 768);
    FadeOutToBlack(0);
    EXPECT_EQ(CurrentPalette[5], 20);
    EXPECT_EQ(TargetPalette[5], 0);
    FadeActive = false;
}

TEST(PaletteEvents, RotationsCycleTheChannels)
{
    for (int i = 0; i < 256; i++) {
        TargetPalette[3 * i] = 1;
        TargetPalette[3 * i + 1] = 2;
        TargetPalette[3 * i + 2] = 3;
    }
    RotatePaletteBRG(0);
    EXPECT_EQ(TargetPalette[0], 3);
    EXPECT_EQ(TargetPalette[1], 1);
    EXPECT_EQ(TargetPalette[2], 2);
    EXPECT_EQ(FadeSpeed, 4);
    EXPECT_EQ(CurrentPalette[0], 60);
    // The rotated target 3, 1, 2 inverts to 60, 62, 61. Multiplying the packed value by 4 is safe
    // because 62 * 4 = 248 still fits its byte.
    EXPECT_EQ(DisplayPalette[0], (60u << 16 | 62u << 8 | 61u) * 4);  // inverse shows at once
    RotatePaletteBRG(0);
    RotatePaletteBRG(0);
    EXPECT_EQ(TargetPalette[0], 1);
    EXPECT_EQ(TargetPalette[1], 2);
    EXPECT_EQ(TargetPalette[2], 3);

    RotatePaletteGBR(0);
    EXPECT_EQ(TargetPalette[0], 2);
    EXPECT_EQ(TargetPalette[1], 3);
    EXPECT_EQ(TargetPalette[2], 1);
    FadeActive = false;
}

TEST(PaletteShaping, QuarterSine)
{
    const uint8_t in[] = {0, 1, 16, 32, 48, 59, 63};
    // These match 63 * sin(pi/2 * v / 64) rounded to nearest: 32 gives 44.55, so 45, and 48 gives
    // 58.2, so 58.
    const uint8_t out[] = {0, 2, 24, 45, 58, 63, 63};
    for (int i = 0; i < 7; i++)
        TargetPalette[i] = in[i];
    ShapePaletteSine();
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(TargetPalette[i], out[i]) << "component " << (int)in[i];
}
