// The two stills: the planet Korvelin (640x480) and a portrait-format aurora over a lake
// (360x480), both dithered into 256 colours.
#include <algorithm>
#include <cmath>

#include "tools/mkdata/pictures.h"

static Colour StarField(int x, int y, uint32_t seed, float density)
{
    float s = HashUnit(x, y, seed);
    if (s < 1.0f - density) return Colour{0, 0, 0};
    float b = (s - (1.0f - density)) / density;
    b = b * b * b;
    uint32_t tint = Hash3(x, y, seed + 1) % 3;
    Colour t = tint == 0 ? Rgb(1.0f, 0.9f, 0.8f) : (tint == 1 ? Rgb(0.8f, 0.88f, 1.0f) : Rgb(1, 1, 1));
    return Scale(t, 0.3f + 1.2f * b);
}

// KORVELIN: a banded gas giant with rings and a small moon, lit from the upper left.
Picture MakePlanetPicture()
{
    const int w = 640, h = 480;
    Canvas c = MakeCanvas(w, h, Colour{0, 0, 0});
    const float px = 360.0f, py = 268.0f, pr = 170.0f;
    // Light direction (towards the light), view along -z.
    const float lx = -0.78f, ly = -0.36f, lz = 0.51f;
    // Rings lie in a plane tilted towards the viewer: a point at ring radius r and angle a
    // is at (r cos a, r sin a * tiltY) on screen, rotated by the ring's roll.
    const float tilt = 0.28f, roll = -0.32f;
    const float cr = std::cos(roll), sr = std::sin(roll);
    const Colour bands[] = {Hex(0xf2e3c4), Hex(0xd9b27c), Hex(0xb8743f), Hex(0xe8c99a), Hex(0x8f5a3a),
                            Hex(0xd8a46a), Hex(0xf6ead2), Hex(0xa86a44), Hex(0xcfa070)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            // Sky: stars and a faint nebula.
            Colour col = StarField(x, y, 201, 0.006f);
            float neb = Fbm(fx / 160.0f, fy / 160.0f, 0, 6, 0.55f, 202);
            float neb2 = Fbm(fx / 90.0f + 5.0f, fy / 90.0f, 0, 5, 0.5f, 203);
            Colour nebCol = Mix(Hex(0x2a0e4a), Hex(0x0e3a5a), Clamp01(0.5f + neb2));
            col = Add(col, Scale(nebCol, SmoothStep(-0.1f, 0.6f, neb) * 0.55f));
            col = Add(col, Scale(Hex(0x6a1e3a), SmoothStep(0.3f, 0.8f, neb * neb2 + 0.4f) * 0.2f));

            // Ring coordinates of this pixel.
            float dx = fx - px, dy = fy - py;
            float rx = dx * cr + dy * sr, ry = (-dx * sr + dy * cr) / tilt;
            float rr = std::hypot(rx, ry) / pr;
            bool ringFront = ry > 0.0f;  // the half of the ring nearer the viewer

            auto ringColour = [&](float &alpha) {
                alpha = 0.0f;
                if (rr < 1.35f || rr > 2.25f) return Colour{0, 0, 0};
                float n = 0.5f + 0.5f * GradientNoise(rr * 40.0f, 0.5f, 0, 204) + 0.2f * GradientNoise(rr * 70.0f, 0.5f, 0, 205);
                float gap = SmoothStep(0.0f, 0.02f, std::fabs(rr - 1.78f)) * SmoothStep(0.0f, 0.01f, std::fabs(rr - 2.05f));
                alpha = Clamp01(n) * gap * SmoothStep(1.35f, 1.42f, rr) * (1.0f - SmoothStep(2.15f, 2.25f, rr)) * 0.85f;
                Colour rc = Mix(Hex(0xcab89a), Hex(0x8a7a6a), Clamp01((rr - 1.35f) / 0.9f));
                // The planet's shadow: follow the ray from the ring point towards the light.
                float pz = ry * std::sqrt(1.0f - tilt * tilt);
                float b = dx * lx + dy * ly + pz * lz;
                float cc = dx * dx + dy * dy + pz * pz - pr * pr;
                float disc = b * b - cc;
                float shadow = (disc > 0.0f && -b + std::sqrt(disc) > 0.0f) ? SmoothStep(0.0f, pr * pr * 0.02f, disc) : 0.0f;
                float lit = (0.35f + 0.65f * Clamp01(0.5f - (rx * lx + ry * tilt * ly) / (2.2f * pr))) * (1.0f - 0.85f * shadow);
                return Scale(rc, lit);
            };

            float a = 0.0f;
            Colour ring = ringColour(a);
            if (!ringFront && a > 0.0f) col = Mix(col, ring, a);

            // The planet.
            float d = std::hypot(dx, dy) / pr;
            if (d < 1.0f) {
                float nz = std::sqrt(1.0f - d * d);
                float nx = dx / pr, ny = dy / pr;
                // Latitude along the planet's tilted axis.
                float lat = -nx * sr + ny * cr;
                float lon = (nx * cr + ny * sr) / std::max(0.05f, std::sqrt(1.0f - lat * lat));
                float warp = Fbm(lon * 2.0f, lat * 6.0f, 0, 5, 0.55f, 206);
                float t = lat * 4.5f + warp * 0.35f + 0.15f * GradientNoise(lon * 5.0f, lat * 30.0f, 0, 207);
                Colour surf = Gradient(bands, 9, Fract(t * 0.5f + 0.5f));
                // A storm oval.
                float so = std::hypot((lon - 0.25f) * 1.0f, (lat - 0.32f) * 2.6f);
                float storm = SmoothStep(0.16f, 0.08f, so);
                float swirl = 0.5f + 0.5f * std::sin(so * 60.0f + warp * 6.0f);
                surf = Mix(surf, Mix(Hex(0xb24a2a), Hex(0xf0b080), swirl), storm);
                float diff = nx * lx + ny * ly + nz * lz;
                float lit = SmoothStep(-0.15f, 0.35f, diff) * (0.35f + 0.75f * std::max(0.0f, diff));
                Colour pc = Scale(surf, lit);
                // Limb darkening and a thin blue atmosphere on the lit rim.
                pc = Scale(pc, 0.6f + 0.4f * std::pow(nz, 0.4f));
                float rim = std::pow(1.0f - nz, 3.0f) * SmoothStep(-0.2f, 0.4f, diff);
                pc = Add(pc, Scale(Hex(0x7ab0ff), rim * 0.8f));
                // Ring shadow on the planet: a band where the ring plane hides the light.
                float shadowBand = std::fabs(lat + 0.22f);
                pc = Scale(pc, 0.55f + 0.45f * SmoothStep(0.02f, 0.06f, shadowBand));
                float edge = SmoothStep(1.0f, 0.994f, d);
                col = Mix(col, pc, edge);
            } else {
                // Atmosphere halo outside the limb.
                float halo = std::exp(-(d - 1.0f) * 28.0f);
                float side = Clamp01(0.3f + (dx * lx + dy * ly) / pr);
                col = Add(col, Scale(Hex(0x4a7ae0), halo * side * 0.5f));
            }
            if (ringFront && a > 0.0f) col = Mix(col, ring, a);

            // A small moon at the upper left, cratered.
            float mx = 118.0f, my = 110.0f, mr = 34.0f;
            float md = std::hypot(fx - mx, fy - my) / mr;
            if (md < 1.0f) {
                float nz = std::sqrt(1.0f - md * md);
                float nx = (fx - mx) / mr, ny = (fy - my) / mr;
                // Dark seas and small craters, each with a lit rim on the sunward side.
                float maria = SmoothStep(0.0f, 0.35f, Fbm(nx * 1.8f + 3.0f, ny * 1.8f, 0, 4, 0.5f, 209));
                CellSample cs = CellNoise(nx * 5.0f + 10.0f, ny * 5.0f + 10.0f, 0, 208);
                float pit = SmoothStep(0.28f, 0.18f, cs.f1);
                float rimSide = ((nx * 5.0f + 10.0f - cs.cx) * lx + (ny * 5.0f + 10.0f - cs.cy) * ly) / std::max(cs.f1, 1e-3f);
                float rim = SmoothStep(0.34f, 0.27f, cs.f1) * (1.0f - pit);
                float tex = 0.85f - 0.3f * maria - 0.2f * pit * rimSide + 0.25f * rim;
                float diff = std::max(0.0f, nx * lx + ny * ly + nz * lz);
                Colour mc = Scale(Hex(0xc4c0d0), tex * (0.03f + 1.05f * diff));
                col = Mix(col, mc, SmoothStep(1.0f, 0.96f, md));
            }
            c.pixels[size_t(y) * w + x] = col;
        }
    }
    return Quantize(c, 256, DitherDiffusion, Palette6);
}

