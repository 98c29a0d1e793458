// Sq: a column of 200 slices, one per screen row, each a 16-sided polygon seen edge-on and
// textured with a row of the picture. The bottom slice is driven by a smooth function of
// time and every slice above follows the ones below through damped springs, so twists
// travel up the column.
#include "scenes/sq.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/demo.h"
#include "core/exit.h"
#include "core/fader.h"
#include "core/maths.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/timeline.h"
#include "resources/image.h"

uint8_t *SqTexture;
uint8_t *SqBackground;
SliceVertex (*SliceTable)[SqSliceVertices];
float TwistAngles[SqSliceCount];
int32_t SqDepthRow[320];
uint32_t SqTimeBase;
uint32_t SqLastTime;
// The pictures and the slice table are blocks of the scene's own, there while it runs; its
// next frame relaxes the twist three passes for every tick since the last (a minute at most).
static bool SqFits()
{
    if (!RestoredBlock(SqTexture, 65536) || !RestoredBlock(SqBackground, 64000) ||
        !RestoredBlock(SliceTable, (int64_t)sizeof(SliceVertex) * SqSliceVertices * SqSliceCount))
        return false;
    if (RestoredCallback(FrameCallback) != SqFrame)
        return true;
    const int32_t n = (int32_t)(RestoredValue(Tick) - RestoredValue(SqTimeBase) -
                                RestoredValue(SqLastTime));
    if (RestoredRoom(SqTexture) < 0 || RestoredRoom(SqBackground) < 0 ||
        RestoredRoom(SliceTable) < 0 || n > 70 * 60)
        return false;
    // A span reads the texture's row up to a turn of u past 65535, and steps a depth made from
    // the radius, which BuildSlices keeps below 200: far within 2^20, where no step overflows.
    return RestoredEach<SliceVertex>(SliceTable, [](const SliceVertex &v) {
        return v.u <= 65535 && v.radius >= -(1 << 20) && v.radius <= (1 << 20);
    });
}

KEEP_POINTER_CHECKED(SqTexture, SqFits);
KEEP_POINTER(SqBackground);
KEEP_POINTER(SliceTable);
// Each slice turns by a whole number of angle units: within the driving slice's swing of
// +-77,700, and a number an int holds.
KEEP_STATE_IN(TwistAngles, -131072, 131072);
KEEP_STATE(SqDepthRow);
KEEP_STATE(SqTimeBase);
KEEP_STATE(SqLastTime);
KEEP_FUNCTION_EVERY(SqFrame, 210);  // cheap frames, large keyframes
REDRAWN_BY(DisplayPage, SqFrame);  // copied whole from the scene's own work screen

static const int32_t SqCentreX = 320 / 2;
static const int32_t SqDepthOffset = 400;

// cos and -sin of a 16-bit angle from the shared 2.30 table.
static inline int32_t CosAngle(uint32_t a)
{
    return SineTable[(a & 0xFFFF) >> 4];
}
static inline int32_t NegSinAngle(uint32_t a)
{
    return SineTable[((a + 0x4000) & 0xFFFF) >> 4];
}

void BuildSlices()
{
    for (int32_t r = 0; r < SqSliceCount; r++) {
        // A gentle ripple down the column on top of a bulge that is widest at row 100.
        const uint32_t q = ((uint32_t)r * 196608u) / 200u;
        const int32_t w = FixMul30(NegSinAngle(q), 10);
        const int32_t p = (r - 100) * (r - 100) * 120 / 10000;
        const int32_t c = w + 150 - p;
        const int32_t f = (int32_t)(c * 0.6666666666666666);
        const double a = 5.0 * MathSin(r * 0.1350884841005);
        const double b = 10.0 * MathCos(r * 0.1602212253285);
        for (int32_t k = 0; k < SqSliceVertices; k++) {
            // The fixed irregular profile: two k terms, then the per-row wobble.
            const double profile = 12.0 * MathSin(k * 1.9242255002687503) +
                                   15.0 * MathCos(k * 1.84568568393125) + b + a;
            SliceVertex &v = SliceTable[r][k];
            v.radius = (int32_t)(f * (1.0 + profile * 0.016666666666666666));
            v.u = (uint32_t)k * 4096u;
            v.angle = (uint32_t)k * 4096u;
        }
    }
}

void DrawTexturedSpan(uint8_t *row, const uint8_t *texels, int32_t x0, int32_t x1, uint32_t u0,
                      uint32_t u1, int32_t z0, int32_t z1)
{
    if (x0 >= 320 || x1 < 0)
        return;
    // Clamping keeps the start values: the whole face is squeezed into the visible part.
    if (x0 < 0)
        x0 = 0;
    if (x1 > 319)
        x1 = 319;
    if (x0 >= x1)
        return;  // also every face turned away, which runs right to left
    if (u1 < u0)
        u1 += 65536;  // the face that closes the polygon runs on to texel 255
    const int32_t len = x1 - x0;
    const uint32_t du = (u1 - u0) / (uint32_t)len;
    const int32_t dz = (z1 - z0) * 256 / len;
    int32_t z = z0 * 256;
    uint32_t u = u0;
    // The pixel at x1 is left to the next face.
    for (int32_t x = x0; x < x1; x++) {
        if (z > SqDepthRow[x]) {
            SqDepthRow[x] = z;
            row[x] = texels[u >> 8];
        }
        z += dz;
        u += du;
    }
}

