// The scenes' textures: the weave's marble, the ripple's pebbles, the feedback swirl, the
// circler's hull plating, the column's surface and the column's backdrop.
#include <algorithm>
#include <cmath>

#include "tools/mkdata/pictures.h"

namespace {
struct Vec3 {
    float x, y, z;
};
}  // namespace

static Vec3 Normalise(Vec3 v)
{
    float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0 ? Vec3{v.x / l, v.y / l, v.z / l} : v;
}

static float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Surface normal of a height field at (x, y), wrapping around the edges when `wrap`.
static Vec3 HeightNormal(const Field &h, int x, int y, float strength, bool wrap)
{
    auto at = [&](int xx, int yy) {
        if (wrap) {
            xx = (xx % h.width + h.width) % h.width;
            yy = (yy % h.height + h.height) % h.height;
            return h.values[size_t(yy) * h.width + xx];
        }
        return FieldAt(h, xx, yy);
    };
    float dx = (at(x + 1, y) - at(x - 1, y)) * strength;
    float dy = (at(x, y + 1) - at(x, y - 1)) * strength;
    return Normalise(Vec3{-dx, -dy, 1.0f});
}

Canvas Downsample(const Canvas &big, int factor)
{
    Canvas out = MakeCanvas(big.width / factor, big.height / factor, Colour{0, 0, 0});
    float norm = 1.0f / float(factor * factor);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            Colour s{0, 0, 0};
            for (int j = 0; j < factor; ++j)
                for (int i = 0; i < factor; ++i)
                    s = Add(s, big.pixels[size_t(y * factor + j) * big.width + x * factor + i]);
            out.pixels[size_t(y) * out.width + x] = Scale(s, norm);
        }
    return out;
}

// Weave: agate, domain-warped bands of many hues parted by dark veins. Only its margins are
// seen at first, drawn into view by the waves and smeared through the mixing table, so it
// wants strong colour and fine structure more than composition.
Picture MakeWeavePicture()
{
    const int w = 320, h = 200;
    // A closed loop of hues, so the bands can cycle through it without a jump.
    const Colour hues[] = {Hex(0x1a0b3a), Hex(0x4a1a7a), Hex(0xa02a8a), Hex(0xe0405a), Hex(0xf08a3a),
                           Hex(0xf8d070), Hex(0x6ac8a0), Hex(0x1a7a9a), Hex(0x10306a), Hex(0x1a0b3a)};
    // Rendered at twice the size, so that the thin veins stay whole lines.
    const int k = 2;
    Canvas c = MakeCanvas(w * k, h * k, Colour{0, 0, 0});
    for (int y = 0; y < h * k; ++y) {
        for (int x = 0; x < w * k; ++x) {
            float u = float(x) / (130.0f * k), v = float(y) / (130.0f * k);
            float qx = Fbm(u, v, 0, 4, 0.5f, 11), qy = Fbm(u + 5.2f, v + 1.3f, 0, 4, 0.5f, 12);
            float rx = Fbm(u + 2.5f * qx + 1.7f, v + 2.5f * qy + 9.2f, 0, 4, 0.5f, 13);
            float ry = Fbm(u + 2.5f * qx + 8.3f, v + 2.5f * qy + 2.8f, 0, 4, 0.5f, 14);
            float f = Fbm(u + 2.8f * rx, v + 2.8f * ry, 0, 4, 0.45f, 15);
            // Bands follow the warped field; each band holds one hue, lit towards its middle.
            float band = f * 3.2f + qx * 1.2f;
            float inBand = Fract(band);
            Colour col = Gradient(hues, 10, Fract(band * 0.13f + 0.5f + 0.35f * rx));
            float ridge = std::sin(inBand * 3.14159f);
            col = Scale(col, 0.35f + 0.62f * std::pow(ridge, 0.6f));
            // Thin dark veins at the band edges, with a pale rim beside them.
            float edge = std::min(inBand, 1.0f - inBand);
            col = Mix(col, Hex(0x07030f), SmoothStep(0.07f, 0.01f, edge) * 0.8f);
            col = Mix(col, Hex(0xfff0d8), SmoothStep(0.05f, 0.1f, edge) * SmoothStep(0.16f, 0.1f, edge) * 0.35f);
            // Fine grain, and a slow light across the slab.
            float grain = GradientNoise(float(x) / (3.0f * k), float(y) / (3.0f * k), 0, 16);
            col = Scale(col, (0.92f + 0.08f * grain) * (0.75f + 0.35f * SmoothStep(-0.5f, 0.5f, ry)));
            c.pixels[size_t(y) * w * k + x] = col;
        }
    }
    return Quantize(Downsample(c, k), 256, DitherDiffusion, Shaped);
}

