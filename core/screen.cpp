/*
 * Turns what the scenes draw into the 640x480 OutputFrame. In the 320x200 mode ShowFrame brings
 * the work screen to DisplayPage, and Compose doubles that page through DisplayPalette; in the
 * 640x480 mode Compose reads WorkScreen directly. Once a true-colour flush has set
 * TrueColourActive, TrueColourFrame takes precedence over both. The screens' variables are
 * registered for snapshots, with checks that refuse one whose sizes and buffers disagree.
 */
#include "core/screen.h"

#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/exit.h"
#include "core/numeric.h"
#include "core/state.h"
#include "core/presenter.h"

Palette TargetPalette;
Palette CurrentPalette;
uint32_t DisplayPalette[256];

int32_t ScreenMode = NoScreenMode;
int32_t ScreenWidth, ScreenHeight, ScreenSize;
uint8_t *WorkScreen;
uint8_t DisplayPage[64000];
uint32_t OutputFrame[640 * 480];

uint32_t *TrueColourScreen;
int32_t TrueColourWidth, TrueColourHeight, TrueColourDepth;
uint32_t TrueColourFrame[320 * 200];
bool TrueColourActive;

static uint8_t *WorkBuffer;  // the WorkScreen when it is not the DisplayPage

// The screens as SetScreenMode left them, or none before the first: Compose reads the work
// screen by its mode's size, and the scenes write 64000 bytes to it whatever the mode.
static bool ScreenFits()
{
    const int32_t mode = RestoredValue(ScreenMode), w = RestoredValue(ScreenWidth),
                  h = RestoredValue(ScreenHeight);
    if (mode == NoScreenMode && w == 0 && h == 0 && RestoredValue(ScreenSize) == 0)
        return RestoredRoom(WorkScreen) < 0 && RestoredRoom(WorkBuffer) < 0;
    if (!((mode == Screen320x200 && w == 320 && h == 200) ||
          (mode == Screen640x480 && w == 640 && h == 480)) ||
        RestoredValue(ScreenSize) != w * h)
        return false;
    // WorkScreen may point into DisplayPage, whose 64000 bytes suffice for 320x200 but not for the
    // 307200 of 640x480. WorkBuffer may be none, as after DrawIntoPage.
    return RestoredRoom(WorkScreen) >= (w * h > 64000 ? w * h : 64000) &&
           RestoredBlock(WorkBuffer, w * h);
}

// The end sequence's surface is 320x200 once opened (0x0 before), and the flush reads it so.
static bool TrueColourFits()
{
    const int32_t w = RestoredValue(TrueColourWidth), h = RestoredValue(TrueColourHeight);
    if (!((w == 0 && h == 0) || (w == 320 && h == 200)))
        return false;
    // No surface is accepted with either size, because closing it keeps the width and height. An
    // open one needs 320 x 200 x 4 = 256000 bytes.
    return RestoredRoom(TrueColourScreen) < 0 || (w == 320 && RestoredBlock(TrueColourScreen, w * h * 4));
}

KEEP_STATE(TargetPalette);
KEEP_STATE(CurrentPalette);
KEEP_STATE(DisplayPalette);
// Hung on one variable, the check covers the mode, the sizes and both pointers together.
KEEP_STATE_CHECKED(ScreenMode, ScreenFits);
KEEP_STATE(ScreenWidth);
KEEP_STATE(ScreenHeight);
KEEP_STATE(ScreenSize);
KEEP_POINTER(WorkScreen);
KEEP_STATE(DisplayPage);
LEAVE_STATE(OutputFrame, "composed afresh from the screens for every frame shown");
KEEP_POINTER_CHECKED(TrueColourScreen, TrueColourFits);
KEEP_STATE(TrueColourWidth);
KEEP_STATE(TrueColourHeight);
KEEP_STATE(TrueColourDepth);
KEEP_STATE(TrueColourFrame);
KEEP_STATE(TrueColourActive);
KEEP_POINTER(WorkBuffer);

void SetScreenMode(ScreenTarget target, ScreenModeNumber mode)
{
    if (mode == Screen640x480) {
        ScreenWidth = 640;
        ScreenHeight = 480;
    } else {
        ScreenWidth = 320;
        ScreenHeight = 200;
    }
    ScreenSize = ScreenWidth * ScreenHeight;
    ScreenMode = mode;

    // WorkScreen may still point into this buffer; both ways on from here set it anew.
    EngineFree(WorkBuffer);
    WorkBuffer = nullptr;
    if (target == DrawIntoPage) {
        WorkScreen = DisplayPage;
        return;
    }
    WorkBuffer = AllocNoise(ScreenSize);
    if (!WorkBuffer)
        FatalError("Out of memory for a %dx%d work screen.\n", ScreenWidth, ScreenHeight);
    memset(WorkBuffer, 0, (size_t)ScreenSize);
    WorkScreen = WorkBuffer;
}

void ShowFrame()
{
    // The 640x480 screen would not fit the page, and a scene drawing into the page has nothing to
    // copy.
    if (ScreenMode == Screen320x200 && WorkScreen != DisplayPage)
        memcpy(DisplayPage, WorkScreen, sizeof DisplayPage);
}

