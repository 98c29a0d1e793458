// The greeting logos: the heading "greetings" and one logo per greeted group, each in its
// own lettering. The end sequence adds them onto its background in true colour, so they
// sit on black (black adds nothing) and are kept bright at their outer end. A logo is at
// most 132x64: the left column runs down the left edge and the right column up the right
// edge, leaving the middle of the screen to the end text, and logos 70 lines apart in a
// column never touch.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "tools/mkdata/greetnames.h"
#include "tools/mkdata/lettering.h"
#include "tools/mkdata/pictures.h"

namespace {
enum Extra { None, Sparkles, SunsetCut, Wave, Grunge, Pixels, Rainbow, Rings };
struct LogoStyle {
    const char *font;
    int caseMode;  // 0 as written, 1 upper, 2 lower
    float slant, stretch, tracking;
    LetterLook look;
    Extra extra;
};

LetterLook Look(Colour top, Colour bottom)
{
    LetterLook l;
    l.fillTop = top;
    l.fillBottom = bottom;
    return l;
}
}  // namespace

static const int LogoMaxWidth = 132, LogoMaxHeight = 64;
// Towards the middle a logo keeps this share of its light, fading from this far across it.
static const float LogoInnerLevel = 0.3f, LogoFadeFrom = 0.35f;

