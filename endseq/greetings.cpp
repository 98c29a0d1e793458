#include "endseq/greetings.h"

#include <cmath>
#include <cstdlib>

#include "core/exit.h"
#include "core/maths.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/timeline.h"
#include "endseq/endtext.h"
#include "endseq/font.h"
#include "resources/image.h"

const char *const LogoNames[LogoCount] = {
    "GFX\\GREET\\gre.gif",
    "GFX\\GREET\\amb.gif", "GFX\\GREET\\bra.gif", "GFX\\GREET\\cor.gif", "GFX\\GREET\\dun.gif",
    "GFX\\GREET\\esk.gif", "GFX\\GREET\\fje.gif", "GFX\\GREET\\gli.gif", "GFX\\GREET\\hex.gif",
    "GFX\\GREET\\ivo.gif", "GFX\\GREET\\jad.gif", "GFX\\GREET\\kel.gif", "GFX\\GREET\\lum.gif",
    "GFX\\GREET\\mir.gif", "GFX\\GREET\\nig.gif", "GFX\\GREET\\obs.gif", "GFX\\GREET\\pix.gif",
    "GFX\\GREET\\qua.gif", "GFX\\GREET\\rus.gif", "GFX\\GREET\\sol.gif",
};

uint32_t EndStartTick;
uint8_t *EndBackgroundTexture;
uint8_t EndBackgroundPalette[768];
uint32_t BackgroundShades[32][256];
uint8_t *LogoPixels[LogoCount];
uint8_t LogoPalettes[LogoCount][768];
int32_t LogoWidth[LogoCount], LogoHeight[LogoCount];
uint32_t LogoColours[LogoCount][256];

static const uint32_t ComponentMask = 0x3FCFF3FC;

// The colour gradient: eight quantities, each moving from a top value at row 0 towards a
// bottom value at row H, in the order shade, red, green, blue, left edge before right.
enum { ShadeLeft, ShadeRight, RedLeft, RedRight, GreenLeft, GreenRight, BlueLeft, BlueRight };
struct GradientWave {
    float topOmega, topPhase, bottomOmega, bottomPhase;
};
static const GradientWave GradientWaves[8] = {
    {0.032f, 3.1f, 0.013f, 0.2f},  {0.002f, 0.3f, 0.022f, 2.0f},
    {0.012f, 0.2f, 0.031f, 0.9f},  {0.025f, 1.7f, 0.01f, 3.2f},
    {0.013f, 2.2f, 0.011f, 3.3f},  {0.02f, 9.0f, 0.014f, 1.1f},
    {0.018f, 0.0f, 0.016f, 1.0f},  {0.042f, 2.2f, 0.009f, 5.2f},
};

// One frame's background: the gradient's top values and their top-to-bottom spans, and the
// texture walk (u, v at the bottom-right corner and the per-pixel steps F, G).
static float GradientTop[8], GradientSpan[8];
static int32_t WarpU0, WarpV0, WarpF, WarpG;

KEEP_STATE(EndStartTick);
KEEP_POINTER_CHECKED(EndBackgroundTexture, [] { return RestoredBlock(EndBackgroundTexture, 65536); });
KEEP_STATE(EndBackgroundPalette);
KEEP_STATE(BackgroundShades);
// Each logo a block of LogoBytes, drawn as many rows of its width as that holds.
KEEP_POINTER_CHECKED(LogoPixels, [] {
    for (uint8_t *const &logo : LogoPixels)
        if (!RestoredBlock(logo, LogoBytes))
            return false;
    return true;
});
KEEP_STATE(LogoPalettes);
KEEP_STATE_IN(LogoWidth, 0, 65535);  // a picture's, as LoadImage gives it
KEEP_STATE_IN(LogoHeight, 0, 65535);
KEEP_STATE(LogoColours);
KEEP_STATE(GradientTop);
KEEP_STATE(GradientSpan);
KEEP_STATE(WarpU0);
KEEP_STATE(WarpV0);
KEEP_STATE(WarpF);
KEEP_STATE(WarpG);
KEEP_FUNCTION_EVERY(EndSequenceFrame, 70);  // a costly frame, a small keyframe
REDRAWN_BY(TrueColourFrame, EndSequenceFrame);

