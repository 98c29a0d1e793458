/*
 * Builds images in memory as float grids and reduces them to indexed-colour pictures. Hash-based
 * noise, FreeType text masks and the field filters (blur, dilate, distance, place, sample) produce
 * or reshape Field grids, while colour work happens on a Canvas. Two routes end in a Picture:
 * Quantize chooses a palette for a canvas and hands it to MapToPalette, and RampPicture turns a
 * field straight into indices along a gradient. Both store palette bytes through StoredComponent,
 * whose PaletteUse argument says how a byte will be turned back into a visible level. Apart from
 * the Rng passed in by the caller and the one FreeType library handle, results depend on the
 * arguments alone.
 */
#include "tools/mkdata/art.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

Canvas MakeCanvas(int width, int height, Colour fill)
{
    Canvas c;
    c.width = width;
    c.height = height;
    // Widening to size_t before the multiplication keeps large sizes from overflowing int.
    c.pixels.assign(size_t(width) * height, fill);
    return c;
}

Field MakeField(int width, int height, float fill)
{
    Field f;
    f.width = width;
    f.height = height;
    f.values.assign(size_t(width) * height, fill);
    return f;
}

// A NaN fails both comparisons and comes back unchanged.
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Eases from 0 at e0 to 1 at e1 with zero slope at both ends; a quarter of the way along gives
// 0.0625 * 2.5 = 0.156. Passing e0 greater than e1 gives a falling edge, but equal edges divide by
// zero.
float SmoothStep(float e0, float e1, float x)
{
    float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// Uses floor rather than truncation, so negative input also lands in the 0 to 1 range: -0.25 gives
// 0.75.
float Fract(float v) { return v - std::floor(v); }

Colour Hex(uint32_t rgb)
{
    return Colour{float((rgb >> 16) & 255) / 255.0f, float((rgb >> 8) & 255) / 255.0f,
                  float(rgb & 255) / 255.0f};
}

// Spreads the stops evenly over 0 to 1. With 5 stops, t = 0.6 becomes 2.4, so stops 2 and 3 are
// mixed with factor 0.4.
Colour Gradient(const Colour *stops, int count, float t)
{
    if (count == 1) return stops[0];
    t = Clamp01(t) * float(count - 1);
    int i = int(t);
    // At t = 1 there is no following stop, and mixing would read past the end of the array.
    if (i >= count - 1) return stops[count - 1];
    return Mix(stops[i], stops[i + 1], t - float(i));
}

// For each channel a is the centre, b the swing, c the number of cycles per unit of t and d the
// phase in turns. The result is not clamped and can leave 0 to 1.
Colour CosinePalette(float t, Colour a, Colour b, Colour c, Colour d)
{
    const float tau = 6.2831853f;
    return Colour{a.r + b.r * std::cos(tau * (c.r * t + d.r)), a.g + b.g * std::cos(tau * (c.g * t + d.g)),
                  a.b + b.b * std::cos(tau * (c.b * t + d.b))};
}

Colour Screen(Colour a, Colour b)
{
    return Colour{1.0f - (1.0f - Clamp01(a.r)) * (1.0f - Clamp01(b.r)),
                  1.0f - (1.0f - Clamp01(a.g)) * (1.0f - Clamp01(b.g)),
                  1.0f - (1.0f - Clamp01(a.b)) * (1.0f - Clamp01(b.b))};
}

// Each step can be undone (xor with a right shift, multiplication by an odd number), so different
// inputs always give different outputs. Zero maps to zero.
uint32_t Hash32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Hashes in a nested chain, seed first, then y, then x, so swapping x and y gives an unrelated
// value. The casts make negative coordinates wrap in a defined way.
uint32_t Hash3(int32_t x, int32_t y, uint32_t seed)
{
    return Hash32(uint32_t(x) * 0x9E3779B1U ^ Hash32(uint32_t(y) * 0x85EBCA77U ^ Hash32(seed)));
}

// Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and strictly
// below 1.
float HashUnit(int32_t x, int32_t y, uint32_t seed) { return float(Hash3(x, y, seed) >> 8) / 16777216.0f; }

uint32_t NextRandom(Rng &rng)
{
    // PCG-XSH-RR
    uint64_t old = rng.state;
    // The state moves on first, while the output below is computed from the old state. Changing
    // the order or the constants changes every sequence drawn from a given seed.
    rng.state = old * 6364136223846793005ULL + 1442695040888963407ULL;
    uint32_t xorshifted = uint32_t(((old >> 18) ^ old) >> 27);
    uint32_t rot = uint32_t(old >> 59);
    // The mask covers rot = 0, where a plain shift by 32 would be undefined; both halves are then
    // the same value and the result is simply xorshifted.
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

float RandomUnit(Rng &rng) { return float(NextRandom(rng) >> 8) / 16777216.0f; }

float RandomRange(Rng &rng, float lo, float hi) { return lo + (hi - lo) * RandomUnit(rng); }

static int WrapIndex(int i, int period)
{
    // A period of zero or less means no tiling. Otherwise the result lies in 0 to period - 1: the
    // remainder of a negative number is negative in C++, so -1 with period 8 gives -1 and is
    // lifted to 7.
    if (period <= 0) return i;
    i %= period;
    return i < 0 ? i + period : i;
}

static float LatticeGradient(int ix, int iy, int period, uint32_t seed, float fx, float fy)
{
    // Only the hash sees wrapped coordinates, which makes opposite edges share gradients. The low
    // 4 bits choose the direction and the next 8 turn it by up to 0.39 radians, just under one
    // step between directions.
    uint32_t h = Hash3(WrapIndex(ix, period), WrapIndex(iy, period), seed);
    // 16 evenly spread directions keep the noise free of axis bias.
    float angle = float(h & 15) * (6.2831853f / 16.0f) + float((h >> 4) & 255) * (0.39f / 256.0f);
    // Dot product of the unit gradient with the offset from this corner, so it is zero at the
    // corner itself.
    return std::cos(angle) * fx + std::sin(angle) * fy;
}

// Gradient noise over the unit cell containing the point, zero at every whole coordinate. It tiles
// when period is positive and the caller's coordinates span a whole number of periods.
float GradientNoise(float x, float y, int period, uint32_t seed)
{
    float fx0 = std::floor(x), fy0 = std::floor(y);
    int ix = int(fx0), iy = int(fy0);
    float fx = x - fx0, fy = y - fy0;
    // The quintic fade has zero first and second derivatives at 0 and 1, so cell borders do not
    // show as creases.
    float ux = fx * fx * fx * (fx * (fx * 6.0f - 15.0f) + 10.0f);
    float uy = fy * fy * fy * (fy * (fy * 6.0f - 15.0f) + 10.0f);
    float a = LatticeGradient(ix, iy, period, seed, fx, fy);
    float b = LatticeGradient(ix + 1, iy, period, seed, fx - 1.0f, fy);
    float c = LatticeGradient(ix, iy + 1, period, seed, fx, fy - 1.0f);
    float d = LatticeGradient(ix + 1, iy + 1, period, seed, fx - 1.0f, fy - 1.0f);
    float v = a + (b - a) * ux + (c - a) * uy + (a - b - c + d) * ux * uy;
    // With unit gradients the blend peaks at about 0.707, in the middle of a cell; the factor
    // stretches the range to roughly -1 to 1.
    return v * 1.41421356f;
}

// Sums octaves of doubling frequency and divides by the total amplitude, so the range stays that
// of one octave whatever the gain. At least one octave is needed, or the division is by zero.
float Fbm(float x, float y, int period, int octaves, float gain, uint32_t seed)
{
    float sum = 0.0f, amp = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * GradientNoise(x, y, period, seed + uint32_t(o) * 7919U);
        total += amp;
        amp *= gain;
        x *= 2.0f;
        y *= 2.0f;
        // The lattice must double along with the coordinates, or the higher octaves would no
        // longer meet at the tile's edge.
        if (period > 0) period *= 2;
    }
    return sum / total;
}

float RidgedFbm(float x, float y, int period, int octaves, uint32_t seed)
{
    float sum = 0.0f, amp = 1.0f, total = 0.0f, weight = 1.0f;
    for (int o = 0; o < octaves; ++o) {
        // Folding the noise at zero turns its zero crossings into ridges of height 1; squaring
        // then sharpens them.
        float n = 1.0f - std::fabs(GradientNoise(x, y, period, seed + uint32_t(o) * 104729U));
        n *= n;
        n *= weight;
        // Each octave is weighted by the one before it, so fine detail gathers on the ridges and
        // fades in the valleys. An octave value of 2/3 or more passes full weight on.
        weight = Clamp01(n * 1.5f);
        sum += amp * n;
        total += amp;
        amp *= 0.5f;
        x *= 2.0f;
        y *= 2.0f;
        if (period > 0) period *= 2;
    }
    return sum / total;
}

// Finds the nearest and second nearest feature points, one per unit cell, by searching the 3 by 3
// cells around the sample. The difference f2 - f1 falls to zero on the border between two cells.
CellSample CellNoise(float x, float y, int period, uint32_t seed)
{
    float fx0 = std::floor(x), fy0 = std::floor(y);
    int ix = int(fx0), iy = int(fy0);
    CellSample s{1e9f, 1e9f, 0, 0.0f, 0.0f};
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            // The hash uses the wrapped cell, but the point below is placed from the unwrapped
            // one, so distances stay right across the tile seam. The returned cx and cy are
            // therefore unwrapped and may lie outside the tile.
            int cx = WrapIndex(ix + dx, period), cy = WrapIndex(iy + dy, period);
            uint32_t h = Hash3(cx, cy, seed);
            // Points keep 0.1 away from their cell's sides, which stops neighbours from nearly
            // coinciding.
            float px = float(ix + dx) + float(h & 0xFFFF) / 65536.0f * 0.8f + 0.1f;
            float py = float(iy + dy) + float(h >> 16) / 65536.0f * 0.8f + 0.1f;
            float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            if (d < s.f1) {
                // The former nearest becomes the second nearest, so it must be saved before f1 is
                // overwritten.
                s.f2 = s.f1;
                s.f1 = d;
                // Hashed again so the id is not simply the bits that placed the point. Tiled
                // copies of a cell share the same id.
                s.id = Hash32(h);
                s.cx = px;
                s.cy = py;
            } else if (d < s.f2) {
                s.f2 = d;
            }
        }
    }
    return s;
}