// Ripple: pebbles under clear water, with caustic light playing over them. Everything
// repeats every 256 pixels, because the ripple reads the picture with wrap-around.
Picture MakeRippleTexture()
{
    const int n = 256;
    const int period = 7;  // pebbles across the tile
    Field height = MakeField(n, n, 0.0f);
    std::vector<uint32_t> ids(size_t(n) * n);
    std::vector<float> edge(size_t(n) * n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float u = float(x) / float(n) * period, v = float(y) / float(n) * period;
            // A little warp makes the stones less regular.
            float wu = u + 0.18f * Fbm(u * 1.5f, v * 1.5f, period * 1, 3, 0.5f, 21);
            float wv = v + 0.18f * Fbm(u * 1.5f + 7.0f, v * 1.5f, period * 1, 3, 0.5f, 22);
            CellSample s = CellNoise(wu, wv, period, 23);
            float gap = s.f2 - s.f1;
            float dome = SmoothStep(0.02f, 0.45f, gap);
            dome = std::sqrt(dome);
            float grain = Fbm(u * 6.0f, v * 6.0f, period * 6, 3, 0.5f, 24);
            height.values[size_t(y) * n + x] = dome * 6.0f + grain * 0.35f;
            ids[size_t(y) * n + x] = s.id;
            edge[size_t(y) * n + x] = gap;
        }
    }
    const Colour stones[] = {Hex(0xb08d6a), Hex(0x8a8f96), Hex(0xc9b48e), Hex(0x6f5a4b), Hex(0x9fa77c),
                             Hex(0xa0614a), Hex(0x5d6b7a), Hex(0xd2c6b0), Hex(0x7c7063), Hex(0x8e7a9a)};
    Vec3 light = Normalise(Vec3{-0.5f, -0.6f, 0.65f});
    Canvas c = MakeCanvas(n, n, Colour{0, 0, 0});
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            size_t i = size_t(y) * n + x;
            float u = float(x) / float(n) * period, v = float(y) / float(n) * period;
            Vec3 nrm = HeightNormal(height, x, y, 1.0f, true);
            uint32_t id = ids[i];
            Colour albedo = stones[id % 10];
            float vary = 0.85f + 0.3f * float((id >> 8) & 255) / 255.0f;
            albedo = Scale(albedo, vary);
            float speck = Fbm(u * 9.0f, v * 9.0f, period * 9, 2, 0.5f, 25 + (id & 7));
            albedo = Scale(albedo, 0.9f + 0.2f * speck);
            float gap = edge[i];
            Colour grout = Hex(0x2a3a34);
            albedo = Mix(grout, albedo, SmoothStep(0.0f, 0.08f, gap));
            float diff = std::max(0.0f, Dot(nrm, light));
            Vec3 half = Normalise(Vec3{light.x, light.y, light.z + 1.0f});
            float specular = std::pow(std::max(0.0f, Dot(nrm, half)), 40.0f) * SmoothStep(0.05f, 0.2f, gap);
            // Water tints the light blue-green and darkens the cracks.
            Colour col = Mul(albedo, Rgb(0.72f, 0.88f, 0.92f));
            col = Scale(col, 0.25f + 0.85f * diff);
            col = Add(col, Scale(Rgb(0.9f, 1.0f, 1.0f), specular * 0.45f));
            c.pixels[i] = col;
        }
    }
    // Caustic network, tiled: ridges of a warped periodic noise.
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float u = float(x) / float(n) * 4.0f, v = float(y) / float(n) * 4.0f;
            float wu = u + 0.5f * Fbm(u, v, 4, 3, 0.5f, 31);
            float wv = v + 0.5f * Fbm(u + 3.1f, v + 1.7f, 4, 3, 0.5f, 32);
            float r = RidgedFbm(wu, wv, 4, 3, 33);
            float caustic = std::pow(r, 6.0f);
            size_t i = size_t(y) * n + x;
            c.pixels[i] = Add(c.pixels[i], Scale(Rgb(0.55f, 0.75f, 0.7f), caustic * 0.7f));
        }
    }
    return Quantize(c, 256, DitherOrdered, Shaped, 0.035f);
}