// PELMO640: portrait. An aurora over a mountain lake at night; the picture is shown
// centred between black bands, so palette entry 0 is black.
Picture MakePortraitPicture()
{
    const int w = 360, h = 480;
    const float shore = 330.0f;
    Canvas c = MakeCanvas(w, h, Colour{0, 0, 0});
    auto sky = [&](float fx, float fy) {
        float t = Clamp01(fy / shore);
        Colour col = Mix(Hex(0x02030c), Hex(0x0a2a3a), std::pow(t, 1.5f));
        col = Add(col, StarField(int(fx), int(fy), 301, 0.01f * (1.0f - t)));
        // Three aurora curtains: bright lower edges, rays fading upwards.
        for (int k = 0; k < 3; ++k) {
            float base = 150.0f + 40.0f * float(k) + 35.0f * std::sin(fx / (70.0f + 25.0f * k) + float(k) * 1.7f) +
                         18.0f * Fbm(fx / 60.0f, float(k) * 3.1f, 0, 3, 0.5f, 302 + k);
            float above = base - fy;
            if (above < -6.0f) continue;
            float rays = 0.55f + 0.45f * RidgedFbm(fx / 9.0f + float(k) * 5.0f, fy / 200.0f, 0, 3, 305 + k);
            float edge = std::exp(-std::max(0.0f, -above) / 2.0f);
            float falloff = std::exp(-std::max(0.0f, above) / (45.0f + 20.0f * k));
            float strength = rays * edge * falloff * (k == 1 ? 0.9f : 0.7f);
            Colour low = Hex(0x3aff9a), high = k == 2 ? Hex(0xc040ff) : Hex(0x5a80ff);
            Colour ac = Mix(low, high, Clamp01(above / 110.0f));
            col = Add(col, Scale(ac, strength * 0.75f));
        }
        // Moon.
        float md = std::hypot(fx - 282.0f, fy - 64.0f);
        col = Add(col, Scale(Hex(0xa0b8ff), 0.35f * std::exp(-md / 30.0f)));
        if (md < 13.0f) {
            float cres = std::hypot(fx - 287.0f, fy - 61.0f);
            float lit = SmoothStep(11.0f, 13.5f, cres);
            col = Mix(col, Hex(0xf4f0e0), SmoothStep(13.0f, 12.0f, md) * (0.15f + 0.85f * lit));
        }
        return col;
    };
    auto ridge = [&](int k, float fx) {
        const float base[3] = {250.0f, 288.0f, 316.0f};
        const float amp[3] = {110.0f, 56.0f, 24.0f};
        float r = RidgedFbm(fx / (170.0f - 40.0f * k) + float(k) * 11.0f, float(k) * 2.0f, 0, 6, 310 + k);
        return base[k] - amp[k] * r;
    };
    auto land = [&](float fx, float fy, Colour col) {
        const Colour tone[3] = {Hex(0x26384e), Hex(0x141e2e), Hex(0x05080e)};
        for (int k = 0; k < 3; ++k) {
            float top = ridge(k, fx);
            if (fy < top) continue;
            float below = fy - top;
            // Rock faces: streaks running down the slope, lit from the moon on the right.
            float sx = fx / (26.0f + 14.0f * k) + below / 70.0f, sy = fy / (40.0f + 10.0f * k);
            float rock = Fbm(sx, sy, 0, 5, 0.55f, 312 + k);
            float rockRight = Fbm(sx + 0.05f, sy, 0, 5, 0.55f, 312 + k);
            float lit = Clamp01(0.5f + (rockRight - rock) * 12.0f);
            Colour m = Scale(tone[k], 0.7f + 0.6f * lit);
            if (k == 0) {
                // Snow on the far range, blue in the shadows and pale where the moon falls.
                float snow = SmoothStep(0.0f, 0.25f, rock + 0.25f - below / 140.0f);
                Colour snowCol = Mix(Hex(0x2e4a6e), Hex(0xb0cce0), lit);
                m = Mix(m, snowCol, snow * 0.75f);
                // The aurora's green on the upper slopes.
                m = Add(m, Scale(Hex(0x1a6a4a), 0.35f * std::exp(-below / 60.0f)));
            }
            float haze = std::exp(-below / 25.0f) * (k == 0 ? 0.2f : 0.1f);
            col = Mix(m, Hex(0x2a6a6a), haze);
        }
        // Pines along the shore, in layered tiers.
        for (int j = -1; j <= 1; ++j) {
            int cell = int(std::floor(fx / 7.0f)) + j;
            float cx = (float(cell) + 0.2f + 0.6f * HashUnit(cell, 1, 316)) * 7.0f;
            float height = 10.0f + 26.0f * std::pow(HashUnit(cell, 2, 316), 1.5f);
            float treeTop = shore - 2.0f - height;
            if (fy <= treeTop || fy >= shore) continue;
            float down = (fy - treeTop) / height;
            float tier = Fract((fy - treeTop) / (height / 4.0f));
            float half = down * 5.0f * (0.55f + 0.45f * tier) + 0.5f;
            if (std::fabs(fx - cx) < half) col = Hex(0x010204);
        }
        return col;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            Colour col;
            if (fy < shore) {
                col = land(fx, fy, sky(fx, fy));
            } else {
                // The lake: a mirror broken by slow ripples, darker towards the viewer.
                float depth = (fy - shore) / (h - shore);
                float rip = GradientNoise(fx / 40.0f, fy / (3.0f + 10.0f * depth), 0, 320) * (1.0f + 3.5f * depth);
                float my = shore - (fy - shore) - 1.0f;
                float mx = fx + rip;
                Colour m = land(mx, my, sky(mx, my));
                col = Scale(m, 0.6f - 0.35f * depth);
                col = Add(col, Scale(Hex(0x061018), 0.6f));
                // Ripple lines catching the light.
                float streak = SmoothStep(0.5f, 0.8f, GradientNoise(fx / 30.0f, fy / 1.5f, 0, 321));
                col = Add(col, Scale(Hex(0x4a9a8a), streak * 0.18f * (1.0f - depth)));
            }
            c.pixels[size_t(y) * w + x] = col;
        }
    }
    return Quantize(c, 256, DitherDiffusion, Palette6);
}