static std::vector<LogoStyle> Styles()
{
    std::vector<LogoStyle> s;
    auto add = [&](const char *font, int caseMode, float slant, float stretch, float tracking, LetterLook look,
                   Extra extra) { s.push_back(LogoStyle{font, caseMode, slant, stretch, tracking, look, extra}); };
    LetterLook l;
    // Ambrelune: warm amber italics with a soft glow.
    l = Look(Hex(0xffe09a), Hex(0xff7a1a));
    l.glow = 8;
    l.glowColour = Scale(Hex(0xff7020), 0.5f);
    add("DejaVuSerif-BoldItalic.ttf", 0, 0, 1, 0, l, None);
    // Brassfinch: bevelled brass capitals.
    l = Look(Hex(0xffd27a), Hex(0xb07a2a));
    l.bevel = 3;
    l.chrome = true;
    l.outline = 1;
    l.outlineColour = Hex(0x3a2a10);
    add("DejaVuSerif-Bold.ttf", 1, 0, 1, 1, l, None);
    // Coralnoise: coral lower case on scanlines.
    l = Look(Hex(0xff9a8a), Hex(0xff5a3a));
    l.stripes = 3;
    l.stripeDepth = 0.5f;
    l.glow = 5;
    l.glowColour = Scale(Hex(0xff4a6a), 0.35f);
    add("DejaVuSans-Bold.ttf", 2, 0, 1, 0, l, None);
    // Dunemark: condensed sand capitals with a deep extrusion.
    l = Look(Hex(0xffe8b0), Hex(0xe0a860));
    l.extrude = 5;
    l.extrudeColour = Hex(0x8a4a20);
    add("DejaVuSansCondensed-Bold.ttf", 1, 0, 1, 2, l, None);
    // Eskerfold: thin icy capitals, widely spaced, with a cold glow.
    l = Look(Hex(0xe8ffff), Hex(0x9ae0ff));
    l.glow = 7;
    l.glowColour = Scale(Hex(0x40c0ff), 0.6f);
    add("DejaVuSans-ExtraLight.ttf", 1, 0, 1, 4, l, None);
    // Fjellglow: green neon tubes.
    l = Look(Hex(0xe0ffe0), Hex(0x90ffa0));
    l.outlineOnly = true;
    l.glow = 8;
    l.glowColour = Scale(Hex(0x20ff60), 0.6f);
    add("DejaVuSans-Bold.ttf", 0, 0, 1, 1, l, None);
    // Glimmerhaus: gold italics that sparkle.
    l = Look(Hex(0xfff0b0), Hex(0xd8a030));
    l.bevel = 2;
    add("DejaVuSerif-BoldItalic.ttf", 0, 0, 1, 0, l, Sparkles);
    // Hexaquill: mono capitals in violet, extruded.
    l = Look(Hex(0xff9aff), Hex(0xa04aff));
    l.extrude = 3;
    l.extrudeColour = Hex(0x4a1a8a);
    add("DejaVuSansMono-Bold.ttf", 1, 0, 1, 0, l, None);
    // Ivorytide: ivory serif capitals over a blue wave.
    l = Look(Hex(0xfffaf0), Hex(0xe8dcc0));
    add("DejaVuSerif.ttf", 1, 0, 1, 2, l, Wave);
    // Jadecrown: jade with a gold rim.
    l = Look(Hex(0x8affc8), Hex(0x1aa878));
    l.bevel = 3;
    l.outline = 1.5f;
    l.outlineColour = Hex(0xffc850);
    add("DejaVuSans-Bold.ttf", 0, 0, 1, 0, l, None);
    // Kelpwire: teal mono lower case behind wires.
    l = Look(Hex(0x7affe8), Hex(0x1a9a9a));
    l.glow = 6;
    l.glowColour = Scale(Hex(0x10a0a0), 0.5f);
    add("DejaVuSansMono.ttf", 2, 0, 1, 0, l, Rings);
    // Lumenvault: bright oblique capitals, blazing.
    l = Look(Hex(0xffffff), Hex(0xfff06a));
    l.glow = 12;
    l.glowColour = Scale(Hex(0xffd040), 0.7f);
    add("DejaVuSans-BoldOblique.ttf", 1, 0, 1, 0, l, None);
    // Mirthwerk: a rainbow across condensed letters.
    l = Look(Hex(0xffffff), Hex(0xffffff));
    l.outline = 1;
    l.outlineColour = Hex(0x404040);
    add("DejaVuSansCondensed-Bold.ttf", 0, 0, 1, 1, l, Rainbow);
    // Nightorchard: violet to pink serif italics with a purple glow.
    l = Look(Hex(0xd8a0ff), Hex(0xff5aa8));
    l.glow = 9;
    l.glowColour = Scale(Hex(0x8a30ff), 0.55f);
    add("DejaVuSerif-BoldItalic.ttf", 2, 0, 1, 0, l, None);
    // Obsidrift: wide dark chrome with a red edge.
    l = Look(Hex(0xb0b8c8), Hex(0x505868));
    l.bevel = 3;
    l.chrome = true;
    l.outline = 1.2f;
    l.outlineColour = Hex(0xff3020);
    add("DejaVuSans-Bold.ttf", 1, 0, 1.35f, 0, l, None);
    // Pixelfjord: blocky pixels, rasterised small and enlarged.
    l = Look(Hex(0x9ae8ff), Hex(0x3a6aff));
    add("DejaVuSansMono-Bold.ttf", 0, 0, 1, 0, l, Pixels);
    // Quartzkin: rose quartz, bevelled, white rim.
    l = Look(Hex(0xffd0e8), Hex(0xff8ac0));
    l.bevel = 3;
    l.chrome = true;
    l.outline = 1;
    l.outlineColour = Hex(0xffffff);
    add("DejaVuSans-Bold.ttf", 0, 0, 1, 0, l, None);
    // Rustbloom: weathered rust.
    l = Look(Hex(0xff9a4a), Hex(0xa04010));
    l.bevel = 2;
    l.shadow = 2;
    add("DejaVuSerif-Bold.ttf", 0, 0, 1, 0, l, Grunge);
    // Solvane: sunset colours, the letters sliced like a setting sun.
    l = Look(Hex(0xfff080), Hex(0xff3a2a));
    l.outline = 1.2f;
    l.outlineColour = Hex(0x3a0a20);
    add("DejaVuSans-BoldOblique.ttf", 1, 0, 1, 1, l, SunsetCut);
    return s;
}

