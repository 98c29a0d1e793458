#include "scenes/ripple.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/exit.h"
#include "core/fader.h"
#include "core/maths.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/timeline.h"
#include "resources/image.h"
#include "scenes/shake.h"

static uint8_t *PolarMap;       // 200 x 256 x (angle, distance)
static int32_t *OffsetTable;    // 128 radii x 256 angles, packed displacements
static uint8_t *RippleTexture;  // 256x256 picture
static int32_t RippleRadial[256], RippleTwist[256];
static uint32_t RippleStartTick;
// The tables and the picture are blocks of the scene's own, there while it runs. What they
// hold indexes only within them (the offsets are masked to the picture).
KEEP_POINTER_CHECKED(PolarMap, [] {
    return RestoredSceneBuffers(RippleFrame,
                                {{&PolarMap, 102400}, {&OffsetTable, 131072}, {&RippleTexture, 65536}});
});
KEEP_POINTER(OffsetTable);
KEEP_POINTER(RippleTexture);
KEEP_STATE(RippleStartTick);
LEAVE_STATE(RippleRadial, "built afresh by every frame before it is read");
LEAVE_STATE(RippleTwist, "built afresh by every frame before it is read");
KEEP_FUNCTION_EVERY(RippleFrame, 210);  // cheap frames, large keyframes
REDRAWN_BY(DisplayPage, RippleFrame);  // shaken or copied whole from the work screen

void BuildPolarTables(uint8_t *polarMap, int32_t *offsetTable)
{
    // 3*pi/2 and 128/pi as floats: their product sits just below 192, so the angle byte
    // of +x and of the centre is 191, not 192.
    const double turn = 4.712389f, scale = 40.743664f;
    uint8_t *p = polarMap;
    for (int y = -100; y < 100; y++) {
        for (int x = -128; x < 128; x++) {
            double angle = (turn - MathAtan2((double)y, (double)x)) * scale;
            *p++ = (uint8_t)(int32_t)angle;
            *p++ = (uint8_t)(int32_t)sqrt((double)(x * x + y * y));
        }
    }
    if (!offsetTable)
        return;
    const double step = 0.024543693f;  // 2*pi/256
    int32_t *o = offsetTable;
    for (int j = -63; j <= 64; j++) {
        for (int k = 0; k < 256; k++) {
            double theta = k * step;
            *o++ = 256 * (int32_t)(j * MathCos(theta)) + (int32_t)(j * MathSin(theta));
        }
    }
}

void BuildRippleTables(uint32_t t, int32_t *radial, int32_t *twist)
{
    const double pi = 3.1415927f;
    const double wave = 0.049087387f;  // 2*pi/128
    double a1 = 31.75 * (1.0 - MathCos(t * pi * 0.0018050541516245488));
    float a2 = (float)(31.75 * (1.0 - MathCos(t * pi * 0.0011441647597254005)));
    for (uint32_t i = 0; i < 256; i++) {
        int32_t d = (int32_t)(i - t);
        radial[i] = (64 - (int32_t)(-0.5 * a2 * (1.0 + MathSin(d * wave)))) * 256;
        twist[i] = (64 - (int32_t)(-0.5 * a1 * MathSin(d * pi * 0.022727272727272728))) * 256;
    }
}

void RenderRipple(uint8_t *destination, const uint8_t *picture, const uint8_t *polarMap,
                  const int32_t *offsetTable, const int32_t *radial, const int32_t *twist)
{
    // n is the undisturbed picture index (row * 256 + column); displacements add to it and
    // the sum wraps inside the 64 KB picture.
    uint32_t n = 0;
    const uint8_t *polar = polarMap;
    for (int row = 0; row < 200; row++) {
        for (int c = 0; c < 256; c++) {
            uint32_t a = polar[0], r = polar[1];
            polar += 2;
            uint32_t p = (uint32_t)offsetTable[((a + 64) & 255) + twist[r]] +
                         (uint32_t)offsetTable[a + radial[r]] + n;
            destination[c] = picture[p & 0xFFFF];
            n++;
        }
        destination += 320;
    }
}

static uint8_t *AllocRipple(int32_t length)
{
    uint8_t *p = AllocNoise(length);
    if (!p)
        FatalError("Ripple: not enough memory for a buffer of %d bytes\n", (int)length);
    return p;
}

bool StartRipple(uint32_t tick)
{
    PolarMap = AllocRipple(102400);
    OffsetTable = (int32_t *)AllocRipple(131072);
    BuildPolarTables(PolarMap, OffsetTable);
    memset(WorkScreen, 0, 64000);
    RippleTexture = AllocRipple(65536);
    memset(RippleTexture, 0, 65536);
    LoadImage("GFX\\ripp2.gif", RippleTexture, 65536, TargetPalette, nullptr, nullptr, 0);
    ShapePaletteSine();
    BuildDisplayPalette(TargetPalette);
    RippleStartTick = tick;
    FrameCallback = RippleFrame;
    return true;
}

bool RippleFrame(uint32_t tick)
{
    BuildRippleTables(tick - RippleStartTick, RippleRadial, RippleTwist);
    RenderRipple(WorkScreen + 32, RippleTexture, PolarMap, OffsetTable, RippleRadial,
                 RippleTwist);
    ApplyShake();
    return true;
}

bool StopRipple(uint32_t)
{
    EngineFree(RippleTexture);
    RippleTexture = nullptr;
    EngineFree(OffsetTable);
    OffsetTable = nullptr;
    EngineFree(PolarMap);
    PolarMap = nullptr;
    FrameCallback = nullptr;
    return true;
}
