#include "scenes/pictures.h"

#include <cstdlib>
#include <cstring>

#include "core/exit.h"
#include "core/fader.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/state.h"
#include "resources/image.h"

// Both pictures start black and the fader brings them up one unit per tick.
static void StartFadeFromBlack()
{
    memset(CurrentPalette, 0, sizeof CurrentPalette);
    BuildDisplayPalette(CurrentPalette);
    ShowFrame();
    FadeSpeed = 1;
    FadeActive = true;
}

bool ShowFullPicture(uint32_t)
{
    SetScreenMode(DrawIntoBuffer, Screen640x480);
    memset(WorkScreen, 0, (size_t)ScreenWidth * ScreenHeight);
    ShowFrame();
    LoadImage("GFX\\KORVELIN.GIF", WorkScreen, ScreenSize, TargetPalette, nullptr, nullptr, 0);
    StartFadeFromBlack();
    return true;
}

bool ShowCentredPicture(uint32_t)
{
    SetScreenMode(DrawIntoBuffer, Screen640x480);
    memset(WorkScreen, 0, (size_t)ScreenWidth * ScreenHeight);
    ShowFrame();
    // The 360-wide picture decodes with rows back to back; it is then placed at x = 140,
    // leaving bands of colour 0 on both sides. A picture that does not load leaves noise.
    uint8_t *scratch = AllocNoise(307200);
    if (!scratch)
        FatalError("Pictures: not enough memory for a buffer of %d bytes\n", 307200);
    LoadImage("GFX\\PELMO640.GIF", scratch, 307200, TargetPalette, nullptr, nullptr, 0);
    for (int i = 0; i < 480; i++)
        memcpy(WorkScreen + i * ScreenWidth + 140, scratch + i * 360, 360);
    EngineFree(scratch);
    StartFadeFromBlack();
    return true;
}