std::string FontPath(const char *fontFile)
{
    return std::string("/usr/share/fonts/truetype/dejavu/") + fontFile;
}

// One FreeType library for the builder's whole run; faces are opened per call (cheap).
static FT_Library FreeTypeLibrary()
{
    // Lives until the process ends. A failed initialisation leaves null, so callers must test the
    // result, and a later call tries again.
    static FT_Library library = nullptr;
    if (!library && FT_Init_FreeType(&library) != 0) library = nullptr;
    return library;
}

// Draws one line of text as coverage from 0 to 1, cropped to its ink plus margin on every side.
// Returns false, leaving mask untouched, if FreeType or the font cannot be opened or no glyph
// leaves ink, as with a string of spaces.
bool RenderText(const char *text, const TextStyle &style, int margin, Field &mask)
{
    FT_Library lib = FreeTypeLibrary();
    if (!lib) return false;
    FT_Face face;
    if (FT_New_Face(lib, FontPath(style.fontFile).c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "mkdata: cannot open font %s\n", style.fontFile);
        return false;
    }
    // Sizes are in 1/64 point, and at 72 dpi one point is one pixel, so 20.5 pixels is passed as
    // 1312.
    FT_Set_Char_Size(face, FT_F26Dot6(style.pixelSize * 64.0f), 0, 72, 72);
    FT_Matrix m;
    // The matrix is 16.16 fixed point: 65536 is 1.0. A positive slant moves points right in
    // proportion to their height above the baseline.
    m.xx = FT_Fixed(style.stretchX * 65536.0f);
    m.xy = FT_Fixed(style.slant * 65536.0f);
    m.yx = 0;
    m.yy = 0x10000;

    // Two passes: measure the ink box, then draw.
    struct Ink {
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
    } ink;
    std::vector<float> canvas;
    int cw = 0, ch = 0, ox = 0, oy = 0;
    for (int pass = 0; pass < 2; ++pass) {
        float penX = 0.0f;
        FT_UInt previous = 0;
        for (const char *p = text; *p; ++p) {
            // Each byte is one character code, so multi-byte UTF-8 would be looked up as separate
            // characters.
            FT_UInt gi = FT_Get_Char_Index(face, FT_ULong(uint8_t(*p)));
            if (previous && gi && FT_HAS_KERNING(face)) {
                FT_Vector k;
                FT_Get_Kerning(face, previous, gi, FT_KERNING_DEFAULT, &k);
                // Kerning does not pass through the glyph transform, so the stretch is applied
                // here; the advance used below has already been stretched by FreeType.
                penX += float(k.x) / 64.0f * style.stretchX;
            }
            FT_Vector delta;
            // The pen splits into whole pixels, added to the bitmap position, and a fraction
            // rendered into the glyph. At 12.75 the glyph is shifted by 48/64 and placed from
            // column 12.
            float whole = std::floor(penX);
            delta.x = FT_Pos((penX - whole) * 64.0f);
            delta.y = 0;
            FT_Set_Transform(face, &m, &delta);
            // A glyph that fails to load is skipped without moving the pen, in both passes alike,
            // so the measured box still matches what is drawn.
            if (FT_Load_Glyph(face, gi, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) continue;
            FT_GlyphSlot g = face->glyph;
            // bitmap_top counts upwards from the baseline while rows here count downwards, hence
            // the sign.
            int gx = int(whole) + g->bitmap_left, gy = -g->bitmap_top;
            int bw = int(g->bitmap.width), bh = int(g->bitmap.rows);
            for (int y = 0; y < bh; ++y) {
                for (int x = 0; x < bw; ++x) {
                    uint8_t v = g->bitmap.buffer[y * g->bitmap.pitch + x];
                    if (!v) continue;
                    if (pass == 0) {
                        ink.x0 = std::min(ink.x0, gx + x);
                        ink.x1 = std::max(ink.x1, gx + x);
                        ink.y0 = std::min(ink.y0, gy + y);
                        ink.y1 = std::max(ink.y1, gy + y);
                    } else {
                        float &dst = canvas[size_t(gy + y + oy) * cw + (gx + x + ox)];
                        // Overlapping glyphs add their coverage, capped at full.
                        dst = std::min(1.0f, dst + float(v) / 255.0f);
                    }
                }
            }
            penX += float(g->advance.x) / 64.0f + style.tracking;
            previous = gi;
        }
        if (pass == 0) {
            if (ink.x1 < ink.x0) {
                FT_Done_Face(face);
                return false;
            }
            // The ink bounds are inclusive, hence the + 1. Ink from -3 to 96 with margin 4 gives a
            // width of 108 and an offset of 7, so the first inked column lands at 4.
            cw = ink.x1 - ink.x0 + 1 + 2 * margin;
            ch = ink.y1 - ink.y0 + 1 + 2 * margin;
            ox = margin - ink.x0;
            oy = margin - ink.y0;
            canvas.assign(size_t(cw) * ch, 0.0f);
        }
    }
    FT_Done_Face(face);
    mask.width = cw;
    mask.height = ch;
    mask.values = std::move(canvas);
    return true;
}

// Renders repeatedly, rescaling the font until the text fits the box, margins included. The style
// is a private copy, so the caller's size stays as it was. When six tries are not enough, mask
// still holds the last render.
bool RenderTextFit(const char *text, TextStyle style, int maxWidth, int maxHeight, int margin, Field &mask)
{
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (!RenderText(text, style, margin, mask)) return false;
        // The margin does not grow with the font, so it is taken off both sides. For a limit of
        // 200, margin 10 and a mask 370 wide the scale is 180 / 350 = 0.514.
        float sx = float(maxWidth - 2 * margin) / float(mask.width - 2 * margin);
        float sy = float(maxHeight - 2 * margin) / float(mask.height - 2 * margin);
        float s = std::min(sx, sy);
        // The first try is accepted only if it fills the box to within 4 percent; after that, any
        // size that fits will do, so the search does not hover around the limit.
        if (s >= 1.0f && s < 1.04f) return true;
        if (s >= 1.0f && attempt > 0) return true;
        // Shrinking goes half a percent further, because ink boxes are whole pixels and an exact
        // scale could still end one pixel too wide.
        style.pixelSize *= s * (s < 1.0f ? 0.995f : 1.0f);
        style.tracking *= s;
    }
    return mask.width <= maxWidth && mask.height <= maxHeight;
}

