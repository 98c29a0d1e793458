/*
 * Slides screen lines sideways by two summed waves with randomly jolted phases. StartShake arms
 * the shared state; each ApplyShake derives 200 offsets from it for ShakeLine, then fades it.
 * Decay counts calls, not ticks: 46 calls bring 200 pixels below one.
 */
#include "scenes/shake.h"

#include <cstring>

#include "core/numeric.h"
#include "core/screen.h"
#include "core/state.h"

int32_t ShakeAmplitude;
uint16_t ShakePhaseA, ShakePhaseB;
// Only decays from where StartShake sets it; more would overflow the offsets it scales.
KEEP_STATE_IN(ShakeAmplitude, INT32_MIN, 0xC80000);
KEEP_STATE(ShakePhaseA);
KEEP_STATE(ShakePhaseB);

bool StartShake(uint32_t)
{
    ShakeAmplitude = 0xC80000;
    ShakePhaseA = 0;
    ShakePhaseB = 0;
    return true;
}

void ShakeLine(uint8_t *destination, const uint8_t *source, int32_t offset)
{
    // Past a full width the copy lengths below would go negative and become huge as size_t.
    if (offset >= 320 || offset <= -320) {
        memset(destination, 0, 320);
    } else if (offset >= 0) {
        memset(destination, 0, (size_t)offset);
        memcpy(destination + offset, source, (size_t)(320 - offset));
    } else {
        memcpy(destination, source - offset, (size_t)(320 + offset));
        memset(destination + 320 + offset, 0, (size_t)-offset);
    }
}

void ApplyShake()
{
    if (ShakeAmplitude < 65536) {
        memcpy(DisplayPage, WorkScreen, 64000);
        return;
    }
    const int32_t amplitude = ShakeAmplitude;
    const int32_t half = amplitude / 2;
    uint16_t a = ShakePhaseA, b = ShakePhaseB;
    for (int y = 0; y < 200; y++) {
        // A fresh draw per line, so neighbouring lines move independently.
        uint32_t r = NoiseRandom();
        a = (uint16_t)(a + r);
        b = (uint16_t)(b - (r >> 16));
        int i1 = (uint16_t)(a + 9080) >> 4;
        int i2 = (uint16_t)(b + 21840) >> 4;
        // Subtracting half biases the motion left: at amplitude 200 the offset spans -400 to 200
        // pixels, so some lines can go blank.
        int32_t x = FixMul30(amplitude, SineTable[i1]) + FixMul30(half, SineTable[i2]) - half;
        ShakeLine(DisplayPage + y * 320, WorkScreen + y * 320, x >> 16);
        a = (uint16_t)(a - 6080);
    }
    // Advances from the frame's starting phases; the per-line random drift in a and b is dropped.
    ShakePhaseA = (uint16_t)(ShakePhaseA + 768);
    ShakePhaseB = (uint16_t)(ShakePhaseB + 1024);
    ShakeAmplitude = (int32_t)(amplitude * (double)0.89f);
}
