/*
 * Paints lettering onto a canvas in layers, back to front: glow, shadow, extrusion, then outline
 * and letter face in one last pass. A coverage mask drives everything, together with two distance
 * fields made from it, one measured outside the ink for glow and outline, one inside for bevel and
 * neon edge. Each layer blends with the pixels already there, so the order of the passes decides
 * what covers what.
 */
#include "tools/mkdata/lettering.h"

#include <algorithm>
#include <cmath>

// The chrome look: a reflection of a bright sky over a dark horizon and a warm ground.
static Colour ChromeEnvironment(float ry)
{
    const Colour stops[] = {Hex(0x1a3a8a), Hex(0x6aa0ff), Hex(0xe8f2ff), Hex(0xffffff),
                            Hex(0x3a2410), Hex(0x8a5a2a), Hex(0xf0c080)};
    return Gradient(stops, 7, Clamp01(0.5f + 0.5f * ry));
}

// Mask and canvas must have equal dimensions, because one index serves both.
void DrawLettering(Canvas &canvas, const Field &mask, const LetterLook &look)
{
    int w = canvas.width, h = canvas.height;
    Field inverse = mask;
    for (float &v : inverse.values) v = 1.0f - v;
    float limit = std::max({look.glow, look.outline, look.bevel, look.shadow + 2.0f, look.extrude + 2.0f, 4.0f});
    Field outside = DistanceOutside(mask, limit + 2.0f);
    // The limit is at least 3, beyond the 2.5 pixels the neon edge reads even when there is no
    // bevel.
    Field inside = DistanceOutside(inverse, std::max(look.bevel, 1.0f) + 2.0f);

    // Ink extent for the fill gradient.
    int top = h, bottom = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (mask.values[size_t(y) * w + x] > 0.5f) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Without a pixel above half coverage, top stays at h and bottom at 0, so an empty mask leaves
    // the canvas untouched.
    if (bottom < top) return;

    // Glow and shadow go under everything.
    if (look.glow > 0.0f) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float d = outside.values[size_t(y) * w + x];
                // The glow falls to exp(-2.2), about 0.11, at the glow radius; inside the ink it
                // is zero.
                float g = std::exp(-d * 2.2f / look.glow) * (d > 0 ? 1.0f : 0.0f);
                Colour &p = canvas.pixels[size_t(y) * w + x];
                p = Add(p, Scale(look.glowColour, g));
            }
    }
    int so = int(std::lround(look.shadow));
    if (so > 0) {
        Field soft = BlurField(mask, std::max(1, so / 2), false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Reading up and to the left moves the shadow down and to the right. It darkens
                // what is there: full coverage at alpha 0.6 leaves 40 percent.
                float s = FieldAt(soft, x - so, y - so) * look.shadowAlpha;
                Colour &p = canvas.pixels[size_t(y) * w + x];
                p = Scale(p, 1.0f - s);
            }
    }
    if (look.extrude > 0.0f) {
        int steps = int(std::ceil(look.extrude));
        // The farthest copy goes first so that nearer, lighter ones cover it: with 4 steps the
        // shade rises from 0.55 to about 0.89.
        for (int k = steps; k >= 1; --k) {
            float shade = 0.55f + 0.45f * float(steps - k) / float(steps);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    float a = FieldAt(mask, x - k, y - k);
                    // Positions beyond the left or top edge count as empty, so ink touching the
                    // border is not smeared into the extrusion.
                    if (x - k < 0 || y - k < 0) a = 0.0f;
                    if (a <= 0.0f) continue;
                    Colour &p = canvas.pixels[size_t(y) * w + x];
                    p = Mix(p, Scale(look.extrudeColour, shade), a);
                }
        }
    }
    // A direction kept in a Colour: towards the upper left and the viewer, as y grows downwards.
    // It is already close to unit length.
    Colour light3{-0.55f, -0.65f, 0.52f};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            size_t i = size_t(y) * w + x;
            float a = mask.values[i];
            float dOut = outside.values[i];
            Colour &p = canvas.pixels[i];
            if (look.outline > 0.0f && dOut > 0.0f) {
                // A width of 3 is solid up to distance 2.5 and gone at 3.5. This comes before the
                // coverage test below, which skips the pixels outside the ink.
                float o = 1.0f - SmoothStep(look.outline - 0.5f, look.outline + 0.5f, dOut);
                p = Mix(p, look.outlineColour, o);
            }
            if (a <= 0.0f) continue;
            float t = float(y - top) / float(std::max(1, bottom - top));
            Colour fill = Mix(look.fillTop, look.fillBottom, t);
            float nx = 0.0f, ny = 0.0f, nz = 1.0f;
            if (look.bevel > 0.0f) {
                // The square root rounds the shoulder, and past the bevel width the surface is
                // level. With bevel 4, distance 1 gives height 1.6 and the plateau is 3.2.
                auto height = [&](int xx, int yy) {
                    xx = std::clamp(xx, 0, w - 1);
                    yy = std::clamp(yy, 0, h - 1);
                    float d = inside.values[size_t(yy) * w + xx];
                    float m = mask.values[size_t(yy) * w + xx];
                    float hh = std::min(d, look.bevel) / look.bevel;
                    return (m > 0.5f ? std::sqrt(hh) : 0.0f) * look.bevel * 0.8f;
                };
                // Central differences give the slope; the normal leans against it, and on the
                // plateau it stays (0, 0, 1).
                nx = -(height(x + 1, y) - height(x - 1, y)) * 0.5f;
                ny = -(height(x, y + 1) - height(x, y - 1)) * 0.5f;
                float l = std::sqrt(nx * nx + ny * ny + 1.0f);
                nx /= l;
                ny /= l;
                nz = 1.0f / l;
            }
            Colour col;
            if (look.chrome) {
                // Reflect the view ray (0,0,-1) about the normal; its y picks the horizon band.
                float ry = 2.0f * nz * ny;
                // The tilt runs from -0.65 at the top of the ink to 0.65 at the bottom, so even a
                // level face shows the sky-to-ground sweep.
                float tilt = (t - 0.5f) * 1.3f;
                col = ChromeEnvironment(std::clamp(tilt + ry * 1.2f, -1.0f, 1.0f));
                col = Mul(col, Mix(Rgb(1, 1, 1), look.fillTop, 0.35f));
            } else if (look.bevel > 0.0f) {
                // A level face gets 0.45 + 0.75 * 0.52 = 0.84 of its fill; slopes facing the light
                // go up to about 1.2.
                float diff = nx * light3.r + ny * light3.g + nz * light3.b;
                col = Scale(fill, 0.45f + 0.75f * std::max(0.0f, diff));
            } else {
                col = fill;
            }
            if (look.bevel > 0.0f) {
                // The half vector between the light and the viewer at (0, 0, 1); the high power
                // keeps the highlight small.
                float hx = light3.r, hy = light3.g, hz = light3.b + 1.0f;
                float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
                float specular = std::pow(std::max(0.0f, (nx * hx + ny * hy + nz * hz) / hl), 30.0f);
                col = Add(col, Scale(Rgb(1, 1, 1), specular * 0.6f));
            }
            if (look.stripes > 0.0f) {
                // With a period of 4 only the last row of each four is darkened, since exactly 0.5
                // does not count.
                float s = Fract(float(y) / look.stripes);
                if (s > 0.5f) col = Scale(col, 1.0f - look.stripeDepth);
            }
            if (look.outlineOnly) {
                // A neon tube along the letter's edge: a white-hot core in the fill's colour.
                float edge = 1.0f - SmoothStep(0.5f, 2.5f, inside.values[i]);
                Colour tube = Add(Scale(fill, 1.1f), Scale(Rgb(1, 1, 1), 0.35f));
                // This replaces the colour worked out above, so chrome, bevel light and stripes do
                // not show; the interior keeps 12 percent of the fill.
                col = Mix(Scale(fill, 0.12f), tube, edge);
            }
            // Partial coverage at the letter's rim lets the layers beneath show through, which
            // keeps the edges smooth.
            p = Mix(p, col, Clamp01(a));
        }
    }
}
