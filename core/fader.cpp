#include "core/fader.h"

#include <cmath>
#include <cstring>

#include "core/demo.h"
#include "core/maths.h"
#include "core/screen.h"
#include "core/state.h"

bool FadeActive;
int32_t FadeSpeed = 1;
uint32_t FadeClock;
KEEP_STATE(FadeActive);
// Steps a tick (the script asks for 1 to 4): the palettes' components run 0..63, so after 63
// steps every one has reached its target and more would only count a loop.
KEEP_STATE_IN(FadeSpeed, 0, 63);
// The fader catches up from its clock to the tick: a minute at most.
KEEP_STATE_CHECKED(FadeClock, [] {
    const uint32_t clock = RestoredValue(FadeClock), tick = RestoredValue(Tick);
    return clock >= tick || tick - clock <= 70 * 60;
});

void FadeStep()
{
    for (int i = 0; i < 768; i++) {
        uint8_t c = CurrentPalette[i], t = TargetPalette[i];
        if (c < t)
            CurrentPalette[i] = c + 1;
        else if (c > t)
            CurrentPalette[i] = c - 1;
    }
}

void RunFader(uint32_t tick)
{
    if (!FadeActive) {
        FadeClock = tick;
        return;
    }
    if (tick <= FadeClock)
        return;
    do {
        for (int32_t i = 0; i < FadeSpeed; i++)
            FadeStep();
        FadeClock++;
    } while (FadeClock < tick);
    BuildDisplayPalette(CurrentPalette);
    if (memcmp(CurrentPalette, TargetPalette, 768) == 0)
        FadeActive = false;
}

bool FlashWhite(uint32_t)
{
    memset(CurrentPalette, 63, 768);
    FadeSpeed = 1;
    FadeActive = true;
    return true;
}

bool FadeOutToBlack(uint32_t)
{
    memcpy(CurrentPalette, TargetPalette, 768);
    memset(TargetPalette, 0, 768);
    FadeSpeed = 1;
    FadeActive = true;
    return true;
}

bool FlashInverse(uint32_t)
{
    for (int i = 0; i < 768; i++)
        CurrentPalette[i] = (uint8_t)(63 - TargetPalette[i]);
    FadeSpeed = 1;
    FadeActive = true;
    return true;
}

// New (red, green, blue) taken from the old channels named by the three indices; the
// CurrentPalette is scratch space because the inverse flash overwrites it next.
static void RotatePalette(int fromRed, int fromGreen, int fromBlue)
{
    for (int i = 0; i < 256; i++) {
        const uint8_t *old = TargetPalette + 3 * i;
        CurrentPalette[3 * i] = old[fromRed];
        CurrentPalette[3 * i + 1] = old[fromGreen];
        CurrentPalette[3 * i + 2] = old[fromBlue];
    }
    memcpy(TargetPalette, CurrentPalette, 768);
    FlashInverse(0);
    FadeSpeed = 4;
    BuildDisplayPalette(CurrentPalette);
}

bool RotatePaletteBRG(uint32_t)
{
    RotatePalette(2, 0, 1);
    return true;
}

bool RotatePaletteGBR(uint32_t)
{
    RotatePalette(1, 2, 0);
    return true;
}

void ShapePaletteSine()
{
    const double factor = (double)0.0245436925f;
    for (int i = 0; i < 768; i++) {
        double v = MathSin(TargetPalette[i] * factor) * 63.0 + 0.5;
        TargetPalette[i] = (uint8_t)(int32_t)v;
    }
}
