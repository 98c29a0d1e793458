#include "core/fader.h"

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
// A flash on a cut hid the cut; softened, it would show it, the picture jumping by a tenth or
// more in mean luminance. So while a flash fades, each frame shows the least share, from the
// soft one up, that keeps its luminance within a margin of the frame before (or the nearest):
// such a flash starts strong enough to bridge the cut and comes down as fast as the margin
// lets it. FlashShare is the share worked out for the latest frame, FlashLuminance that frame's
// luminance in millionths (-1 unknown); both are worked out in either mode, from the engine's
// state, so that a keyframe holds the same whichever mode took it.
enum { BridgeMargin = 80000 };  // millionths: the change left to a frame, under a tenth
static int32_t FlashShare = GentleFirst;
static int32_t FlashLuminance = -1;
KEEP_STATE_IN(FlashShare, 0, GentleParts);  // a multiplier of the palette's steps
KEEP_STATE(FlashLuminance);

// The soft share, in GentleParts, of a flash's distance at tick.
static int32_t SoftShareAt(uint32_t tick)
{
    uint32_t age = tick >= FlashFrom - 1 ? tick - (FlashFrom - 1) : 0;
    return age < (uint32_t)(GentleShare - GentleFirst) ? GentleFirst + (int32_t)age : GentleShare;
}

static void SoftenedPalette(int32_t share, uint8_t *shown)
{
    for (int i = 0; i < 768; i++) {
        int32_t t = TargetPalette[i], d = (int32_t)CurrentPalette[i] - t;
        shown[i] = (uint8_t)(t + d * share / GentleParts);
    }
}

// The mean relative luminance of the frame the screen makes with a palette, in millionths
// over the 640x480 output (sRGB made linear; 0.2126 red, 0.7152 green, 0.0722 blue), from the
// screen's colour counts; -1 for a true-colour screen, which the palette does not colour.
static void CountColours(uint32_t counts[256], uint32_t *outputPixels)
{
    memset(counts, 0, 256 * sizeof counts[0]);
    const uint8_t *pixels = nullptr;
    uint32_t size = 0;
    if (ScreenWidth == 320 && ScreenHeight == 200) {
        pixels = DisplayPage, size = 64000, *outputPixels = 4;  // each shown as 2x2
    } else if (WorkScreen) {
        pixels = WorkScreen, size = 640 * 480, *outputPixels = 1;
    }
    for (uint32_t i = 0; i < size; i++)
        counts[pixels[i]]++;
}

// Each 6-bit component's light, made linear (sRGB), in millionths: constants, so that every
// platform works out the same luminance and so the same gentle flashes.
static const uint32_t LinearLight[64] = {
    0,      1214,   2428,   3677,   5182,   6995,   9134,   11612,  14444,  17642,  21219,
    25187,  29557,  34340,  39546,  45186,  51269,  57805,  64803,  72272,  80220,  88656,
    97587,  107023, 116971, 127438, 138432, 149960, 162029, 174647, 187821, 201556, 215861,
    230740, 246201, 262251, 278894, 296138, 313989, 332452, 351533, 371238, 391572, 412543,
    434154, 456411, 479320, 502886, 527115, 552011, 577580, 603827, 630757, 658375, 686685,
    715694, 745404, 775822, 806952, 838799, 871367, 904661, 938686, 973445,
};

static int32_t Luminance(const uint32_t counts[256], uint32_t outputPixels, const uint8_t *palette)
{
    // In whole numbers: the weights in ten-thousandths; at most 640x480 pixels of a million
    // times ten thousand, well inside 64 bits.
    uint64_t sum = 0;
    for (int i = 0; i < 256; i++)
        sum += counts[i] * (2126ull * LinearLight[palette[3 * i] & 63] +
                            7152ull * LinearLight[palette[3 * i + 1] & 63] +
                            722ull * LinearLight[palette[3 * i + 2] & 63]);
    const uint64_t whole = 640ull * 480ull * 10000ull;
    return (int32_t)((sum * outputPixels + whole / 2) / whole);
}