int32_t FixMul8(int32_t a, int32_t b)
{
    return (int32_t)(((int64_t)a * b) >> 8);
}

static uint8_t *AllocOrDie(int32_t length)
{
    uint8_t *buffer = AllocNoise(length);
    if (!buffer)
        FatalError("Not enough memory for the end sequence (%d bytes).\n", (int)length);
    return buffer;
}

void BuildBackgroundShades()
{
    for (int i = 0; i < 32; i++) {
        double k = (31 - i) * (double)1.570796342f / 31;
        if (k > 1)
            k = 1;
        for (int e = 0; e < 256; e++) {
            const uint8_t *rgb = EndBackgroundPalette + 3 * e;
            uint32_t c[3];
            for (int n = 0; n < 3; n++) {
                int32_t v = (int32_t)(k * rgb[n]);
                c[n] = (uint32_t)(v > 255 ? 255 : v) >> 2;
            }
            BackgroundShades[i][e] = (c[0] << 24) + (c[1] << 14) + (c[2] << 4);
        }
    }
}

bool PrepareEndSequence(uint32_t)
{
    // Opening again (tests do) gives the buffers of the first opening back.
    EngineFree(EndBackgroundTexture);
    EndBackgroundTexture = AllocOrDie(65536);
    LoadImage("GFX\\feedback.gif", EndBackgroundTexture, 65536, EndBackgroundPalette, nullptr,
              nullptr, 0);
    for (int i = 0; i < LogoCount; i++) {
        EngineFree(LogoPixels[i]);
        LogoPixels[i] = AllocOrDie(LogoBytes);
    }
    for (int i = 0; i < LogoCount; i++)
        LoadImage(LogoNames[i], LogoPixels[i], LogoBytes, LogoPalettes[i], &LogoWidth[i],
                  &LogoHeight[i], 1);
    for (int i = 0; i < LogoCount; i++)
        for (int e = 0; e < 256; e++) {
            const uint8_t *rgb = LogoPalettes[i] + 3 * e;
            LogoColours[i][e] = ((uint32_t)rgb[0] << 22) + ((uint32_t)rgb[1] << 12) + ((uint32_t)rgb[2] << 2);
        }
    BuildBackgroundShades();
    OpenEndText("ENDTEXT.TXT");
    BuildTextShades();
    return true;
}

bool StartEndSequence(uint32_t tick)
{
    EndStartTick = tick;
    if (!OpenTrueColourScreen(320, 200))
        FatalError("You suck.\n");
    // Every frame of the sequence draws the whole screen before it reads any of it.
    MarkScratchBlock(TrueColourScreen);
    FrameCallback = EndSequenceFrame;
    return true;
}

void SetBackgroundTime(uint32_t t)
{
    double T = 0.5 * t;
    for (int q = 0; q < 8; q++) {
        const GradientWave &wave = GradientWaves[q];
        float top = (float)(0.5f + 0.4166666666666667f * MathCos(wave.topOmega * T + wave.topPhase));
        float bottom = (float)(0.5f + 0.4166666666666667f * MathCos(wave.bottomOmega * T + wave.bottomPhase));
        GradientTop[q] = top;
        GradientSpan[q] = (float)((double)bottom - (double)top);
    }
    double alpha = 0.005f * T, beta = 0.0033f * T;
    double zoom = 1 + 0.9f * MathCos(alpha);
    WarpF = (int32_t)(65536.0 * zoom * MathCos(alpha + 2 * MathSin(beta)));
    WarpG = (int32_t)(65536.0 * (double)1.2f * zoom * MathSin(alpha + 2 * MathCos(beta)));
    WarpU0 = (int32_t)(8388608.0 * MathCos(0.0057f * T) + 32768);
    WarpV0 = (int32_t)(1.2f * (8388608.0 * MathSin(0.004f * T) + 32768));
}

// The packed step of the three colour channels. Adding a negative channel step carries
// into the channel above; subtracting that carry up front keeps the channels apart.
static uint32_t PackColour(int32_t red, int32_t green, int32_t blue)
{
    return ((uint32_t)(red >> 14) & 1023) << 20 | ((uint32_t)(green >> 14) & 1023) << 10 |
           ((uint32_t)(blue >> 14) & 1023);
}

