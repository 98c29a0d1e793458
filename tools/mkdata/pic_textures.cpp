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

// Weave: domain-warped marble in many hues. Only its margins are seen at first, drawn
// into view by the waves and smeared through the mixing table, so it wants strong
// colour and fine veins more than composition.
Picture MakeWeavePicture()
{
    const int w = 320, h = 200;
    Canvas c = MakeCanvas(w, h, Colour{0, 0, 0});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float u = float(x) / 80.0f, v = float(y) / 80.0f;
            float qx = Fbm(u, v, 0, 5, 0.5f, 11), qy = Fbm(u + 5.2f, v + 1.3f, 0, 5, 0.5f, 12);
            float rx = Fbm(u + 3.0f * qx + 1.7f, v + 3.0f * qy + 9.2f, 0, 5, 0.52f, 13);
            float ry = Fbm(u + 3.0f * qx + 8.3f, v + 3.0f * qy + 2.8f, 0, 5, 0.52f, 14);
            float f = Fbm(u + 3.5f * rx, v + 3.5f * ry, 0, 6, 0.55f, 15);
            float t = 0.5f + 0.5f * f;
            Colour base = CosinePalette(t * 1.3f + 0.25f * qx, Rgb(0.5f, 0.45f, 0.5f), Rgb(0.5f, 0.5f, 0.45f),
                                        Rgb(1.0f, 1.0f, 1.0f), Rgb(0.0f, 0.33f, 0.67f));
            float vein = std::pow(1.0f - std::fabs(std::sin((f * 9.0f + rx * 4.0f) * 3.14159f)), 10.0f);
            float shade = 0.35f + 0.65f * SmoothStep(-0.6f, 0.7f, rx + ry * 0.5f);
            Colour col = Scale(base, shade);
            col = Mix(col, Rgb(1.0f, 0.95f, 0.85f), vein * 0.55f);
            float depth = SmoothStep(0.15f, 0.9f, std::sqrt(qx * qx + qy * qy));
            col = Mix(col, Mul(col, Rgb(0.35f, 0.3f, 0.55f)), depth * 0.6f);
            c.pixels[size_t(y) * w + x] = col;
        }
    }
    return Quantize(c, 256, DitherDiffusion, Shaped);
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
            float spec = std::pow(std::max(0.0f, Dot(nrm, half)), 40.0f) * SmoothStep(0.05f, 0.2f, gap);
            // Water tints the light blue-green and darkens the cracks.
            Colour col = Mul(albedo, Rgb(0.72f, 0.88f, 0.92f));
            col = Scale(col, 0.25f + 0.85f * diff);
            col = Add(col, Scale(Rgb(0.9f, 1.0f, 1.0f), spec * 0.45f));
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
                bool split = (p.w > 16 || p.h > 16) && (RandomUnit(rng) < 0.75f || p.w > 32 || p.h > 32);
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
        int style = int((kind >> 8) % 10);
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
    Vec3 light = Normalise(Vec3{-0.4f, -0.7f, 0.6f});
    Canvas c = MakeCanvas(n, n, Colour{0, 0, 0});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            size_t i = size_t(y) * n + x;
            float u = float(x) / float(n) * 8.0f, v = float(y) / float(n) * 8.0f;
            Vec3 nrm = HeightNormal(height, x, y, 2.5f, true);
            float diff = std::max(0.0f, Dot(nrm, light));
            Vec3 half = Normalise(Vec3{light.x, light.y, light.z + 1.0f});
            float spec = std::pow(std::max(0.0f, Dot(nrm, half)), 24.0f);
            float grime = 0.5f + 0.5f * Fbm(u, v, 8, 5, 0.55f, 51);
            float scratches = std::pow(RidgedFbm(u * 2.0f, v * 0.5f, 16, 2, 52), 8.0f);
            Colour a = Scale(albedo.pixels[i], 0.65f + 0.5f * grime);
            a = Add(a, Scale(Rgb(0.5f, 0.5f, 0.5f), scratches * 0.25f));
            float cavity = 0.55f + 0.45f * Clamp01(height.values[i] + 0.3f);
            Colour col = Scale(a, (0.2f + 0.9f * diff) * cavity);
            col = Add(col, Scale(Rgb(0.85f, 0.9f, 1.0f), spec * 0.35f));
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
            Colour col = Gradient(bronze, 5, Clamp01(0.15f + 0.6f * light));
            float u = float(x) / 256.0f, v = float(y) / 256.0f;
            float patina = 0.5f + 0.5f * Fbm(u * 8.0f, v * 8.0f, 8, 4, 0.55f, 61);
            col = Mix(col, Mul(col, Rgb(0.7f, 0.95f, 0.85f)), SmoothStep(0.6f, 0.9f, patina) * 0.6f);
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
            moulding(4.0f, 4.0f, 0.9f);
            moulding(12.0f, 4.0f, 0.75f);
            moulding(20.0f, 3.0f, 1.0f);
            moulding(99.0f, 4.0f, 1.0f);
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