// Feedback: a swirl of flame colours on one smooth ramp from black to white. The scene
// averages palette indices, so neighbouring indices must be neighbouring colours; the end
// sequence shows the same picture, darkened, behind the greetings.
Picture MakeFeedbackPicture()
{
    const int n = 256;
    Field f = MakeField(n, n, 0.0f);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float u = float(x) / float(n) * 3.0f, v = float(y) / float(n) * 3.0f;
            float qx = Fbm(u, v, 3, 4, 0.5f, 41), qy = Fbm(u + 4.1f, v + 2.3f, 3, 4, 0.5f, 42);
            float g = Fbm(u + 1.6f * qx, v + 1.6f * qy, 3, 5, 0.55f, 43);
            float bands = 0.5f + 0.5f * std::sin((g * 5.0f + qx * 2.0f) * 3.14159f);
            f.values[size_t(y) * n + x] = 0.55f * (0.5f + 0.5f * g * 1.4f) + 0.45f * bands;
        }
    }
    // Spread the values over the whole ramp by rank, softened so the darks stay deep.
    std::vector<float> sorted = f.values;
    std::sort(sorted.begin(), sorted.end());
    for (float &v : f.values) {
        float rank = float(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin()) / float(sorted.size());
        v = 0.8f * rank + 0.2f * Clamp01(v);
    }
    const Colour stops[] = {Hex(0x000000), Hex(0x0b0630), Hex(0x2a0b5e), Hex(0x6a1470), Hex(0xb02a55),
                            Hex(0xe0602a), Hex(0xf7a531), Hex(0xfde08a), Hex(0xffffff)};
    return RampPicture(f, stops, 9, 256, Palette6, 0.9f);
}