void BuildDisplayPalette(const uint8_t *palette)
{
    for (int i = 0; i < 256; i++) {
        uint32_t r = palette[3 * i], g = palette[3 * i + 1], b = palette[3 * i + 2];
        // Components up to 63 become at most 252, so the one multiplication carries nothing into
        // the next channel: 63, 32, 0 gives 0xFC8000.
        DisplayPalette[i] = ((r << 16) + (g << 8) + b) * 4;
    }
}

// Each 320-pixel row becomes two 640-pixel output lines of doubled pixels, written
// together so the second line is not read back from the first.
static void DoubleRow(uint32_t *out, const uint32_t *row)
{
    uint32_t *out2 = out + 640;
#ifdef __SSE2__
    for (int x = 0; x < 320; x += 4) {
        __m128i v = _mm_loadu_si128((const __m128i *)(row + x));
        // Pixels A B C D become A A B B in lo and C C D D in hi.
        __m128i lo = _mm_unpacklo_epi32(v, v), hi = _mm_unpackhi_epi32(v, v);
        _mm_storeu_si128((__m128i *)(out + 2 * x), lo);
        _mm_storeu_si128((__m128i *)(out + 2 * x + 4), hi);
        _mm_storeu_si128((__m128i *)(out2 + 2 * x), lo);
        _mm_storeu_si128((__m128i *)(out2 + 2 * x + 4), hi);
    }
#else
    for (int x = 0; x < 320; x++)
        out[2 * x] = out[2 * x + 1] = out2[2 * x] = out2[2 * x + 1] = row[x];
#endif
}

static void DoubleIndexedRow(uint32_t *out, const uint8_t *row)
{
    uint32_t colours[320];
    for (int x = 0; x < 320; x++)
        colours[x] = DisplayPalette[row[x]];
    DoubleRow(out, colours);
}

// Seeking offline runs every pass but composes nothing; the presenter still sees each pass.
static void Compose()
{
    bool small = ScreenWidth == 320 && ScreenHeight == 200;
    memset(OutputFrame, 0, 640 * 40 * sizeof(uint32_t));
    memset(OutputFrame + 640 * 440, 0, 640 * 40 * sizeof(uint32_t));
    if (TrueColourActive) {
        for (int y = 0; y < 200; y++)
            DoubleRow(OutputFrame + 640 * (40 + 2 * y), TrueColourFrame + 320 * y);
    } else if (small) {
        // Reads the page, not WorkScreen, so a scene with its own buffer is seen only after
        // ShowFrame.
        for (int y = 0; y < 200; y++)
            DoubleIndexedRow(OutputFrame + 640 * (40 + 2 * y), DisplayPage + 320 * y);
    } else if (WorkScreen) {
        const uint8_t *src = WorkScreen;
        for (int i = 0; i < 640 * 480; i++)
            OutputFrame[i] = DisplayPalette[src[i]];
    }
}

bool ComposeOutputFrame()
{
    if (!DisplayWantsFrame())
        return false;
    Compose();
    return true;
}

bool OpenTrueColourScreen(int32_t width, int32_t height)
{
    CloseTrueColourScreen();
    TrueColourWidth = width;
    TrueColourHeight = height;
    // Computed in 64 bits so that a large size is refused below instead of wrapping; the allocator
    // takes an int32_t.
    int64_t bytes = (int64_t)width * height * 4;
    TrueColourDepth = 32;
    if (bytes <= 0 || bytes > INT32_MAX)
        return false;
    TrueColourScreen = (uint32_t *)AllocNoise((int32_t)bytes);
    if (!TrueColourScreen)
        return false;
    memset(TrueColourScreen, 0, (size_t)bytes);
    // Flushing the cleared surface blacks TrueColourFrame and makes Compose show it before
    // anything is drawn.
    FlushTrueColourScreen(TrueColourScreen, 0, height);
    return true;
}

void CloseTrueColourScreen()
{
    EngineFree(TrueColourScreen);
    TrueColourScreen = nullptr;
    TrueColourDepth = 0;
}

// The two bounds give only the number of rows: reading starts at source itself and writing at the
// top of the frame.
void FlushTrueColourScreen(const uint32_t *source, int32_t first, int32_t end)
{
    if (first >= end)
        return;
    // Set even when no surface is open, and closing the surface does not clear it, so Compose goes
    // on showing the last flushed frame.
    TrueColourActive = true;
    if (TrueColourDepth != 32)
        return;
    // The frame holds 200 rows; a longer flush stops there rather than run past it.
    int32_t rows = end - first;
    if (rows > 200)
        rows = 200;
    uint32_t *dst = TrueColourFrame;
    for (int32_t y = 0; y < rows; y++, source += 320, dst += 320)
        for (int x = 0; x < 320; x++) {
            uint32_t p = source[x];
            // Keeps the upper 8 of each channel's 10 bits: 1023 becomes 255 and 512 becomes 128.
            dst[x] = (((p >> 22) & 0xFF) << 16) | (((p >> 12) & 0xFF) << 8) | ((p >> 2) & 0xFF);
        }
}
