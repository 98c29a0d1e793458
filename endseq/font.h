// The bitmap font of the end text, and the saturating true-colour add that text and
// greeting logos are drawn with.
#pragma once
#include <cstdint>

// Flag bits of a font file.
enum {
    FontAlphanumeric = 1,  // 62 glyphs: A-Z, a-z, 0-9
    FontPrintable = 2,     // 96 glyphs: codes 33..127, and 164/165 sharing the last
    FontCharacterMap = 8,  // a 256-byte code -> glyph map leads the data block
};

struct Font {
    uint16_t flags;
    uint8_t fixedWidth;  // 0: proportional, each glyph led by its width byte
    uint8_t height;
    uint8_t *data;       // the data block, or none when the font is not loaded
    uint16_t *glyphOffsets;  // proportional fonts: where each glyph's width byte lies
    uint32_t length;     // bytes in the data block; no glyph is read beyond it
    int32_t glyphCount;  // entries in glyphOffsets
};

extern Font TextFont;

// Grey TrueColourScreen pixels: a glyph pixel of intensity b at fade level f adds
// TextShades[b + f], which stays 0 until b + f reaches 256.
extern uint32_t TextShades[512];

bool LoadFont(Font *font, const char *name);
// Releases what LoadFont allocated; the font is then without data.
void FreeFont(Font *font);

// The glyph's pixel bytes (column by column) or none, and its advance in pixels; a code
// without a glyph advances half the glyph height.
const uint8_t *FindGlyph(const Font *font, uint8_t code, int *advance);
int MeasureText(const Font *font, const char *text);
// Draws one character onto the TrueColourScreen; a glyph that does not fit the rest of the
// line wraps to x = 0 one line lower (y is updated). Returns the x of the next character.
int DrawGlyph(const Font *font, int x, int *y, uint8_t code, uint8_t fade);
int DrawText(const Font *font, int x, int y, const char *text, uint8_t fade);

void BuildTextShades();

// The saturated sum of two TrueColourScreen pixels: each 8-bit component that overflows is
// set to 255 (the carry above it stays); the two fraction bits of each channel are dropped.
// Inline: logos and glyphs call it once per pixel.
inline uint32_t AddTrueColourPixel(uint32_t a, uint32_t b)
{
    const uint32_t mask = 0x3FCFF3FC;
    uint32_t s = (a & mask) + (b & mask);
    if ((s & 0xC0300C00) == 0)
        return s;
    if (s & 0xC0000000)
        s |= 0x3FC00000;
    if (s & 0x00300000)
        s |= 0x000FF000;
    if (s & 0x00000C00)
        s |= 0x000003FC;
    return s;
}
