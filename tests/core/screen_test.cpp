/*
 * Checks how palette indices or true-colour pixels become the 640x480 output frame. SetUp installs
 * a default offline run, turns true colour off and gives entry i the grey 0x010101 * i, so every
 * index has its own output value. Tests choose a mode, write pixels and compose; 320x200 drawing
 * in a separate buffer needs ShowFrame first to reach the page.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/screen.h"
#include "platform/offline/offline.h"

// Composition runs through the offline presenter with no sinks: OutputFrame is the result.
class Compose : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetOfflineRun(OfflineRun());
        TrueColourActive = false;
        for (int i = 0; i < 256; i++)
            DisplayPalette[i] = 0x010101u * i;
    }
    static uint32_t At(int x, int y) { return OutputFrame[y * 640 + x]; }
};

TEST_F(Compose, Screen320x200DoublesThePageBetweenBlackBands)
{
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    // The stale fill proves that the bands are written black, not just left alone.
    memset(OutputFrame, 0x77, sizeof OutputFrame);
    // Indices run from 1 to 251, so no page pixel is black, and each row starts 69 further on in
    // the cycle, which exposes a slipped row.
    for (int i = 0; i < 64000; i++)
        DisplayPage[i] = (uint8_t)(i % 251 + 1);
    ComposeOutputFrame();
    for (int y : {0, 39, 440, 479})
        EXPECT_EQ(At(320, y), 0u) << "line " << y;
    for (int y : {0, 99, 199})
        for (int x : {0, 160, 319}) {
            uint32_t c = DisplayPalette[DisplayPage[y * 320 + x]];
            EXPECT_EQ(At(2 * x, 40 + 2 * y), c);
            EXPECT_EQ(At(2 * x + 1, 40 + 2 * y), c);
            EXPECT_EQ(At(2 * x, 41 + 2 * y), c);
            EXPECT_EQ(At(2 * x + 1, 41 + 2 * y), c);
        }
}

TEST_F(Compose, Screen640x480FillsTheWholeFrameFromAClearedWorkScreen)
{
    // A marker that shows whether the mode change or ShowFrame writes to the page.
    memset(DisplayPage, 9, sizeof DisplayPage);
    SetScreenMode(DrawIntoBuffer, Screen640x480);
    ASSERT_NE(WorkScreen, DisplayPage);
    for (int i = 0; i < 640 * 480; i++)
        EXPECT_EQ(WorkScreen[i], 0) << i;
    WorkScreen[0] = 5;
    WorkScreen[640 * 480 - 1] = 200;
    ShowFrame();  // nothing to copy in this mode
    EXPECT_EQ(DisplayPage[0], 9);
    ComposeOutputFrame();
    EXPECT_EQ(At(0, 0), DisplayPalette[5]);
    EXPECT_EQ(At(639, 479), DisplayPalette[200]);
    EXPECT_EQ(At(1, 0), 0u);
}

TEST_F(Compose, DrawingIntoThePageNeedsNoCopy)
{
    SetScreenMode(DrawIntoPage, Screen320x200);
    EXPECT_EQ(WorkScreen, DisplayPage);
    WorkScreen[5] = 42;
    ComposeOutputFrame();
    EXPECT_EQ(At(10, 40), DisplayPalette[42]);
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    WorkScreen[5] = 43;
    ShowFrame();
    EXPECT_EQ(DisplayPage[5], 43);
}

TEST_F(Compose, TrueColourPathKeepsTheBandsAndIgnoresPalettes)
{
    // Even in the 640x480 mode the true-colour picture is a 640x400 band.
    SetScreenMode(DrawIntoBuffer, Screen640x480);
    ASSERT_TRUE(OpenTrueColourScreen(320, 200));
    EXPECT_EQ(TrueColourDepth, 32);
    TrueColourScreen[0] = 0x3FFFFFFF;
    TrueColourScreen[1] = 0x00000003;
    // Channels are 10 bits wide and output keeps the top 8. The last term sets the lowest bit of
    // each channel, which must vanish, as must the 3 in pixel 1.
    TrueColourScreen[320 * 199 + 319] = (0x12u << 22) | (0x34u << 12) | (0x56u << 2) | 0x00100401;
    FlushTrueColourScreen(TrueColourScreen, 0, TrueColourHeight);
    // Index 7 would show as 0x070707 if composition still read the work screen.
    memset(WorkScreen, 7, 640 * 480);
    ComposeOutputFrame();
    EXPECT_EQ(At(0, 40), 0x00FFFFFFu);
    EXPECT_EQ(At(1, 41), 0x00FFFFFFu);
    EXPECT_EQ(At(2, 40), 0u);
    EXPECT_EQ(At(639, 439), 0x00123456u);
    EXPECT_EQ(At(0, 39), 0u);
    EXPECT_EQ(At(0, 440), 0u);
    CloseTrueColourScreen();
    EXPECT_EQ(TrueColourDepth, 0);
    EXPECT_TRUE(TrueColourActive);  // the frame stays on
    TrueColourActive = false;
}
