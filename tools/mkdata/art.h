// The builder's drawing kit: float colour images, tiling noise, lettering masks, palette
// quantisation and dithering down to the indexed pictures the demo loads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// An indexed picture as it goes into a GIF: pixels row by row, and a colour table of
// `colours` entries (a power of two, 2..256) with 8-bit components.
struct Picture {
    int width = 0;
    int height = 0;
    int colours = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;  // colours * 3 bytes
};

struct Colour {
    float r, g, b;
};

// A float RGB canvas, components nominally 0..1.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;
};

// A single-channel float image (masks, height fields).
struct Field {
    int width = 0;
    int height = 0;
    std::vector<float> values;
};

Canvas MakeCanvas(int width, int height, Colour fill);
Field MakeField(int width, int height, float fill);

inline Colour Rgb(float r, float g, float b) { return Colour{r, g, b}; }
inline Colour Add(Colour a, Colour b) { return Colour{a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Colour Scale(Colour a, float s) { return Colour{a.r * s, a.g * s, a.b * s}; }
inline Colour Mul(Colour a, Colour b) { return Colour{a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Colour Mix(Colour a, Colour b, float t)
{
    return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
float Clamp01(float v);
float SmoothStep(float e0, float e1, float x);
float Fract(float v);
// A colour from a hex literal such as 0x1f3a7c.
Colour Hex(uint32_t rgb);
// Piecewise-linear gradient through evenly spaced stops, t in 0..1.
Colour Gradient(const Colour *stops, int count, float t);
// Cosine palette a + b cos(2 pi (c t + d)).
Colour CosinePalette(float t, Colour a, Colour b, Colour c, Colour d);
// Screen blend, the light of b added onto a without clipping hard.
Colour Screen(Colour a, Colour b);

// Deterministic hashing and random numbers, the same on every run.
uint32_t Hash32(uint32_t x);
uint32_t Hash3(int32_t x, int32_t y, uint32_t seed);
float HashUnit(int32_t x, int32_t y, uint32_t seed);  // 0..1
struct Rng {
    uint64_t state;
};
uint32_t NextRandom(Rng &rng);
float RandomUnit(Rng &rng);                       // 0..1
float RandomRange(Rng &rng, float lo, float hi);

// Gradient noise in -1..1 that repeats every `period` lattice cells in x and y
// (period 0 means no repeat). fbm doubles the frequency and the period per octave.
float GradientNoise(float x, float y, int period, uint32_t seed);
float Fbm(float x, float y, int period, int octaves, float gain, uint32_t seed);
// Ridged fbm in 0..1: sharp creases where the noise crosses zero.
float RidgedFbm(float x, float y, int period, int octaves, uint32_t seed);
// Cellular noise: distance to the nearest and second-nearest feature point, and the
// nearest cell's id; repeats every `period` cells.
struct CellSample {
    float f1, f2;
    uint32_t id;
    float cx, cy;  // the nearest feature point
};
CellSample CellNoise(float x, float y, int period, uint32_t seed);

// Lettering: text rasterised by FreeType into a coverage mask 0..1. `pixelSize` is the
// em size in pixels; the mask is cropped to the ink plus `margin` on each side.
// `fontFile` names a file in /usr/share/fonts/truetype/dejavu/.
struct TextStyle {
    const char *fontFile = "DejaVuSans-Bold.ttf";
    float pixelSize = 32.0f;
    float tracking = 0.0f;   // extra pixels between letters
    float slant = 0.0f;      // horizontal shear, x += slant * (baseline - y)
    float stretchX = 1.0f;   // horizontal scale
};
bool RenderText(const char *text, const TextStyle &style, int margin, Field &mask);
// The text's mask scaled to fit inside maxWidth x maxHeight, keeping the aspect.
bool RenderTextFit(const char *text, TextStyle style, int maxWidth, int maxHeight, int margin,
                   Field &mask);
std::string FontPath(const char *fontFile);

// Field operations.
Field BlurField(const Field &f, int radius, bool wrap);
Field Dilate(const Field &f, int radius);
// Euclidean-ish distance (in pixels) from every pixel to the nearest pixel with value >= 0.5,
// up to `limit`; 0 inside.
Field DistanceOutside(const Field &mask, float limit);
// A copy of `f` inside a larger field at (x, y).
Field PlaceField(const Field &f, int width, int height, int x, int y);
float SampleField(const Field &f, float x, float y);  // bilinear, clamped at edges
float FieldAt(const Field &f, int x, int y);           // clamped at edges

// Colour quantisation.
enum DitherKind { DitherNone, DitherOrdered, DitherDiffusion };
// How the demo treats the palette it loads: `Palette6` pictures are loaded with
// components cut to 6 bits; `Shaped` ones are also brightened along a quarter sine
// before they are shown, so their colour table is stored pre-darkened by the inverse
// curve; `Full` ones keep 8-bit components.
enum PaletteUse { Palette6, Shaped, Full };

// Picks `colours` colours for the canvas (median cut, then refined) and maps the
// canvas onto them. Entry 0 is always black (the demo clears its screens to index 0) and
// the others follow by brightness. `ditherStrength` is the ordered dither's amplitude in
// colour units (0..1 scale); error diffusion ignores it.
Picture Quantize(const Canvas &canvas, int colours, DitherKind dither, PaletteUse use,
                 float ditherStrength = 1.0f);
// Maps the canvas onto a given palette (8-bit colours, already in stored form for `use`).
Picture MapToPalette(const Canvas &canvas, const std::vector<Colour> &palette, DitherKind dither,
                     PaletteUse use, float ditherStrength = 1.0f);
// A scalar field 0..1 onto a palette ramp of `colours` entries made from the gradient
// stops, index = value * (colours - 1), ordered-dithered between neighbours.
Picture RampPicture(const Field &value, const Colour *stops, int stopCount, int colours,
                    PaletteUse use, float ditherStrength);

// The colour a stored palette entry shows as (after the demo's load and shaping), 0..1.
Colour ShownColour(const Picture &picture, int index, PaletteUse use);
// Stored 8-bit component for a wanted shown component 0..1.
uint8_t StoredComponent(float shown, PaletteUse use);

// The 8x8 Bayer threshold, 0..1 exclusive, centred on 0.5.
float Bayer8(int x, int y);
