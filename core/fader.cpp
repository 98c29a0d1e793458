#include "core/fader.h"

#include <cmath>
#include <cstring>

#include "core/maths.h"
#include "core/screen.h"
#include "core/state.h"

bool FadeActive;
int32_t FadeSpeed = 1;
uint32_t FadeClock;
KEEP_STATE(FadeActive);
KEEP_STATE(FadeSpeed);
KEEP_STATE(FadeClock);

// Gentle mode: the viewer's choice, not the engine's. The flashes set the CurrentPalette as
// the demo was made, in either mode, so that a keyframe holds the same state whichever mode
// took it; only the palette the fader builds for display is softened, from that state.
static bool Gentle;
LEAVE_STATE(Gentle, "the viewer's setting, applied where the palette is built for display");
// The tick of the latest flash (white or inverse) whose fade is still running, plus one; 0
// when none is. The fade from it is shown softened in gentle mode.
static uint32_t FlashFrom;
static bool FlashWhiteFade;  // the flash was to white, not to the inverse
KEEP_STATE(FlashFrom);
KEEP_STATE(FlashWhiteFade);
// A softened flash goes GentleFirst / GentleParts of the way from the fade's target towards
// the flash on its first tick and a part more each tick up to GentleShare (a quarter): at most
// 2 of 63 steps of a component a tick, well under a tenth of the luminance even at full white.
enum { GentleParts = 32, GentleShare = 8, GentleFirst = 2 };

// The palette of the fade, for display: as it is, or in gentle mode, while a flash fades,
// a small share of its distance from the target.
static void ShowFadePalette(uint32_t tick)
{
    if (!Gentle || FlashFrom == 0) {
        BuildDisplayPalette(CurrentPalette);
        return;
    }
    uint32_t age = tick >= FlashFrom - 1 ? tick - (FlashFrom - 1) : 0;
    int32_t share = age < (uint32_t)(GentleShare - GentleFirst) ? GentleFirst + (int32_t)age : GentleShare;
    Palette shown;
    for (int i = 0; i < 768; i++) {
        int32_t t = TargetPalette[i], d = (int32_t)CurrentPalette[i] - t;
        shown[i] = (uint8_t)(t + d * share / GentleParts);
    }
    BuildDisplayPalette(shown);
}

void SetGentleFlashes(bool gentle)
{
    Gentle = gentle;
    // A flash under way shows at once as the mode has it (a paused picture too).
    if (FadeActive && FlashFrom != 0)
        ShowFadePalette(FadeClock);
}

bool GentleFlashes()
{
    return Gentle;
}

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
        FlashFrom = 0;
        return;
    }
    if (tick <= FadeClock)
        return;
    do {
        for (int32_t i = 0; i < FadeSpeed; i++)
            FadeStep();
        FadeClock++;
    } while (FadeClock < tick);
    // A white flash fades from above its target in every component; a scene that set the
    // palette itself since (a picture fading in from black) has taken the fade over.
    if (FlashFrom != 0 && FlashWhiteFade) {
        for (int i = 0; i < 768 && FlashFrom != 0; i++)
            if (CurrentPalette[i] < TargetPalette[i])
                FlashFrom = 0;
    }
    ShowFadePalette(tick);
    if (memcmp(CurrentPalette, TargetPalette, 768) == 0) {
        FadeActive = false;
        FlashFrom = 0;
    }
}

bool FlashWhite(uint32_t tick)
{
    memset(CurrentPalette, 63, 768);
    FlashFrom = tick + 1;
    FlashWhiteFade = true;
    FadeSpeed = 1;
    FadeActive = true;
    return true;
}

bool FadeOutToBlack(uint32_t)
{
    memcpy(CurrentPalette, TargetPalette, 768);
    memset(TargetPalette, 0, 768);
    FlashFrom = 0;
    FadeSpeed = 1;
    FadeActive = true;
    return true;
}

bool FlashInverse(uint32_t tick)
{
    for (int i = 0; i < 768; i++)
        CurrentPalette[i] = (uint8_t)(63 - TargetPalette[i]);
    FlashFrom = tick + 1;
    FlashWhiteFade = false;
    FadeSpeed = 1;
    FadeActive = true;
    return true;
}

// New (red, green, blue) taken from the old channels named by the three indices; the
// CurrentPalette is scratch space because the inverse flash overwrites it next.
static void RotatePalette(uint32_t tick, int fromRed, int fromGreen, int fromBlue)
{
    for (int i = 0; i < 256; i++) {
        const uint8_t *old = TargetPalette + 3 * i;
        CurrentPalette[3 * i] = old[fromRed];
        CurrentPalette[3 * i + 1] = old[fromGreen];
        CurrentPalette[3 * i + 2] = old[fromBlue];
    }
    memcpy(TargetPalette, CurrentPalette, 768);
    FlashInverse(tick);
    FadeSpeed = 4;
    ShowFadePalette(tick);
}

bool RotatePaletteBRG(uint32_t tick)
{
    RotatePalette(tick, 2, 0, 1);
    return true;
}

bool RotatePaletteGBR(uint32_t tick)
{
    RotatePalette(tick, 1, 2, 0);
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
