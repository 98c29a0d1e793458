/*
 * Draws a 256x200 view in which each frame is sampled, turned and scaled, from the frame before it
 * and averaged with the one before that. StartFeedback loads the picture and copies it into both
 * working buffers; FeedbackFrame then advances the clock, derives the sampling steps, renders row
 * by row and swaps the buffers. StopFeedback must come last, since the frame callback uses the
 * blocks it frees.
 */
#include "scenes/feedback.h"

#include <cstdlib>
#include <cstring>

#include "core/demo.h"
#include "core/fader.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/timeline.h"
#include "resources/image.h"

uint8_t *FeedbackSource;
// Read only while starting, to seed the other two buffers.
static uint8_t *FeedbackPicture;
static uint8_t *FeedbackTarget;
static int32_t FeedbackClock;  // minus the ticks since the scene started; never reset
static uint32_t FeedbackLastTick;
// The three pictures are 256x256 blocks of the scene's own, and there while it runs.
KEEP_POINTER_CHECKED(FeedbackSource, [] {
    // FeedbackFrame never touches the loaded picture, so only the two buffers it swaps are checked
    // for room while it runs.
    return RestoredBlock(FeedbackSource, 65536) && RestoredBlock(FeedbackPicture, 65536) &&
           RestoredBlock(FeedbackTarget, 65536) &&
           (RestoredCallback(FrameCallback) != FeedbackFrame ||
            (RestoredRoom(FeedbackSource) >= 0 && RestoredRoom(FeedbackTarget) >= 0));
});
KEEP_POINTER(FeedbackPicture);
KEEP_POINTER(FeedbackTarget);
KEEP_STATE(FeedbackClock);
KEEP_STATE(FeedbackLastTick);
KEEP_FUNCTION_EVERY(FeedbackFrame, 210);  // cheap frames, large keyframes

// Cosine of the low 16 bits of v, 65536 units per turn, 2.30 fixed point.
static int32_t Cosine(uint32_t v)
{
    return SineTable[(v & 0xFFFF) >> 4];
}

void RenderFeedbackRow(uint8_t *target, int32_t count, uint32_t u, uint32_t v, uint32_t du,
                       uint32_t dv)
{
    const uint8_t *source = FeedbackSource;
    // The top bytes of v and u are the texel's row and column, so sampling wraps at 256.
    for (int32_t i = 0; i < count; i += 4) {
        // Four pixels are written per pass, so a count of 6 would write 8.
        uint32_t u1 = u + du, v1 = v + dv;
        uint32_t u2 = u1 + du, v2 = v1 + dv;
        uint32_t u3 = u2 + du, v3 = v2 + dv;
        // Palette indices are averaged, not colours: 201 and 100 give 150.
        target[0] = (uint8_t)((source[(v >> 24) << 8 | u >> 24] + target[0]) >> 1);
        target[1] = (uint8_t)((source[(v1 >> 24) << 8 | u1 >> 24] + target[1]) >> 1);
        target[2] = (uint8_t)((source[(v2 >> 24) << 8 | u2 >> 24] + target[2]) >> 1);
        target[3] = (uint8_t)((source[(v3 >> 24) << 8 | u3 >> 24] + target[3]) >> 1);
        u = u3 + du;
        v = v3 + dv;
        target += 4;
    }
}

static uint8_t *AllocFeedback(int32_t length)
{
    uint8_t *p = AllocNoise(length);
    if (!p)
        FatalError("Feedback: not enough memory for a buffer of %d bytes\n", (int)length);
    return p;
}

bool StartFeedback(uint32_t tick)
{
    FeedbackPicture = AllocFeedback(65536);
    FeedbackSource = AllocFeedback(65536);
    FeedbackTarget = AllocFeedback(65536);
    SetScreenMode(DrawIntoPage, Screen320x200);
    memset(WorkScreen, 0, 64000);
    LoadImage("GFX\\feedback.gif", FeedbackPicture, 65536, TargetPalette, nullptr, nullptr, 0);
    FadeActive = true;
    FadeSpeed = 2;
    memcpy(FeedbackSource, FeedbackPicture, 65536);
    memcpy(FeedbackTarget, FeedbackPicture, 65536);
    FeedbackLastTick = tick;
    FrameCallback = FeedbackFrame;
    return true;
}

bool FeedbackFrame(uint32_t tick)
{
    // Counts down by the elapsed ticks: from 100 to 103 adds -3. Unsigned arithmetic keeps
    // wraparound defined.
    FeedbackClock = (int32_t)((uint32_t)FeedbackClock + (FeedbackLastTick - tick));
    FeedbackLastTick = tick;
    const uint32_t t = (uint32_t)FeedbackClock;

    // Zoom between 1.125 and 1.375 texels per pixel; (d, f) is the step along a row.
    int32_t zoom = FixMul30(2097152, Cosine(80 * t + 16384)) + 20971520;
    // The two angles swing up to 8024 units at different rates, so d and f are not a pure
    // rotation.
    int32_t d = FixMul30(zoom, Cosine((uint32_t)FixMul30(8024, Cosine(40 * t + 16384)) + 32768));
    int32_t f = FixMul30(zoom, Cosine((uint32_t)FixMul30(8024, Cosine(60 * t + 16384)) - 16384));
    const uint32_t ud = (uint32_t)d, uf = (uint32_t)f;
    // In 8.24 terms the sway is 127 texels in u and 31 in v. Negative steps wrap modulo 2^32,
    // which matches the 256-texel wrap.
    uint32_t u = (uint32_t)FixMul30(2130706432, Cosine(127 * t)) + 128 * (ud - uf) + 16777215u;
    uint32_t v = (uint32_t)FixMul30(520093696, Cosine(127 * t + 16384)) + 2147483647u -
                 128 * (ud + uf);

    // Only rows 0..199 are redrawn; rows 200..255 keep the original picture and can still be
    // sampled.
    for (int l = 0; l < 200; l++) {
        uint8_t *row = FeedbackTarget + 256 * l;
        RenderFeedbackRow(row, 256, u, v, ud, uf);
        memcpy(WorkScreen + l * ScreenWidth + 32, row, 256);
        // The step down is (-f, d), the row step turned a quarter, so the sampling grid stays
        // square.
        u -= uf;
        v += ud;
    }
    ShowFrame();
    // The new frame becomes the source, and the older one is the target the next frame blends
    // into.
    uint8_t *swap = FeedbackSource;
    FeedbackSource = FeedbackTarget;
    FeedbackTarget = swap;
    return true;
}

bool StopFeedback(uint32_t)
{
    EngineFree(FeedbackPicture);
    FeedbackPicture = nullptr;
    EngineFree(FeedbackSource);
    FeedbackSource = nullptr;
    EngineFree(FeedbackTarget);
    FeedbackTarget = nullptr;
    FrameCallback = nullptr;
    return true;
}