static std::string ApplyCase(const char *name, int mode)
{
    std::string t = name;
    for (char &ch : t) {
        if (mode == 1) ch = char(std::toupper(uint8_t(ch)));
        if (mode == 2) ch = char(std::tolower(uint8_t(ch)));
    }
    return t;
}

// Renders a logo: text mask fitted into the frame, the look, then the style's extra. The
// logo dims towards the screen's middle, where the end text lies over the two columns: the
// left column (`left`) dims to its right, the right column to its left.
static Picture RenderLogo(const char *text, const LogoStyle &style, int margin, bool left)
{
    TextStyle ts;
    ts.fontFile = style.font;
    ts.pixelSize = 40.0f;
    ts.slant = style.slant;
    ts.stretchX = style.stretch;
    ts.tracking = style.tracking;
    Field mask;
    int innerH = LogoMaxHeight - 2 * margin - (style.extra == Wave ? 12 : 0) - int(style.look.extrude);
    int innerW = LogoMaxWidth - 2 * margin - int(style.look.extrude);
    if (style.extra == Pixels) {
        // Small and sharp, then blown up to blocks of 3x3.
        const int block = 3;
        Field small;
        ts.pixelSize = 12.0f;
        RenderTextFit(text, ts, innerW / block, innerH / block, 0, small);
        mask = MakeField(small.width * block, small.height * block, 0.0f);
        for (int y = 0; y < mask.height; ++y)
            for (int x = 0; x < mask.width; ++x)
                mask.values[size_t(y) * mask.width + x] = small.values[size_t(y / block) * small.width + x / block] > 0.45f ? 1.0f : 0.0f;
    } else {
        RenderTextFit(text, ts, innerW, innerH, 0, mask);
    }
    int w = std::min(LogoMaxWidth, mask.width + 2 * margin + int(style.look.extrude));
    int h = std::min(LogoMaxHeight, mask.height + 2 * margin + int(style.look.extrude) + (style.extra == Wave ? 12 : 0));
    Field placed = PlaceField(mask, w, h, margin, margin);
    Canvas c = MakeCanvas(w, h, Colour{0, 0, 0});

    if (style.extra == SunsetCut) {
        // The sunset cut: the lower half of the letters sliced by gaps that widen downwards.
        int top = h, bottom = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (placed.values[size_t(y) * w + x] > 0.5f) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        float mid = float(top + bottom) * 0.5f;
        for (int y = 0; y < h; ++y) {
            float below = (float(y) - mid) / std::max(1.0f, float(bottom) - mid);
            if (below <= 0.0f) continue;
            float period = 5.0f, phase = Fract((float(y) - mid) / period);
            float gap = 0.15f + 0.35f * below;
            if (phase < gap)
                for (int x = 0; x < w; ++x) placed.values[size_t(y) * w + x] = 0.0f;
        }
    }
    if (style.extra == Rings) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float wire = std::fabs(float(y) - (float(h) * 0.5f + float(h) * 0.32f * std::sin(float(x) * 0.09f)));
                float wire2 = std::fabs(float(y) - (float(h) * 0.5f - float(h) * 0.3f * std::sin(float(x) * 0.07f + 1.0f)));
                float v = SmoothStep(1.2f, 0.2f, wire) + SmoothStep(1.2f, 0.2f, wire2);
                c.pixels[size_t(y) * w + x] = Scale(Hex(0x208a7a), Clamp01(v) * 0.8f);
            }
    }
    DrawLettering(c, placed, style.look);
    if (style.extra == Rainbow || style.extra == Grunge || style.extra == Pixels) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                size_t i = size_t(y) * w + x;
                float a = placed.values[i];
                if (a <= 0.0f) continue;
                Colour &p = c.pixels[i];
                if (style.extra == Rainbow) {
                    Colour hue = CosinePalette(float(x) / float(w) * 0.9f, Rgb(0.6f, 0.6f, 0.6f), Rgb(0.4f, 0.4f, 0.4f),
                                               Rgb(1, 1, 1), Rgb(0.0f, 0.33f, 0.67f));
                    p = Mix(p, Mul(p, hue), a);
                } else if (style.extra == Grunge) {
                    float n = Fbm(float(x) / 6.0f, float(y) / 6.0f, 0, 4, 0.5f, 401);
                    p = Scale(p, 0.6f + 0.5f * SmoothStep(-0.4f, 0.5f, n));
                } else {
                    // Pixels: each block's lower rows darker, like a stepped bevel.
                    float row = float((y - margin) % 3);
                    p = Scale(p, 1.0f - row * 0.12f);
                }
            }
    }
    if (style.extra == Wave) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float wy = float(h) - 7.0f + 3.0f * std::sin(float(x) * 0.16f);
                float d = std::fabs(float(y) - wy);
                Colour &p = c.pixels[size_t(y) * w + x];
                p = Add(p, Scale(Hex(0x4a9aff), SmoothStep(1.6f, 0.3f, d) + 0.3f * std::exp(-d / 2.0f)));
            }
    }
    if (style.extra == Sparkles) {
        Rng rng{0x5ba4c1e5ULL};
        for (int k = 0; k < 5; ++k) {
            float sx = RandomRange(rng, float(margin), float(w - margin)), sy = RandomRange(rng, float(margin), float(h - margin));
            float size = RandomRange(rng, 3.0f, 7.0f);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    float dx = std::fabs(float(x) - sx), dy = std::fabs(float(y) - sy);
                    float g = std::exp(-dx / 0.8f) * std::exp(-dy / size) + std::exp(-dy / 0.8f) * std::exp(-dx / size);
                    Colour &p = c.pixels[size_t(y) * w + x];
                    p = Add(p, Scale(Rgb(1.0f, 0.95f, 0.8f), g));
                }
        }
    }
    // The logo's edges fade to black so that no glow is cut off in a straight line, and the
    // faintest tones become black: every pixel is added onto the background, and a ground
    // that is almost black would show the logo's rectangle.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float edge = float(std::min({x, y, w - 1 - x, h - 1 - y}));
            Colour &p = c.pixels[size_t(y) * w + x];
            p = Scale(p, SmoothStep(0.0f, float(margin), edge));
            if (std::max({p.r, p.g, p.b}) < 2.0f / 255.0f) p = Colour{0, 0, 0};
        }
    for (int x = 0; x < w; ++x) {
        float inward = float(left ? x : w - 1 - x) / float(std::max(1, w - 1));
        float dim = 1.0f - (1.0f - LogoInnerLevel) * SmoothStep(LogoFadeFrom, 1.0f, inward);
        for (int y = 0; y < h; ++y) {
            Colour &p = c.pixels[size_t(y) * w + x];
            p = Scale(p, dim);
            if (std::max({p.r, p.g, p.b}) < 2.0f / 255.0f) p = Colour{0, 0, 0};
        }
    }
    return Quantize(c, 256, DitherDiffusion, Full);
}

Picture MakeGreetingHeading()
{
    LogoStyle style{"DejaVuSerif-BoldItalic.ttf", 0, 0.0f, 1.0f, 1.0f, Look(Hex(0xffffff), Hex(0xffc040)), None};
    style.look.bevel = 2;
    style.look.glow = 9;
    style.look.glowColour = Scale(Hex(0xff8a30), 0.55f);
    return RenderLogo("greetings", style, 7, true);  // logo 0: the left column
}

Picture MakeGreetingLogo(int group)
{
    static const std::vector<LogoStyle> styles = Styles();
    const LogoStyle &style = styles[size_t(group) % styles.size()];
    std::string text = ApplyCase(GreetingGroups[group].name, style.caseMode);
    int margin = 2 + int(std::ceil(std::max(style.look.glow * 0.6f, style.look.outline + 1.0f)));
    // Logo i of the list is group i - 1; even logos scroll down the left column.
    return RenderLogo(text.c_str(), style, margin, (group + 1) % 2 == 0);
}