// Applies a box blur twice, rows into b and columns back into a, for a softer falloff than one box
// gives. The effect reaches 2 * radius pixels. With wrap the field is treated as a tile; otherwise
// edge values repeat.
Field BlurField(const Field &f, int radius, bool wrap)
{
    if (radius <= 0) return f;
    Field a = f, b = f;
    int w = f.width, h = f.height;
    float norm = 1.0f / float(2 * radius + 1);
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float s = 0.0f;
                for (int k = -radius; k <= radius; ++k) {
                    int xx = x + k;
                    xx = wrap ? WrapIndex(xx, w) : std::clamp(xx, 0, w - 1);
                    s += a.values[size_t(y) * w + xx];
                }
                b.values[size_t(y) * w + x] = s * norm;
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float s = 0.0f;
                for (int k = -radius; k <= radius; ++k) {
                    int yy = y + k;
                    yy = wrap ? WrapIndex(yy, h) : std::clamp(yy, 0, h - 1);
                    s += b.values[size_t(yy) * w + x];
                }
                a.values[size_t(y) * w + x] = s * norm;
            }
        }
    }
    return a;
}

// Takes the maximum over a disc, reading only the source so growth does not feed on itself.
// Samples beyond the border repeat the edge, and negative values rise to 0.
Field Dilate(const Field &f, int radius)
{
    Field out = f;
    int w = f.width, h = f.height;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float m = 0.0f;
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    // The added radius rounds the disc out to about radius + 0.5. For radius 2 the
                    // bound is 6, so offset (1, 2) counts and (2, 2) does not.
                    if (dx * dx + dy * dy > radius * radius + radius) continue;
                    m = std::max(m, FieldAt(f, x + dx, y + dy));
                }
            }
            out.values[size_t(y) * w + x] = m;
        }
    }
    return out;
}