// Sqtback: the backdrop behind the column, a dusk over a range of mountains. Cool colours
// so the bronze column stands out; at most 128 colours, shown at indices 128..255.
Picture MakeColumnBackdrop()
{
    const int w = 320, h = 200;
    Canvas c = MakeCanvas(w, h, Colour{0, 0, 0});
    const Colour sky[] = {Hex(0x050720), Hex(0x141447), Hex(0x3a2470), Hex(0x8a3c7c), Hex(0xe07a5f), Hex(0xf7c68a)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float fx = float(x), fy = float(y);
            float t = Clamp01(fy / 150.0f);
            Colour col = Gradient(sky, 6, t * t * 0.9f + t * 0.1f);
            // Sun low behind the mountains.
            float sd = std::hypot(fx - 232.0f, (fy - 128.0f) * 1.1f);
            col = Add(col, Scale(Rgb(1.0f, 0.6f, 0.35f), 0.5f * std::exp(-sd / 40.0f)));
            col = Add(col, Scale(Rgb(1.0f, 0.85f, 0.6f), SmoothStep(15.0f, 12.0f, sd)));
            // Streaks of cloud lit from below.
            float cl = Fbm(fx / 90.0f, fy / 18.0f, 0, 5, 0.5f, 71);
            float cloud = SmoothStep(0.1f, 0.5f, cl) * SmoothStep(20.0f, 60.0f, fy) * (1.0f - SmoothStep(100.0f, 135.0f, fy));
            Colour cloudCol = Mix(Hex(0x40205a), Hex(0xff9a6a), Clamp01(1.0f - std::fabs(fy - 110.0f) / 80.0f));
            col = Mix(col, cloudCol, cloud * 0.7f);
            // Stars in the upper sky.
            if (HashUnit(x, y, 72) > 0.994f) col = Add(col, Scale(Rgb(0.8f, 0.85f, 1.0f), (1.0f - t) * HashUnit(x, y, 73)));
            // Three ridges, nearer ones darker and bluer.
            const float base[3] = {128.0f, 146.0f, 168.0f};
            const float amp[3] = {24.0f, 20.0f, 16.0f};
            const Colour tone[3] = {Hex(0x5a3a6e), Hex(0x2a2048), Hex(0x0c0a1c)};
            for (int k = 0; k < 3; ++k) {
                float ridge = base[k] - amp[k] * (0.6f + 0.6f * RidgedFbm(fx / (160.0f - 40.0f * k), float(k) * 7.3f, 0, 5, 80 + k));
                if (fy > ridge) {
                    float haze = Clamp01((fy - ridge) / 60.0f);
                    Colour m = Mix(tone[k], Scale(tone[k], 0.6f), haze);
                    float rim = std::exp(-(fy - ridge) / 1.5f) * (k == 0 ? 0.5f : 0.25f);
                    col = Add(m, Scale(Rgb(1.0f, 0.6f, 0.45f), rim));
                }
            }
            c.pixels[size_t(y) * w + x] = col;
        }
    }
    return Quantize(c, 128, DitherDiffusion, Shaped);
}