// Circler: the tunnel's wall, hull plates of a ship. Rows run into the depth of the tunnel
// and columns around it; both wrap, so the plating repeats every 256 pixels.
Picture MakeCirclerTexture()
{
    const int n = 256;
    Field height = MakeField(n, n, 0.0f);
    Canvas albedo = MakeCanvas(n, n, Colour{0.4f, 0.42f, 0.46f});
    Canvas glow = MakeCanvas(n, n, Colour{0, 0, 0});
    Rng rng{0x5eed0007ULL};
    struct Plate {
        int x, y, w, h;
    };
    std::vector<Plate> plates;
    // Split each 64x64 block into plates; the blocks tile, so the plates do too.
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 4; ++bx) {
            std::vector<Plate> work{{bx * 64, by * 64, 64, 64}};
            while (!work.empty()) {
                Plate p = work.back();
                work.pop_back();
                bool split = (p.w > 16 || p.h > 16) && (RandomUnit(rng) < 0.45f || p.w > 64 || p.h > 32);
                if (!split) {
                    plates.push_back(p);
                    continue;
                }
                bool vertical = p.w > p.h || (p.w == p.h && RandomUnit(rng) < 0.5f);
                if (vertical) {
                    int cut = (p.w / 16 > 1) ? 16 * (1 + int(RandomUnit(rng) * float(p.w / 16 - 1))) : p.w / 2;
                    work.push_back({p.x, p.y, cut, p.h});
                    work.push_back({p.x + cut, p.y, p.w - cut, p.h});
                } else {
                    int cut = (p.h / 16 > 1) ? 16 * (1 + int(RandomUnit(rng) * float(p.h / 16 - 1))) : p.h / 2;
                    work.push_back({p.x, p.y, p.w, cut});
                    work.push_back({p.x, p.y + cut, p.w, p.h - cut});
                }
            }
        }
    const Colour metals[] = {Hex(0x6c7480), Hex(0x5a6370), Hex(0x7f8791), Hex(0x4f5866), Hex(0x8a8a84)};
    for (const Plate &p : plates) {
        uint32_t kind = NextRandom(rng);
        Colour base = metals[kind % 5];
        float lift = 0.4f + 0.6f * RandomUnit(rng);
        int style = int((kind >> 8) % 14);
        if (style == 0) base = Hex(0xb87a2c);  // painted plate
        if (style == 1) base = Hex(0x2f6f78);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                int gx = p.x + x, gy = p.y + y;
                size_t i = size_t(gy) * n + gx;
                float ex = float(std::min(x, p.w - 1 - x)), ey = float(std::min(y, p.h - 1 - y));
                float e = std::min(ex, ey);
                // Bevelled edges: a groove at the seam, a chamfer up to the plate.
                float hgt = e < 1.0f ? 0.0f : (e < 3.0f ? (e - 1.0f) * 0.5f : 1.0f);
                hgt *= lift;
                Colour col = base;
                if (style == 2 && ((x + y) / 4) % 2 == 0 && e >= 3) col = Hex(0xc9a227);  // hazard stripes
                if (style == 2 && ((x + y) / 4) % 2 == 1 && e >= 3) col = Hex(0x1c1c1c);
                if (style == 3 && e >= 4 && p.h >= 16 && (y % 6) < 3 && x > 4 && x < p.w - 5) hgt -= 0.6f;  // vents
                if (style == 4 && e >= 3) {
                    // A light strip along the plate.
                    bool along = p.w >= p.h;
                    float c = along ? std::fabs(float(y) - float(p.h - 1) * 0.5f) : std::fabs(float(x) - float(p.w - 1) * 0.5f);
                    if (c < 1.6f) {
                        glow.pixels[i] = Rgb(0.3f, 0.9f, 1.0f);
                        hgt = lift * 0.7f;
                        col = Rgb(0.8f, 1.0f, 1.0f);
                    } else if (c < 6.0f) {
                        glow.pixels[i] = Scale(Rgb(0.1f, 0.45f, 0.55f), (6.0f - c) / 6.0f);
                    }
                }
                // Rivets in the corners.
                for (int k = 0; k < 4; ++k) {
                    float rx = (k & 1) ? float(p.w) - 4.5f : 3.5f, ry = (k & 2) ? float(p.h) - 4.5f : 3.5f;
                    float d = std::hypot(float(x) - rx, float(y) - ry);
                    if (p.w >= 12 && p.h >= 12 && d < 1.6f) hgt += (1.6f - d) * 0.6f;
                }
                height.values[i] = hgt;
                albedo.pixels[i] = col;
            }
    }
    // Two conduits run across the plating; in the tunnel they become rings.
    for (int y = 0; y < n; ++y) {
        for (float centre : {62.0f, 190.0f}) {
            float d = (float(y) + 0.5f - centre) / 5.0f;
            if (std::fabs(d) >= 1.0f) continue;
            for (int x = 0; x < n; ++x) {
                size_t i = size_t(y) * n + x;
                height.values[i] = 1.6f + 1.2f * std::sqrt(1.0f - d * d);
                bool clamp = (x % 32) < 3;
                albedo.pixels[i] = clamp ? Hex(0x9a9aa0) : Hex(0x8a4a2a);
                glow.pixels[i] = Colour{0, 0, 0};
            }
        }
    }
    Vec3 light = Normalise(Vec3{-0.4f, -0.7f, 0.6f});
    Canvas c = MakeCanvas(n, n, Colour{0, 0, 0});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            size_t i = size_t(y) * n + x;
            float u = float(x) / float(n) * 8.0f, v = float(y) / float(n) * 8.0f;
            Vec3 nrm = HeightNormal(height, x, y, 2.5f, true);
            float diff = std::max(0.0f, Dot(nrm, light));
            Vec3 half = Normalise(Vec3{light.x, light.y, light.z + 1.0f});
            float specular = std::pow(std::max(0.0f, Dot(nrm, half)), 24.0f);
            float grime = 0.5f + 0.5f * Fbm(u, v, 8, 5, 0.55f, 51);
            float scratches = std::pow(RidgedFbm(u * 2.0f, v * 0.5f, 16, 2, 52), 8.0f);
            Colour a = Scale(albedo.pixels[i], 0.65f + 0.5f * grime);
            a = Add(a, Scale(Rgb(0.5f, 0.5f, 0.5f), scratches * 0.25f));
            float cavity = 0.55f + 0.45f * Clamp01(height.values[i] + 0.3f);
            Colour col = Scale(a, (0.2f + 0.9f * diff) * cavity);
            col = Add(col, Scale(Rgb(0.85f, 0.9f, 1.0f), specular * 0.35f));
            col = Add(col, glow.pixels[i]);
            c.pixels[i] = col;
        }
    return Quantize(c, 256, DitherOrdered, Palette6, 0.03f);
}