// Before a flash changes the palettes: the luminance of the frame before, as gentle mode
// showed it (a flash whose fade still ran softened), on the screen as it stands.
static void NoteFlashLead(uint32_t tick)
{
    if (FlashFrom == tick + 1)
        return;  // a second flash of the same tick: the frame before is the first one's
    if (FadeActive && FlashFrom != 0)
        return;  // the fade under way worked out its frame's luminance
    FlashLuminance = -1;
    uint32_t counts[256], outputPixels = 0;
    CountColours(counts, &outputPixels);
    if (outputPixels && !TrueColourActive)
        FlashLuminance = Luminance(counts, outputPixels, CurrentPalette);
}

// A frame of a flash's fade, its picture drawn: the least share from the soft one up whose
// frame is within the margin of the frame before, or the nearest.
static void ChooseFlashShare(uint32_t tick)
{
    FlashShare = SoftShareAt(tick);
    uint32_t counts[256], outputPixels = 0;
    CountColours(counts, &outputPixels);
    if (!outputPixels || TrueColourActive) {
        FlashLuminance = -1;
        return;
    }
    int32_t nearest = FlashShare, nearestOff = INT32_MAX, nearestLuminance = 0;
    for (int32_t share = FlashShare; share <= GentleParts; share++) {
        Palette shown;
        SoftenedPalette(share, shown);
        int32_t luminance = Luminance(counts, outputPixels, shown);
        int32_t off = FlashLuminance < 0 ? 0 : luminance > FlashLuminance ? luminance - FlashLuminance
                                                                           : FlashLuminance - luminance;
        if (off < nearestOff)
            nearest = share, nearestOff = off, nearestLuminance = luminance;
        if (off <= BridgeMargin)
            break;
    }
    FlashShare = nearest;
    FlashLuminance = nearestLuminance;
}

// The palette of the fade, for display: as it is, or in gentle mode, while a flash fades,
// the share of its distance from the target worked out for the frame.
static void ShowFadePalette()
{
    if (!Gentle || FlashFrom == 0) {
        BuildDisplayPalette(CurrentPalette);
        return;
    }
    Palette shown;
    SoftenedPalette(FlashShare, shown);
    BuildDisplayPalette(shown);
}

void SetGentleFlashes(bool gentle)
{
    Gentle = gentle;
    // A flash under way shows at once as the mode has it (a paused picture too).
    if (FadeActive && FlashFrom != 0)
        ShowFadePalette();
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
    if (FlashFrom != 0)
        ChooseFlashShare(tick);
    ShowFadePalette();
    if (memcmp(CurrentPalette, TargetPalette, 768) == 0) {
        FadeActive = false;
        FlashFrom = 0;
    }
}

bool FlashWhite(uint32_t tick)
{
    NoteFlashLead(tick);
    memset(CurrentPalette, 63, 768);
    FlashFrom = tick + 1;
    FlashShare = GentleFirst;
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

static void InvertPalette(uint32_t tick)
{
    for (int i = 0; i < 768; i++)
        CurrentPalette[i] = (uint8_t)(63 - TargetPalette[i]);
    FlashFrom = tick + 1;
    FlashShare = GentleFirst;
    FlashWhiteFade = false;
    FadeSpeed = 1;
    FadeActive = true;
}

bool FlashInverse(uint32_t tick)
{
    NoteFlashLead(tick);
    InvertPalette(tick);
    return true;
}

// New (red, green, blue) taken from the old channels named by the three indices; the
// CurrentPalette is scratch space because the inverse flash overwrites it next.
static void RotatePalette(uint32_t tick, int fromRed, int fromGreen, int fromBlue)
{
    NoteFlashLead(tick);
    for (int i = 0; i < 256; i++) {
        const uint8_t *old = TargetPalette + 3 * i;
        CurrentPalette[3 * i] = old[fromRed];
        CurrentPalette[3 * i + 1] = old[fromGreen];
        CurrentPalette[3 * i + 2] = old[fromBlue];
    }
    memcpy(TargetPalette, CurrentPalette, 768);
    InvertPalette(tick);
    FadeSpeed = 4;
    ShowFadePalette();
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