void RenderBackgroundRow(int32_t row)
{
    const int32_t w = TrueColourWidth, h = TrueColourHeight;
    int32_t q[8];
    for (int k = 0; k < 8; k++)
        q[k] = (int32_t)(((double)row * GradientSpan[k] / h + GradientTop[k]) * 65536);

    // Shade in 16.16 x 32 units: the upper byte of (acc >> 8) is the level 0..31.
    int32_t shade = q[ShadeLeft] * 32;
    const int32_t shadeStep = (q[ShadeRight] * 32 - shade) / w;
    if (row & 1)
        shade += 32768;  // half a level: odd rows dither about another centre
    // Additive colour in 8.24, each edge's colour scaled by that edge's shade.
    int32_t colour[3], colourStep[3];
    for (int n = 0; n < 3; n++) {
        int32_t left = FixMul8(q[RedLeft + 2 * n], q[ShadeLeft]);
        int32_t right = FixMul8(q[RedRight + 2 * n], q[ShadeRight]);
        colour[n] = left;
        colourStep[n] = (right - left) / w;
    }
    // Texture position in 8.24 texels; both wrap at 256 texels.
    const uint32_t uStart = (uint32_t)WarpU0 + (uint32_t)h * (uint32_t)WarpG -
                            (uint32_t)w * (uint32_t)WarpF - (uint32_t)row * (uint32_t)WarpG;
    const uint32_t vStart = (uint32_t)WarpV0 - (uint32_t)w * (uint32_t)WarpG -
                            (uint32_t)h * (uint32_t)WarpF + (uint32_t)row * (uint32_t)WarpF;
    const uint32_t u0 = uStart * 256, uStep = (uint32_t)WarpF * 256;
    const uint32_t v0 = vStart * 256, vStep = (uint32_t)WarpG * 256;

    // Packed per-pixel steps: u and v as two 8.8 halves of one word, the colour channels
    // side by side in another, and the shade with its ordered dither.
    const uint32_t texelStep = (vStep & 0xFFFF0000u) | (uStep >> 16);
    uint32_t colourWordStep = PackColour(colourStep[0], colourStep[1], colourStep[2]);
    if (colourStep[1] < 0)
        colourWordStep -= 1u << 20;
    if (colourStep[2] < 0)
        colourWordStep -= 1u << 10;
    const uint16_t a = (uint16_t)(shadeStep >> 8);
    const uint16_t afterEven = (uint16_t)(a + ((row & 1) ? -64 : 192));
    const uint16_t afterOdd = (uint16_t)(a + ((row & 1) ? 64 : -192));

    uint32_t *out = TrueColourScreen + (int64_t)row * w;
    const uint8_t *texture = EndBackgroundTexture;
    for (int32_t x0 = 0; x0 < w; x0 += 16) {
        // Each span starts from exact values; inside it the packed words step.
        const uint32_t steps = (uint32_t)x0;
        uint16_t sigma = (uint16_t)((shade + x0 * shadeStep) >> 8);
        uint32_t texel = ((v0 + steps * vStep) & 0xFFFF0000u) | ((u0 + steps * uStep) >> 16);
        uint32_t c = PackColour(colour[0] + x0 * colourStep[0], colour[1] + x0 * colourStep[1],
                                colour[2] + x0 * colourStep[2]);
        const int32_t end = x0 + 16 < w ? x0 + 16 : w;
        int32_t x = x0;
        for (; x + 1 < end; x += 2) {
            out[x] = BackgroundShades[(sigma >> 8) & 31][texture[(texel >> 24) << 8 | ((texel >> 8) & 255)]] + c;
            sigma = (uint16_t)(sigma + afterEven);
            texel += texelStep;
            c += colourWordStep;
            out[x + 1] = BackgroundShades[(sigma >> 8) & 31][texture[(texel >> 24) << 8 | ((texel >> 8) & 255)]] + c;
            sigma = (uint16_t)(sigma + afterOdd);
            texel += texelStep;
            c += colourWordStep;
        }
        if (x < end)
            out[x] = BackgroundShades[(sigma >> 8) & 31][texture[(texel >> 24) << 8 | ((texel >> 8) & 255)]] + c;
    }
}