// Sq: the column's surface. Each row wraps once around a slice of 16 faces, 16 texels a
// face; the scene draws the faces unlit, so the flutes and mouldings carry their own light.
// Bronze with lapis inlays, a capital at the top, a base at the bottom, and a spiral band
// that makes the column's twist easy to read. Indices 0..127: the backdrop uses 128..255.
Picture MakeColumnTexture()
{
    const int n = 256;
    Canvas c = MakeCanvas(n, n, Colour{0, 0, 0});
    const Colour bronze[] = {Hex(0x2a1606), Hex(0x6b3f12), Hex(0xb07a2e), Hex(0xe6c06a), Hex(0xfff2c4)};
    const Colour lapis[] = {Hex(0x050a2a), Hex(0x142a7a), Hex(0x2f55c0), Hex(0x8fb0ff)};
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float fu = float(x % 16) + 0.5f;  // across a face
            float t = (fu - 8.0f) / 8.0f;     // -1..1
            // A fluted face: lit in the middle, falling into shadow at the arrises.
            float flute = 1.0f - t * t;
            float light = 0.35f + 0.65f * flute + 0.25f * std::max(0.0f, -t) * (1.0f - std::fabs(t));
            Colour col = Gradient(bronze, 5, Clamp01(0.05f + 0.78f * std::pow(light, 1.4f)));
            float u = float(x) / 256.0f, v = float(y) / 256.0f;
            // Verdigris gathers in the hollows of the flutes.
            float patina = 0.5f + 0.5f * Fbm(u * 8.0f, v * 8.0f, 8, 4, 0.55f, 61);
            float hollow = std::fabs(t);
            col = Mix(col, Hex(0x3a8a7a), SmoothStep(0.5f, 0.85f, patina) * SmoothStep(0.5f, 0.95f, hollow) * 0.7f);
            // The spiral band: two turns down the column.
            float s = Fract(u * 2.0f + float(y) / 100.0f);
            float band = SmoothStep(0.0f, 0.03f, s) * (1.0f - SmoothStep(0.17f, 0.2f, s));
            if (band > 0.0f) {
                float inner = std::fabs(s - 0.1f) / 0.1f;
                float gem = 1.0f - inner * inner;
                Colour lap = Gradient(lapis, 4, Clamp01(0.2f + 0.7f * gem * (0.6f + 0.4f * flute)));
                float sparkle = HashUnit(x, y, 62) > 0.985f ? 1.0f : 0.0f;
                lap = Add(lap, Scale(Rgb(0.9f, 0.9f, 0.6f), sparkle * 0.6f));
                col = Mix(col, lap, band);
                // Gilded rims on both sides of the band.
                float rim = std::exp(-std::pow((s - 0.012f) / 0.008f, 2.0f)) + std::exp(-std::pow((s - 0.188f) / 0.008f, 2.0f));
                col = Mix(col, bronze[4], Clamp01(rim) * 0.8f);
            }
            // Mouldings: capital rows 0..24, a ring at the middle, base rows 176..199.
            auto moulding = [&](float centre, float halfWidth, float brightness) {
                float d = std::fabs(float(y) + 0.5f - centre) / halfWidth;
                if (d >= 1.0f) return;
                float roll = std::sqrt(1.0f - d * d);
                Colour m = Gradient(bronze, 5, Clamp01(0.1f + brightness * roll * (0.8f + 0.2f * flute)));
                col = m;
            };
            // A frieze of lapis diamonds in gold rims, one per face, under the capital and
            // above the base.
            for (float centre : {34.0f, 166.0f}) {
                float r = (float(y) + 0.5f - centre) / 7.0f, q = (fu - 8.0f) / 7.0f;
                float dia = std::fabs(r) + std::fabs(q);
                if (std::fabs(r) < 1.3f) col = Gradient(bronze, 5, 0.3f + 0.2f * flute);
                if (dia < 1.0f) col = Gradient(lapis, 4, Clamp01(1.0f - dia * 0.8f + 0.15f * (0.5f - r)));
                else if (dia < 1.25f) col = Gradient(bronze, 5, Clamp01(0.95f - (dia - 1.0f) * 2.0f));
            }
            // Garnets set in the middle ring.
            {
                float d = std::hypot(fu - 8.0f, float(y) + 0.5f - 99.0f);
                if (d < 5.0f) {
                    float dome = std::sqrt(1.0f - (d / 5.0f) * (d / 5.0f));
                    col = Mix(Hex(0x3a0208), Hex(0xe0304a), dome);
                    float glint = std::hypot(fu - 6.5f, float(y) + 0.5f - 97.5f);
                    col = Mix(col, Hex(0xffe0e0), SmoothStep(1.6f, 0.4f, glint));
                } else if (d < 6.2f) {
                    col = bronze[4];
                }
            }
            moulding(4.0f, 4.0f, 0.9f);
            moulding(12.0f, 4.0f, 0.75f);
            moulding(20.0f, 3.0f, 1.0f);
            if (std::hypot(fu - 8.0f, float(y) + 0.5f - 99.0f) >= 6.2f) moulding(99.0f, 7.0f, 1.0f);
            moulding(180.0f, 3.0f, 1.0f);
            moulding(188.0f, 4.0f, 0.75f);
            moulding(196.0f, 4.0f, 0.9f);
            // Rows past the column's last slice are never shown; keep them quiet.
            if (y >= 200) col = Scale(bronze[1], 0.6f);
            c.pixels[size_t(y) * n + x] = col;
        }
    }
    return Quantize(c, 128, DitherOrdered, Shaped, 0.03f);
}