// Gives each pixel its distance to the nearest mask pixel of at least 0.5, which is itself 0.
// Pixels farther than limit, or every pixel of an empty mask, get limit.
Field DistanceOutside(const Field &mask, float limit)
{
    int w = mask.width, h = mask.height;
    // Nearest-seed propagation (two raster passes), exact enough for bevels and glows.
    std::vector<int> sx(size_t(w) * h, -1), sy(size_t(w) * h, -1);
    Field d = MakeField(w, h, limit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (mask.values[size_t(y) * w + x] >= 0.5f) {
                sx[size_t(y) * w + x] = x;
                sy[size_t(y) * w + x] = y;
                d.values[size_t(y) * w + x] = 0.0f;
            }
    // Offers a pixel the seed its neighbour already found. The distance is measured straight to
    // that seed instead of adding up steps, so a seed 3 across and 4 down gives 5. A negative sx
    // marks a neighbour without a seed.
    auto relax = [&](int x, int y, int nx, int ny) {
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) return;
        size_t n = size_t(ny) * w + nx;
        if (sx[n] < 0) return;
        float dx = float(x - sx[n]), dy = float(y - sy[n]);
        float dist = std::sqrt(dx * dx + dy * dy);
        size_t i = size_t(y) * w + x;
        if (dist < d.values[i]) {
            d.values[i] = dist;
            sx[i] = sx[n];
            sy[i] = sy[n];
        }
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            relax(x, y, x - 1, y);
            relax(x, y, x, y - 1);
            relax(x, y, x - 1, y - 1);
            relax(x, y, x + 1, y - 1);
        }
        // The scan above only passes seeds rightwards within a row; this return run carries them
        // left before the next row reads them.
        for (int x = w - 1; x >= 0; --x) relax(x, y, x + 1, y);
    }
    // The second sweep mirrors the first, bringing seeds up from the rows below.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = w - 1; x >= 0; --x) {
            relax(x, y, x + 1, y);
            relax(x, y, x, y + 1);
            relax(x, y, x + 1, y + 1);
            relax(x, y, x - 1, y + 1);
        }
        for (int x = 0; x < w; ++x) relax(x, y, x - 1, y);
    }
    for (float &v : d.values) v = std::min(v, limit);
    return d;
}

