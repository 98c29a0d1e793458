// The title card that follows the weave and the demo's logo picture.
#include <algorithm>
#include <cmath>

#include "tools/mkdata/lettering.h"
#include "tools/mkdata/pictures.h"

// Places a text mask centred at (cx, cy) on a field the size of the canvas.
static Field CentredText(const char *text, const TextStyle &style, int maxW, int maxH, int canvasW, int canvasH,
                         float cx, float cy)
{
    Field m;
    // If the text can't be rendered, the caller still gets a mask of canvas size, filled with
    // zeros, so it needs no check of its own before DrawLettering.
    if (!RenderTextFit(text, style, maxW, maxH, 2, m)) return MakeField(canvasW, canvasH, 0.0f);
    // Turns the wanted centre into a top-left corner: a mask 101 wide centred at 320 gives 269.5,
    // which lround takes to 270.
    return PlaceField(m, canvasW, canvasH, int(std::lround(cx - float(m.width) * 0.5f)),
                      int(std::lround(cy - float(m.height) * 0.5f)));
}

// TALVEK1: "TALVEK presents" over a dawn sea, rendered at twice the size and filtered
// down.
Picture MakeTitlePicture()
{
    // Lengths below are in final pixels times k, so the layout reads as 320 by 200 whatever the
    // oversampling.
    const int k = 2, w = 320 * k, h = 200 * k;
    const float horizon = 132.0f * k;
    Canvas c = MakeCanvas(w, h, Colour{0, 0, 0});
    const Colour sky[] = {Hex(0x07102e), Hex(0x1d2a5e), Hex(0x55497e), Hex(0xc0707a), Hex(0xffb07a), Hex(0xffe0a8)};
    // The sun's centre lies 6 final pixels under the horizon. Only the sky branch draws the disc,
    // so just its upper cap shows.
    const float sunX = 160.0f * k, sunY = horizon + 6.0f * k;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float fx = float(x), fy = float(y);
            Colour col;
            if (fy < horizon) {
                float t = fy / horizon;
                // The power holds the dark colours longer: halfway down the sky, t = 0.5 gives a
                // gradient position of about 0.33.
                col = Gradient(sky, 6, std::pow(t, 1.6f));
                // Dividing by k puts sd in final pixels, and the 1.4 flattens both the halo and
                // the disc vertically.
                float sd = std::hypot(fx - sunX, (fy - sunY) * 1.4f) / k;
                col = Add(col, Scale(Rgb(1.0f, 0.55f, 0.3f), 0.55f * std::exp(-sd / 55.0f)));
                // The edges run from high to low on purpose: full disc within 15, nothing beyond
                // 18, a soft rim between.
                col = Add(col, Scale(Rgb(1.0f, 0.9f, 0.7f), SmoothStep(18.0f, 15.0f, sd)));
                float cl = Fbm(fx / (110.0f * k), fy / (14.0f * k), 0, 5, 0.5f, 101);
                // Clouds fade in between rows 40 and 90 and are gone by row 128, just short of the
                // horizon at 132.
                float band = SmoothStep(40.0f * k, 90.0f * k, fy) * (1.0f - SmoothStep(110.0f * k, 128.0f * k, fy));
                float cloud = SmoothStep(0.05f, 0.45f, cl) * band;
                Colour lit = Mix(Hex(0x3a2a5a), Hex(0xffa070), Clamp01(1.0f - std::fabs(fx - sunX) / (220.0f * k)));
                col = Mix(col, lit, cloud * 0.75f);
                // The integer division gives each k by k block a single hash value, so a star
                // fills a whole final pixel and isn't dimmed by the averaging in Downsample.
                if (HashUnit(x / k, y / k, 102) > 0.993f) col = Add(col, Scale(Rgb(0.9f, 0.9f, 1.0f), (1.0f - t) * 0.8f));
            } else {
                // The sea: the sky mirrored and darkened, with a glitter path under the sun.
                float d = (fy - horizon) / (h - horizon);
                // A point 100 rows below the horizon mirrors the sky 60 rows above it. Even the
                // bottom row only reaches about 0.69 of the sky's height, so the darkest colours
                // never appear in the water.
                float my = horizon - (fy - horizon) * 0.6f;
                Colour mirror = Gradient(sky, 6, std::pow(Clamp01(my / horizon), 1.6f));
                col = Mix(Scale(mirror, 0.55f), Hex(0x050a20), Clamp01(d * 1.2f));
                // Dividing by 0.3 + d gives perspective: the horizontal noise scale grows from 9
                // final pixels at the horizon to 39 at the bottom. The 0.3 also keeps the divisor
                // above zero where d is 0.
                float wave = GradientNoise(fx / (30.0f * k) / (0.3f + d), fy / (2.0f * k) / (0.3f + d), 0, 103);
                // The glitter path widens towards the viewer, its falloff distance going from 20
                // final pixels at the horizon to 130 at the bottom.
                float path = std::exp(-std::pow((fx - sunX) / ((20.0f + 110.0f * d) * k), 2.0f));
                float glitter = SmoothStep(0.25f, 0.7f, wave) * path;
                col = Add(col, Scale(Rgb(1.0f, 0.75f, 0.45f), glitter * (1.0f - d * 0.5f)));
                col = Add(col, Scale(Rgb(0.3f, 0.2f, 0.25f), std::max(0.0f, wave) * 0.15f * (1.0f - d)));
            }
            c.pixels[size_t(y) * w + x] = col;
        }
    }
    TextStyle big;
    big.fontFile = "DejaVuSerif-Bold.ttf";
    big.pixelSize = 60.0f * k;
    big.tracking = 10.0f * k;
    Field title = CentredText("TALVEK", big, 260 * k, 52 * k, w, h, 160.0f * k, 58.0f * k);
    LetterLook look;
    look.bevel = 3.0f * k;
    look.chrome = true;
    look.fillTop = Hex(0xffe8c8);
    look.outline = 1.2f * k;
    look.outlineColour = Hex(0x10081a);
    look.glow = 14.0f * k;
    look.glowColour = Scale(Hex(0xff9a60), 0.45f);
    look.shadow = 3.0f * k;
    DrawLettering(c, title, look);

    TextStyle small;
    small.fontFile = "DejaVuSans-Bold.ttf";
    small.pixelSize = 17.0f * k;
    small.tracking = 5.0f * k;
    Field sub = CentredText("p r e s e n t s", small, 180 * k, 18 * k, w, h, 160.0f * k, 102.0f * k);
    LetterLook subLook;
    subLook.fillTop = Hex(0xfffaf0);
    subLook.fillBottom = Hex(0xfff0d8);
    subLook.outline = 0.8f * k;
    subLook.outlineColour = Hex(0x2a1030);
    subLook.shadow = 1.5f * k;
    subLook.shadowAlpha = 0.8f;
    DrawLettering(c, sub, subLook);
    // Filtering has to come before the reduction to 256 colours; averaging afterwards would blur
    // the dither and make colours outside the palette.
    return Quantize(Downsample(c, k), 256, DitherDiffusion, Shaped);
}