void DrawSlice(const SliceVertex *slice, uint8_t *row, int32_t rot, const uint8_t *texels)
{
    int32_t xs[SqSliceVertices], zs[SqSliceVertices];
    for (int32_t k = 0; k < SqSliceVertices; k++) {
        const uint32_t a = slice[k].angle + (uint32_t)rot;
        xs[k] = FixMul30(slice[k].radius, CosAngle(a)) + SqCentreX;
        const int32_t z = FixMul30(slice[k].radius, NegSinAngle(a)) + SqDepthOffset;
        zs[k] = z < 10 ? 10 : z;
    }
    for (int32_t k = 0; k < SqSliceVertices; k++) {
        const int32_t next = (k + 1) & (SqSliceVertices - 1);
        DrawTexturedSpan(row, texels, xs[k], xs[next], slice[k].u, slice[next].u, zs[k],
                         zs[next]);
    }
}

// One spring pass: each slice moves towards the four below it, top to bottom, each step
// formed in extended precision and stored as a float. Slice 199 drives and never moves.
static void RelaxTwist()
{
    const float pull[4] = {0.2f, 0.1f, (float)(1.0 / 15.0), 0.05f};
    for (int32_t i = 0; i < SqSliceCount - 1; i++) {
        float v = TwistAngles[i];
        for (int32_t j = 0; j < 4 && i + 1 + j < SqSliceCount; j++)
            v = (float)((long double)v - ((long double)v - TwistAngles[i + 1 + j]) * pull[j]);
        TwistAngles[i] = v;
    }
}

bool SqFrame(uint32_t tick)
{
    memcpy(WorkScreen, SqBackground, 64000);
    const uint32_t t = tick - SqTimeBase;
    const int32_t n = (int32_t)(t - SqLastTime);
    SqLastTime = t;
    if (n <= 0)
        return true;  // no time has passed: nothing is presented

    // Drawn with the angles of the previous frame.
    for (int32_t i = 0; i < SqSliceCount; i++) {
        const int32_t rot = (int32_t)TwistAngles[i];
        memset(SqDepthRow, 0x80, sizeof SqDepthRow);
        DrawSlice(SliceTable[i], WorkScreen + i * 320, rot, SqTexture + i * 256);
    }
    for (int32_t pass = 0; pass < n * 3; pass++)
        RelaxTwist();
    TwistAngles[SqSliceCount - 1] = (float)(25424.0 * MathCos(t * 0.0059839860066666665) +
                                            73424.0 * MathSin(t * 0.007570102779518073));
    ShowFrame();
    return true;
}

static uint8_t *AllocSqPicture(int32_t length)
{
    uint8_t *buffer = AllocNoise(length);
    if (!buffer)
        FatalError("Sq: not enough memory for a buffer of %d bytes\n", (int)length);
    return buffer;
}

static void FreeSqBuffers()
{
    EngineFree(SliceTable);
    EngineFree(SqBackground);
    EngineFree(SqTexture);
    SliceTable = nullptr;
    SqBackground = nullptr;
    SqTexture = nullptr;
}

bool StartSq(uint32_t tick)
{
    SqTimeBase = tick;
    SqLastTime = 0;

    FreeSqBuffers();
    // The slice table is plain memory; the two pictures start as noise, which is what
    // shows if they fail to load.
    SliceTable = (SliceVertex(*)[SqSliceVertices])EngineAlloc(sizeof(SliceVertex) * SqSliceVertices *
                                                          SqSliceCount);
    if (!SliceTable)
        FatalError("Sq: not enough memory for the slice table\n");
    SqBackground = AllocSqPicture(64000);
    SqTexture = AllocSqPicture(65536);

    uint8_t backgroundPalette[768] = {};
    LoadImage("GFX\\sq.gif", SqTexture, 65536, TargetPalette, nullptr, nullptr, 0);
    LoadImage("GFX\\sqtback.gif", SqBackground, 64000, backgroundPalette, nullptr, nullptr, 0);
    // Background colour c is shown through entry c + 128; the texture keeps 0..127.
    for (int32_t i = 0; i < 64000; i++)
        SqBackground[i] = (uint8_t)(SqBackground[i] + 128);
    memcpy(TargetPalette + 384, backgroundPalette, 384);
    ShapePaletteSine();
    BuildDisplayPalette(TargetPalette);

    for (float &angle : TwistAngles)
        angle = 0.0f;
    BuildSlices();
    FrameCallback = SqFrame;
    return true;
}

bool KickSq(uint32_t)
{
    // The scene time jumps ahead while the next frame's relaxation count stays the same.
    SqTimeBase -= 50;
    SqLastTime += 50;
    return true;
}

bool StopSq(uint32_t)
{
    FreeSqBuffers();
    FrameCallback = nullptr;
    return true;
}