void DrawLogo(int32_t index, int32_t x, int32_t y)
{
    const int32_t width = LogoWidth[index], height = LogoHeight[index];
    const uint8_t *pixels = LogoPixels[index];
    if (width <= 0 || height <= 0 || !pixels || !TrueColourScreen)
        return;
    const int32_t w = TrueColourWidth, h = TrueColourHeight;
    const uint32_t *colours = LogoColours[index];
    // A logo bigger than its buffer was stored only up to the buffer's end: draw that much.
    int64_t rows = ((int64_t)LogoBytes + width - 1) / width;
    if (rows > height)
        rows = height;
    int64_t firstRow = y < 0 ? -(int64_t)y : 0;
    int64_t endRow = (int64_t)h - y < rows ? (int64_t)h - y : rows;
    int64_t firstColumn = x < 0 ? -(int64_t)x : 0;
    for (int64_t r = firstRow; r < endRow; r++) {
        int64_t stored = LogoBytes - r * width;
        int64_t endColumn = stored < width ? stored : width;
        if ((int64_t)w - x < endColumn)
            endColumn = (int64_t)w - x;
        const uint8_t *source = pixels + r * width;
        uint32_t *target = TrueColourScreen + (y + r) * w + x;
        for (int64_t c = firstColumn; c < endColumn; c++)
            target[c] = AddTrueColourPixel(target[c], colours[source[c]]);
    }
}

void DrawLogoScroller(uint32_t t)
{
    const int32_t s = (int32_t)(t >> 2) - 270;  // one pixel every 4 ticks
    for (int32_t i = s / 35 - 1; i < LogoCount; i++) {
        if (i >= 0) {
            if (i % 2 == 0)
                DrawLogo(i, 10, 160 + s - 35 * i);
            else
                DrawLogo(i, 310 - LogoWidth[i], 35 * i - s);
        }
        if (35 * i - s > 200)
            break;
    }
}

void BlurTrueColourScreen()
{
    const int32_t w = TrueColourWidth, h = TrueColourHeight;
    uint32_t *p = TrueColourScreen;
    if (!p || w < 1 || h < 2)
        return;
    // In place and in increasing order: every term is read before it is overwritten. The
    // spare bits of each channel absorb the carries of the four-term sum.
    // Blocks of four are computed before they are stored, which lets the compiler use
    // vector registers: the block's loads reach one pixel past it, never into it.
    const int32_t n = w * (h - 1);
    int32_t k = 0;
    for (; k + 4 <= n - 1; k += 4) {
        uint32_t block[4];
        for (int j = 0; j < 4; j++)
            block[j] = ((p[k + j] & ComponentMask) + (p[k + j + 1] & ComponentMask) +
                        (p[k + j + w] & ComponentMask) + (p[k + j + w + 1] & ComponentMask)) >> 2;
        for (int j = 0; j < 4; j++)
            p[k + j] = block[j];
    }
    for (; k < n - 1; k++)
        p[k] = ((p[k] & ComponentMask) + (p[k + 1] & ComponentMask) + (p[k + w] & ComponentMask) +
                (p[k + w + 1] & ComponentMask)) >> 2;
    // The last term of the last pixel lies beyond the screen and counts as 0.
    p[n - 1] = ((p[n - 1] & ComponentMask) + (p[n] & ComponentMask) + (p[n - 1 + w] & ComponentMask)) >> 2;
    for (int32_t y = 0; y < h; y++)
        p[y * w] = 0;
}

bool EndSequenceFrame(uint32_t tick)
{
    if (!TrueColourScreen || !EndBackgroundTexture)
        return true;  // not prepared or not started: nothing to draw on or with
    const uint32_t t = tick - EndStartTick;
    SetBackgroundTime(t);
    for (int32_t row = 0; row < TrueColourHeight; row++)
        RenderBackgroundRow(row);
    DrawLogoScroller(t);
    BlurTrueColourScreen();
    EndTextFrame((int32_t)t);
    FlushTrueColourScreen(TrueColourScreen, 0, TrueColourHeight);
    return true;
}