// Copies the field onto a zeroed one with its top left at (x, y). Negative offsets are allowed,
// and whatever falls outside is cut off.
Field PlaceField(const Field &f, int width, int height, int x, int y)
{
    Field out = MakeField(width, height, 0.0f);
    for (int j = 0; j < f.height; ++j) {
        int yy = y + j;
        if (yy < 0 || yy >= height) continue;
        for (int i = 0; i < f.width; ++i) {
            int xx = x + i;
            if (xx < 0 || xx >= width) continue;
            out.values[size_t(yy) * width + xx] = f.values[size_t(j) * f.width + i];
        }
    }
    return out;
}

// Coordinates outside repeat the nearest edge value. The field must not be empty, or the clamp
// bounds would be reversed.
float FieldAt(const Field &f, int x, int y)
{
    x = std::clamp(x, 0, f.width - 1);
    y = std::clamp(y, 0, f.height - 1);
    return f.values[size_t(y) * f.width + x];
}

// Bilinear lookup in which whole coordinates hit pixel values exactly, with no half-pixel offset.
float SampleField(const Field &f, float x, float y)
{
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    float a = FieldAt(f, ix, iy), b = FieldAt(f, ix + 1, iy);
    float c = FieldAt(f, ix, iy + 1), d = FieldAt(f, ix + 1, iy + 1);
    return (a + (b - a) * tx) * (1.0f - ty) + (c + (d - c) * tx) * ty;
}

float Bayer8(int x, int y)
{
    static const uint8_t m[64] = {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                                  12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                                  3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                                  15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};
    // The half step centres the thresholds, which run from 1/128 to 127/128, so subtracting 0.5
    // gives offsets balanced around zero. The masks also handle negative coordinates.
    return (float(m[(y & 7) * 8 + (x & 7)]) + 0.5f) / 64.0f;
}

// The demo's quarter-sine brightening of a 6-bit component.
static int ShapeSine(int c) { return int(std::sin(double(c) * 0.0245436925) * 63.0 + 0.5) & 0xFF; }

// Finds the palette byte that will come closest to the wanted level once displayed; ShownComponent
// goes the other way.
uint8_t StoredComponent(float shown, PaletteUse use)
{
    shown = Clamp01(shown);
    if (use == Full) return uint8_t(std::lround(shown * 255.0f));
    int c6 = int(std::lround(shown * 63.0f));
    if (use == Shaped) {
        // Inverts the sine curve by trying all 64 inputs, the lowest winning a tie. A wanted 0.5
        // is level 32, which input 22 produces, so the byte is 22 * 4 + 1 = 89.
        int best = 0, bestErr = 1 << 30;
        for (int c = 0; c < 64; ++c) {
            int err = std::abs(ShapeSine(c) - c6);
            if (err < bestErr) {
                bestErr = err;
                best = c;
            }
        }
        c6 = best;
    }
    // Repeats the top two bits at the bottom so that 63 becomes 255 rather than 252; shifting
    // right by 2 recovers the 6-bit value.
    return uint8_t(c6 * 4 + (c6 >> 4));
}

static float ShownComponent(uint8_t stored, PaletteUse use)
{
    if (use == Full) return float(stored) / 255.0f;
    int c6 = stored >> 2;
    if (use == Shaped) c6 = ShapeSine(c6);
    return float(c6) / 63.0f;
}

