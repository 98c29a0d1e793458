#include "scenes/circler.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/exit.h"
#include "core/maths.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/timeline.h"
#include "resources/image.h"
#include "scenes/ripple.h"

uint32_t CirclerStage;

static uint8_t *PolarMap;        // angle and distance of every view pixel
static uint8_t *CirclerLuts;     // 256 picture rows by distance, then 256 columns by angle
static uint8_t *CirclerTexture;  // the 256x256 picture
KEEP_STATE(CirclerStage);
// The tables and the picture are blocks of the scene's own, there while it runs.
KEEP_POINTER_CHECKED(PolarMap, [] {
    return RestoredSceneBuffers(CirclerFrame,
                                {{&PolarMap, 102400}, {&CirclerLuts, 512}, {&CirclerTexture, 65536}});
});
KEEP_POINTER(CirclerLuts);
KEEP_POINTER(CirclerTexture);
KEEP_FUNCTION_EVERY(CirclerFrame, 210);  // cheap frames, large keyframes

static uint8_t *AllocCircler(int32_t length)
{
    uint8_t *p = AllocNoise(length);
    if (!p)
        FatalError("Circler: not enough memory for a buffer of %d bytes\n", (int)length);
    return p;
}

bool StartCircler(uint32_t)
{
    SetScreenMode(DrawIntoPage, Screen320x200);
    PolarMap = AllocCircler(102400);
    CirclerLuts = AllocCircler(512);
    BuildPolarTables(PolarMap, nullptr);
    memset(WorkScreen, 0, 64000);
    CirclerTexture = AllocCircler(65536);
    memset(CirclerTexture, 0, 65536);
    LoadImage("GFX\\circler.gif", CirclerTexture, 65536, TargetPalette, nullptr, nullptr, 0);
    // The fader is left alone: when idle, the picture's colours show at once.
    BuildDisplayPalette(TargetPalette);
    FrameCallback = CirclerFrame;
    return true;
}

// A computed table value keeps its low 8 bits, so rows and columns wrap round the picture.
static uint8_t Wrap(double v)
{
    return (uint8_t)(uint32_t)(int32_t)v;
}

// 256 Q / (i + Q): the tunnel's picture row for distance i.
static uint8_t TunnelRow(int i, double q)
{
    double d = i + q;
    if (d == 0)  // i = 0 with Q = 0 only
        return 0;
    return Wrap(256 * q / d);
}

void BuildCirclerTables(uint32_t stage, uint32_t t, uint8_t *rowLut, uint8_t *columnLut)
{
    const double ft = t;
    if (stage == 0) {  // rings
        double w = 30 * MathCos(ft * (double)0.03569992f);
        for (int i = 0; i < 256; i++) {
            rowLut[i] = Wrap(10 * MathCos((uint32_t)(i + t) * (double)0.10471976f) + 15 + i);
            columnLut[i] = Wrap(i + w * MathCos(i * (double)0.09817477f));
        }
    } else if (stage == 1) {
        double w = 10 * MathCos(ft * (double)0.03569992f);
        for (int i = 0; i < 256; i++) {
            double q = 20 * MathCos((int32_t)(i - t) * (double)0.044879895f) + 25;
            rowLut[i] = TunnelRow(i, q);
            columnLut[i] = Wrap(i + w * MathCos(i * (double)0.17180586f));
        }
    } else if (stage == 2) {
        // The wobble's strength is taken as an unsigned byte: -5 becomes 251.
        double u = (uint8_t)(int32_t)(20 * MathCos(ft * (double)0.046199892f));
        double v = 50 * MathCos(ft * (double)0.032057069f);
        for (int i = 0; i < 256; i++) {
            double q = 15 * MathCos((uint32_t)(i + t) * (double)0.078539819f) + 25;
            rowLut[i] = TunnelRow(i, q);
            columnLut[i] = Wrap(u * MathCos(i * (double)0.14726216f) + i + v);
        }
    } else {
        double c = MathCos(ft * (double)0.0070124837f);
        double p = 130 * (c * c) * (c * c);
        double z = 30 * MathCos(ft * (double)0.024543693f);
        for (int i = 0; i < 256; i++) {
            double q = 10 * (MathCos((int32_t)(i - t) * (double)0.078539819f) + 1);
            rowLut[i] = TunnelRow(i, q);
            int32_t b = (int32_t)(i + p);
            columnLut[i] = Wrap(b + z * MathCos(b * (double)0.12271847f));
        }
    }
}

void RenderCircler(uint8_t *destination, const uint8_t *picture, const uint8_t *polarMap,
                   const uint8_t *rowLut, const uint8_t *columnLut)
{
    uint8_t *d = destination;
    const uint8_t *polar = polarMap;
    for (int y = 0; y < 200; y++) {
        for (int x = 0; x < 256; x++) {
            d[x] = picture[rowLut[polar[1]] << 8 | columnLut[polar[0]]];
            polar += 2;
        }
        d += 320;
    }
}

bool CirclerFrame(uint32_t tick)
{
    BuildCirclerTables(CirclerStage, tick, CirclerLuts, CirclerLuts + 256);
    RenderCircler(WorkScreen + 32, CirclerTexture, PolarMap, CirclerLuts, CirclerLuts + 256);
    ShowFrame();
    return true;
}

bool NextCirclerStage(uint32_t)
{
    CirclerStage++;
    return true;
}

bool StopCircler(uint32_t)
{
    EngineFree(CirclerTexture);
    CirclerTexture = nullptr;
    EngineFree(PolarMap);
    PolarMap = nullptr;
    EngineFree(CirclerLuts);
    CirclerLuts = nullptr;
    FrameCallback = nullptr;
    return true;
}
