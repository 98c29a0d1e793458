// The end text's bitmap font "GFX\FONT2.FNT": DejaVu Sans Bold rasterised by FreeType into
// a proportional font with a character map, and the demo's rule for measuring text in it.
#pragma once
#include <cstdint>
#include <vector>

// Glyph height in pixels: the end text steps 19 pixels per line, wrapped text height + 1.
constexpr int FontHeight = 18;

bool BuildFontFile(std::vector<uint8_t> &out);

// What the demo finds for one character code in a font file: the glyph's column-major
// pixels (null when the code has no glyph) and its advance in pixels.
struct FontGlyph {
    const uint8_t *pixels;
    int advance;
};
// Reads the header of a font file; false when it is too short or its data block is empty.
struct FontView {
    uint16_t flags;
    uint8_t height;
    uint8_t fixedWidth;
    const uint8_t *data;
    uint32_t length;
    std::vector<uint16_t> offsets;  // proportional fonts only
};
bool ReadFontFile(const std::vector<uint8_t> &file, FontView &font);
FontGlyph FindFontGlyph(const FontView &font, uint8_t code);
// Width in pixels as the end text measures a line: every character's advance, plus 2 for
// each character that has a glyph.
int MeasureFontText(const FontView &font, const char *text);