Colour ShownColour(const Picture &picture, int index, PaletteUse use)
{
    const uint8_t *p = &picture.palette[size_t(index) * 3];
    return Colour{ShownComponent(p[0], use), ShownComponent(p[1], use), ShownComponent(p[2], use)};
}

static float Luma(Colour c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

namespace {
// One occupied histogram cell. Dividing the sums by count gives the true mean of its pixels, not
// the cell's centre.
struct Bin {
    float r, g, b;  // summed colours
    float count;
    int key;
};
struct Box {
    // The end is exclusive. The boxes together cover the bin list without overlap.
    int begin, end;  // range in the bin list
    float weight;
    float score;
    int axis;
};
}  // namespace

// Needs a non-zero count, which holds because Quantize drops empty bins first.
static float Channel(const Bin &b, int axis) { return axis == 0 ? b.r / b.count : (axis == 1 ? b.g / b.count : b.b / b.count); }

static void MeasureBox(std::vector<Bin> &bins, Box &box)
{
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    box.weight = 0.0f;
    for (int i = box.begin; i < box.end; ++i) {
        for (int a = 0; a < 3; ++a) {
            float v = Channel(bins[i], a);
            lo[a] = std::min(lo[a], v);
            hi[a] = std::max(hi[a], v);
        }
        box.weight += bins[i].count;
    }
    // Perceptual weights: green matters most, blue least.
    const float wgt[3] = {0.9f, 1.2f, 0.7f};
    box.axis = 0;
    float best = -1.0f;
    for (int a = 0; a < 3; ++a) {
        float range = (hi[a] - lo[a]) * wgt[a];
        if (range > best) {
            best = range;
            box.axis = a;
        }
    }
    // The root damps pixel count against colour spread: a green range of 0.5 over 10000 pixels
    // scores 36, while 0.1 over a million scores 14.4. A box with a single bin gets -1 and is
    // never split.
    box.score = (box.end - box.begin > 1) ? best * best * std::sqrt(box.weight) : -1.0f;
}

// Builds a palette by median cut over a histogram, refines it with k-means and maps the canvas to
// it. Entry 0 is reserved for black, so colours - 1 entries are left for the image.
Picture Quantize(const Canvas &canvas, int colours, DitherKind dither, PaletteUse use, float ditherStrength)
{
    // Histogram at 6 bits per channel.
    std::vector<Bin> all(64 * 64 * 64, Bin{0, 0, 0, 0, 0});
    for (const Colour &c0 : canvas.pixels) {
        Colour c{Clamp01(c0.r), Clamp01(c0.g), Clamp01(c0.b)};
        // Scaling by 63.999 keeps a full 1.0 in cell 63; 64 would spill into the next channel's
        // bits.
        int key = (int(c.r * 63.999f) << 12) | (int(c.g * 63.999f) << 6) | int(c.b * 63.999f);
        Bin &b = all[key];
        b.r += c.r;
        b.g += c.g;
        b.b += c.b;
        b.count += 1.0f;
        b.key = key;
    }
    std::vector<Bin> bins;
    for (const Bin &b : all)
        if (b.count > 0) bins.push_back(b);

    int wanted = colours - 1;  // entry 0 is black
    std::vector<Box> boxes;
    Box first{0, int(bins.size()), 0, 0, 0};
    MeasureBox(bins, first);
    boxes.push_back(first);
    while (int(boxes.size()) < wanted) {
        int pick = -1;
        float best = 0.0f;
        for (int i = 0; i < int(boxes.size()); ++i)
            if (boxes[i].score > best) {
                best = boxes[i].score;
                pick = i;
            }
        // No box can be split further, which happens when the image has fewer distinct bins than
        // wanted entries.
        if (pick < 0) break;
        Box box = boxes[pick];
        int axis = box.axis;
        // Sorts only this box's range, so the other boxes' indices stay valid. Breaking ties by
        // key keeps the order, and so the palette, independent of how std::sort treats equal
        // elements.
        std::sort(bins.begin() + box.begin, bins.begin() + box.end, [axis](const Bin &a, const Bin &b) {
            float va = Channel(a, axis), vb = Channel(b, axis);
            return va != vb ? va < vb : a.key < b.key;
        });
        // Cuts where half the pixels, not half the bins, are reached. With counts 5, 1, 1, 1 the
        // cut falls after the first bin. Stopping before the last bin leaves both halves with at
        // least one.
        float half = box.weight * 0.5f, acc = 0.0f;
        int cut = box.begin + 1;
        for (int i = box.begin; i < box.end - 1; ++i) {
            acc += bins[i].count;
            cut = i + 1;
            if (acc >= half) break;
        }
        Box a{box.begin, cut, 0, 0, 0}, b{cut, box.end, 0, 0, 0};
        MeasureBox(bins, a);
        MeasureBox(bins, b);
        boxes[pick] = a;
        boxes.push_back(b);
    }
    std::vector<Colour> centres;
    for (const Box &box : boxes) {
        float r = 0, g = 0, b = 0, n = 0;
        for (int i = box.begin; i < box.end; ++i) {
            r += bins[i].r;
            g += bins[i].g;
            b += bins[i].b;
            n += bins[i].count;
        }
        centres.push_back(Colour{r / n, g / n, b / n});
    }
    // A few rounds of k-means over the bins sharpen the median-cut boxes.
    for (int round = 0; round < 4; ++round) {
        std::vector<Colour> sum(centres.size(), Colour{0, 0, 0});
        std::vector<float> n(centres.size(), 0.0f);
        for (const Bin &bin : bins) {
            Colour c{bin.r / bin.count, bin.g / bin.count, bin.b / bin.count};
            int best = 0;
            float bd = 1e9f;
            for (int i = 0; i < int(centres.size()); ++i) {
                float dr = c.r - centres[i].r, dg = c.g - centres[i].g, db = c.b - centres[i].b;
                // Uses the same channel weights as the nearest search in MapToPalette, so both
                // agree on which colour is closest.
                float d = dr * dr * 0.8f + dg * dg + db * db * 0.6f;
                if (d < bd) {
                    bd = d;
                    best = i;
                }
            }
            // Adds the bin's sums rather than its mean, so every pixel counts equally in the new
            // centre.
            sum[best] = Add(sum[best], Colour{bin.r, bin.g, bin.b});
            n[best] += bin.count;
        }
        for (size_t i = 0; i < centres.size(); ++i)
            if (n[i] > 0) centres[i] = Scale(sum[i], 1.0f / n[i]);
    }
    // Orders the centres from dark to light, so the palette does not depend on the order in which
    // boxes were split.
    std::sort(centres.begin(), centres.end(), [](const Colour &a, const Colour &b) {
        float la = Luma(a), lb = Luma(b);
        if (la != lb) return la < lb;
        if (a.r != b.r) return a.r < b.r;
        return a.g < b.g;
    });
    std::vector<Colour> palette;
    // Black goes in after sorting, so it stays at index 0; unused entries at the end are black
    // too.
    palette.push_back(Colour{0, 0, 0});
    for (const Colour &c : centres) palette.push_back(c);
    while (int(palette.size()) < colours) palette.push_back(Colour{0, 0, 0});
    return MapToPalette(canvas, palette, dither, use, ditherStrength);
}

// Maps a canvas to a given palette. Indices are stored as bytes, so wanted must hold at least one
// and at most 256 colours.
Picture MapToPalette(const Canvas &canvas, const std::vector<Colour> &wanted, DitherKind dither, PaletteUse use,
                     float ditherStrength)
{
    Picture pic;
    pic.width = canvas.width;
    pic.height = canvas.height;
    // The palette size is rounded up to a power of two, at least 2: 17 colours give 32 entries.
    // The extra ones are zero and are never chosen, since the search stops at count.
    pic.colours = 2;
    while (pic.colours < int(wanted.size())) pic.colours *= 2;
    pic.palette.assign(size_t(pic.colours) * 3, 0);
    for (size_t i = 0; i < wanted.size(); ++i) {
        pic.palette[i * 3 + 0] = StoredComponent(wanted[i].r, use);
        pic.palette[i * 3 + 1] = StoredComponent(wanted[i].g, use);
        pic.palette[i * 3 + 2] = StoredComponent(wanted[i].b, use);
    }
    int count = int(wanted.size());
    // Matching uses the colours as they will appear after rounding and any sine shaping, so
    // diffusion corrects the real error on screen.
    std::vector<Colour> shown(count);
    for (int i = 0; i < count; ++i) shown[i] = ShownColour(pic, i, use);

    // Nearest entry per 6-bit colour cell, found on first use.
    std::vector<int16_t> cache(64 * 64 * 64, -1);
    auto nearest = [&](Colour c) {
        int key = (int(Clamp01(c.r) * 63.999f) << 12) | (int(Clamp01(c.g) * 63.999f) << 6) | int(Clamp01(c.b) * 63.999f);
        int16_t &slot = cache[key];
        if (slot >= 0) return int(slot);
        // Searches from the cell's centre rather than the colour asked for, so the cached answer
        // does not depend on which pixel reached the cell first.
        Colour q{(float(key >> 12) + 0.5f) / 64.0f, (float((key >> 6) & 63) + 0.5f) / 64.0f, (float(key & 63) + 0.5f) / 64.0f};
        int best = 0;
        float bd = 1e9f;
        for (int i = 0; i < count; ++i) {
            float dr = q.r - shown[i].r, dg = q.g - shown[i].g, db = q.b - shown[i].b;
            float d = dr * dr * 0.8f + dg * dg + db * db * 0.6f;
            if (d < bd) {
                bd = d;
                best = i;
            }
        }
        slot = int16_t(best);
        return best;
    };

    int w = canvas.width, h = canvas.height;
    pic.pixels.assign(size_t(w) * h, 0);
    bool blackZero = shown[0].r == 0.0f && shown[0].g == 0.0f && shown[0].b == 0.0f;
    if (dither == DitherDiffusion) {
        // One spare entry at each end lets the error spread past the first and last pixel without
        // bounds checks; pixel x uses entry x + 1.
        std::vector<Colour> err0(w + 2, Colour{0, 0, 0}), err1(w + 2, Colour{0, 0, 0});
        for (int y = 0; y < h; ++y) {
            // Every other row runs right to left, with the error weights mirrored through dir,
            // which breaks up the slanting trails a single direction leaves.
            bool reverse = (y & 1) != 0;
            // After the swap this buffer still holds the errors of the row just finished.
            std::fill(err1.begin(), err1.end(), Colour{0, 0, 0});
            for (int k = 0; k < w; ++k) {
                int x = reverse ? w - 1 - k : k;
                int dir = reverse ? -1 : 1;
                Colour source = canvas.pixels[size_t(y) * w + x];
                if (source.r == 0.0f && source.g == 0.0f && source.b == 0.0f && blackZero) {
                    // Pure black stays black: no dither dots in empty ground.
                    pic.pixels[size_t(y) * w + x] = 0;
                    // Error that reached this pixel is dropped here, not passed on.
                    continue;
                }
                Colour want = Add(source, err0[x + 1]);
                // Limits the accumulated error, so a colour the palette cannot reach does not
                // build up and smear into later areas.
                want = Colour{std::clamp(want.r, -0.1f, 1.1f), std::clamp(want.g, -0.1f, 1.1f), std::clamp(want.b, -0.1f, 1.1f)};
                int idx = nearest(want);
                pic.pixels[size_t(y) * w + x] = uint8_t(idx);
                // Passing on only nine tenths of the error makes it die out with distance.
                Colour e = Scale(Add(want, Scale(shown[idx], -1.0f)), 0.9f);
                // Floyd-Steinberg weights: 7 for the next pixel in this row, then 3, 5 and 1
                // below, adding up to 16.
                err0[x + 1 + dir] = Add(err0[x + 1 + dir], Scale(e, 7.0f / 16.0f));
                err1[x + 1 - dir] = Add(err1[x + 1 - dir], Scale(e, 3.0f / 16.0f));
                err1[x + 1] = Add(err1[x + 1], Scale(e, 5.0f / 16.0f));
                err1[x + 1 + dir] = Add(err1[x + 1 + dir], Scale(e, 1.0f / 16.0f));
            }
            std::swap(err0, err1);
        }
    } else {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Colour c = canvas.pixels[size_t(y) * w + x];
                if (dither == DitherOrdered) {
                    // All channels get the same offset, so the dither varies brightness and not
                    // hue. A strength of 0.1 moves them by at most about 0.049 either way.
                    float d = (Bayer8(x, y) - 0.5f) * ditherStrength;
                    c = Colour{c.r + d, c.g + d, c.b + d};
                }
                pic.pixels[size_t(y) * w + x] = uint8_t(nearest(c));
            }
        }
    }
    return pic;
}