// VANTREL3: the demo's name in chrome over a night sky, a bright rule below it.
Picture MakeLogoPicture()
{
    const int k = 2, w = 320 * k, h = 200 * k;
    Canvas c = MakeCanvas(w, h, Colour{0, 0, 0});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Here the coordinates themselves are divided by k, so the constants in this loop are
            // plain final pixels. The division is in float, which keeps the subsamples apart: x =
            // 321 gives 160.5.
            float fx = float(x) / k, fy = float(y) / k;
            float r = std::hypot(fx - 160.0f, (fy - 96.0f) * 1.5f) / 200.0f;
            Colour col = Mix(Hex(0x1a1040), Hex(0x02020a), Clamp01(r));
            float neb = Fbm(fx / 70.0f, fy / 50.0f, 0, 5, 0.55f, 111);
            float neb2 = Fbm(fx / 40.0f + 3.0f, fy / 40.0f, 0, 4, 0.5f, 112);
            // The two noises have separate jobs: neb sets how much nebula there is, neb2 picks its
            // tint between the two colours.
            col = Add(col, Scale(Mix(Hex(0x401a6a), Hex(0x0a4a6a), Clamp01(0.5f + neb2)), SmoothStep(0.0f, 0.6f, neb) * 0.6f));
            float s = HashUnit(x / k, y / k, 113);
            // Rescales the small range above the threshold to 0..1 so that stars differ in
            // brightness: s = 0.996 gives half strength.
            if (s > 0.992f) col = Add(col, Scale(Rgb(0.85f, 0.9f, 1.0f), (s - 0.992f) / 0.008f));
            // A low horizon glow.
            col = Add(col, Scale(Hex(0x6a2a8a), 0.5f * std::exp(-std::fabs(fy - 150.0f) / 18.0f)));
            c.pixels[size_t(y) * w + x] = col;
        }
    }
    // The rule: a thin bright line with a glow, fading at both ends.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float fx = float(x) / k, fy = float(y) / k;
            float along = Clamp01(1.0f - std::fabs(fx - 160.0f) / 140.0f);
            float d = std::fabs(fy - 132.0f);
            // A solid core fades out by 1.2 pixels from the centre line, over a wider halo of half
            // strength. Squaring along softens the ends: 70 pixels from the middle it is 0.5,
            // leaving a quarter of the light, and at 140 nothing is left.
            float line = (SmoothStep(1.2f, 0.4f, d) + 0.5f * std::exp(-d / 4.0f)) * along * along;
            Colour &p = c.pixels[size_t(y) * w + x];
            p = Add(p, Scale(Hex(0xb0d8ff), line));
        }
    TextStyle style;
    style.fontFile = "DejaVuSans-Bold.ttf";
    style.pixelSize = 70.0f * k;
    style.tracking = 3.0f * k;
    style.slant = 0.18f;
    // The size limit of 70 centred on row 88 spans rows 53 to 123, which keeps the letters above
    // the rule at 132.
    Field mask = CentredText("VANTREL", style, 292 * k, 70 * k, w, h, 160.0f * k, 88.0f * k);
    LetterLook look;
    look.bevel = 4.0f * k;
    look.chrome = true;
    look.fillTop = Hex(0xd8e8ff);
    look.outline = 1.5f * k;
    look.outlineColour = Hex(0x0a0618);
    look.glow = 18.0f * k;
    look.glowColour = Scale(Hex(0x7a4aff), 0.55f);
    look.shadow = 4.0f * k;
    look.shadowAlpha = 0.7f;
    DrawLettering(c, mask, look);
    // A star glint on the letters.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float dx = (float(x) / k - 232.0f), dy = (float(y) / k - 62.0f);
            // Two crossed streaks, the vertical one fading over 16 pixels and the horizontal over
            // 24, plus a round core. At the centre all three terms are 1, so g peaks at 3. This
            // pass must follow DrawLettering for the light to fall on the letters.
            float g = std::exp(-std::fabs(dx) / 1.2f) * std::exp(-std::fabs(dy) / 16.0f) +
                      std::exp(-std::fabs(dy) / 1.2f) * std::exp(-std::fabs(dx) / 24.0f) +
                      std::exp(-std::hypot(dx, dy) / 3.0f);
            Colour &p = c.pixels[size_t(y) * w + x];
            p = Add(p, Scale(Rgb(1.0f, 0.95f, 0.9f), g * 0.9f));
        }
    // Subtitle in small capitals.
    TextStyle sub;
    sub.fontFile = "DejaVuSans.ttf";
    sub.pixelSize = 11.0f * k;
    sub.tracking = 4.0f * k;
    Field tag = CentredText("A  TALVEK  DEMO", sub, 150 * k, 11 * k, w, h, 160.0f * k, 146.0f * k);
    LetterLook tagLook;
    tagLook.fillTop = Hex(0xc8dcff);
    tagLook.fillBottom = Hex(0x90a8e0);
    DrawLettering(c, tag, tagLook);
    return Quantize(Downsample(c, k), 256, DitherDiffusion, Shaped);
}