// Sqtback: the backdrop behind the column: a great sun going down behind it over dunes,
// so the column stands dark against a blaze of light. At most 128 colours, shown through
// palette entries 128..255.
Picture MakeColumnBackdrop()
{
    const int k = 2, w = 320 * k, h = 200 * k;
    const float horizon = 142.0f;
    Canvas c = MakeCanvas(w, h, Colour{0, 0, 0});
    const Colour sky[] = {Hex(0x040a24), Hex(0x122a5a), Hex(0x4a2a6a), Hex(0xb03a5a), Hex(0xf07a3a), Hex(0xffc060)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float fx = (float(x) + 0.5f) / k, fy = (float(y) + 0.5f) / k;
            Colour col;
            if (fy < horizon) {
                float t = fy / horizon;
                col = Gradient(sky, 6, std::pow(t, 1.3f));
                // The sun, cut by thin bands towards its lower edge, in a wide glow.
                float sd = std::hypot(fx - 160.0f, fy - 112.0f);
                float starry = (1.0f - t) * (1.0f - t) * SmoothStep(70.0f, 140.0f, sd);
                if (HashUnit(int(fx), int(fy), 72) > 0.993f)
                    col = Add(col, Scale(Rgb(0.85f, 0.9f, 1.0f), starry * 1.2f * HashUnit(int(fx), int(fy), 73)));
                col = Add(col, Scale(Rgb(1.0f, 0.45f, 0.25f), 0.7f * std::exp(-std::max(0.0f, sd - 60.0f) / 45.0f)));
                float band = Fract((fy - 80.0f) / 9.0f);
                float cut = fy > 92.0f ? SmoothStep(0.0f, 0.08f, band - (fy - 92.0f) / 60.0f) : 1.0f;
                float disc = SmoothStep(62.0f, 60.0f, sd) * cut;
                Colour sunCol = Mix(Hex(0xfff0b0), Hex(0xff5a4a), Clamp01((fy - 52.0f) / 110.0f));
                col = Mix(col, sunCol, disc);
                // Long thin clouds across the sun.
                float cl = Fbm(fx / 120.0f, fy / 6.0f, 0, 4, 0.5f, 71);
                float cloud = SmoothStep(0.15f, 0.45f, cl) * SmoothStep(60.0f, 95.0f, fy) * (1.0f - SmoothStep(125.0f, 140.0f, fy));
                col = Mix(col, Mix(Hex(0x4a1a4a), Hex(0xff8a5a), SmoothStep(90.0f, 30.0f, sd)), cloud * 0.8f);
            } else {
                // Dunes in rows towards the horizon, backlit: dark faces turned to us, a bright
                // rim along each crest where the low sun grazes it.
                float d = (fy - horizon) / (200.0f - horizon);
                float z = 1.0f / (d + 0.05f);
                float dx = (fx - 160.0f) / 160.0f * z;
                float phase = z * 0.55f + 1.6f * Fbm(dx * 0.18f, z * 0.12f, 0, 4, 0.5f, 74) + 0.15f * dx;
                float p = Fract(phase);
                float height = p < 0.78f ? p / 0.78f : (1.0f - p) / 0.22f;
                float crest = SmoothStep(0.6f, 1.0f, height) * (p < 0.78f ? 1.0f : 0.4f);
                float ripple = 0.5f + 0.5f * std::sin(z * 9.0f + dx * 2.0f + height * 6.0f);
                Colour face = Mix(Hex(0x2a1430), Hex(0x8a3a3a), height * 0.8f + ripple * 0.08f);
                Colour sand = Mix(face, Hex(0xffa860), crest * 0.85f);
                // Sunlight pooling on the sand below the sun.
                float pool = std::exp(-std::fabs(fx - 160.0f) / (40.0f + 120.0f * d)) * (1.0f - d);
                sand = Add(sand, Scale(Hex(0x8a3a20), pool * 0.6f * (0.5f + 0.5f * height)));
                col = Mix(Mix(Hex(0x8a3a4a), Hex(0xffa060), SmoothStep(120.0f, 0.0f, std::fabs(fx - 160.0f))), sand,
                          SmoothStep(0.0f, 0.15f, d));
                col = Scale(col, 0.9f - 0.35f * d);
            }
            c.pixels[size_t(y) * w + x] = col;
        }
    }
    return Quantize(Downsample(c, k), 128, DitherDiffusion, Shaped);
}