// Makes the index itself the position along the gradient, so no colour search is needed. colours
// must be from 2 to 256: the steps divide by colours - 1, and indices are bytes.
Picture RampPicture(const Field &value, const Colour *stops, int stopCount, int colours, PaletteUse use,
                    float ditherStrength)
{
    Picture pic;
    pic.width = value.width;
    pic.height = value.height;
    pic.colours = colours;
    pic.palette.assign(size_t(colours) * 3, 0);
    for (int i = 0; i < colours; ++i) {
        Colour c = Gradient(stops, stopCount, float(i) / float(colours - 1));
        pic.palette[size_t(i) * 3 + 0] = StoredComponent(c.r, use);
        pic.palette[size_t(i) * 3 + 1] = StoredComponent(c.g, use);
        pic.palette[size_t(i) * 3 + 2] = StoredComponent(c.b, use);
    }
    pic.pixels.assign(size_t(value.width) * value.height, 0);
    for (int y = 0; y < value.height; ++y) {
        for (int x = 0; x < value.width; ++x) {
            float v = Clamp01(value.values[size_t(y) * value.width + x]) * float(colours - 1);
            // Here the strength is in palette steps, so 1.0 spreads a value over about one entry.
            // A value of 0.5 with 64 colours sits at 31.5 and comes out as a mix of 31 and 32.
            v += (Bayer8(x, y) - 0.5f) * ditherStrength;
            int i = int(std::floor(v + 0.5f));
            // The dither can push the ends of the ramp outside the palette, so the clamp has to
            // come before the narrowing to a byte.
            pic.pixels[size_t(y) * value.width + x] = uint8_t(std::clamp(i, 0, colours - 1));
        }
    }
    return pic;
}
