#include "endseq/font.h"

#include <cstdlib>

#include "core/numeric.h"
#include "core/screen.h"
#include "core/state.h"
#include "resources/archive.h"

Font TextFont;
uint32_t TextShades[512];
LEAVE_STATE(TextFont, "loaded once at start-up; its blocks are kept with the others");
KEEP_STATE(TextShades);

// No glyph reaches past the character map and 255 glyphs of 255 x 255 pixels (a proportional
// font's glyphs start within 64 KiB). A longer block, which only a damaged header claims, is
// kept to that much instead of allocated and filled with noise whole, up to 2 GiB.
static const uint32_t MaxFontBlock = 256 + 255u * 255u * 255u;

void FreeFont(Font *font)
{
    EngineFree(font->data);
    EngineFree(font->glyphOffsets);
    font->data = nullptr;
    font->glyphOffsets = nullptr;
    font->length = 0;
    font->glyphCount = 0;
}

static int CountGlyphs(const Font *font)
{
    if (font->flags & FontAlphanumeric)
        return 62;
    if (font->flags & FontPrintable)
        return 96;
    if (font->flags & FontCharacterMap) {
        // A short block holds only part of the map; the missing codes have no glyph.
        uint32_t mapped = font->length < 256 ? font->length : 256;
        int count = 0;
        for (uint32_t i = 0; i < mapped; i++)
            count += font->data[i] != 255;
        return count;
    }
    return 224;
}

bool LoadFont(Font *font, const char *name)
{
    font->data = nullptr;
    font->glyphOffsets = nullptr;
    font->length = 0;
    font->glyphCount = 0;

    FILE *file = OpenResource(name);
    if (!file)
        return false;
    // A header cut short reads as zeros, so an empty file has length 0 and is refused.
    uint8_t header[8] = {};
    size_t got = fread(header, 1, sizeof header, file);
    (void)got;
    font->flags = (uint16_t)(header[0] | header[1] << 8);
    font->height = header[2];
    font->fixedWidth = header[3];
    uint32_t length = (uint32_t)header[4] | (uint32_t)header[5] << 8 | (uint32_t)header[6] << 16 |
                      (uint32_t)header[7] << 24;
    if (length == 0 || length > INT32_MAX) {
        CloseResource(file);
        return false;
    }
    if (length > MaxFontBlock)
        length = MaxFontBlock;
    uint8_t *data = AllocNoise((int32_t)length);
    if (!data) {
        CloseResource(file);
        return false;
    }
    // A short read is not an error: the bytes not read keep their noise.
    got = fread(data, 1, length, file);
    CloseResource(file);
    font->data = data;
    font->length = length;
    if (font->fixedWidth != 0)
        return true;

    int count = CountGlyphs(font);
    uint16_t *offsets = count > 0 ? (uint16_t *)AllocNoise(count * 2) : nullptr;
    if (!offsets) {
        FreeFont(font);
        return false;
    }
    // Positions are 16-bit and wrap. Once a width byte lies outside the block the walk
    // cannot go on: that glyph and all after it keep the outside position, which
    // FindGlyph treats as no glyph.
    uint16_t p = (font->flags & FontCharacterMap) ? 256 : 0;
    for (int i = 0; i < count; i++) {
        offsets[i] = p;
        if (p < length)
            p = (uint16_t)(p + data[p] * font->height + 1);
    }
    font->glyphOffsets = offsets;
    font->glyphCount = count;
    return true;
}

static int GlyphIndex(const Font *font, uint8_t code)
{
    if (font->flags & FontCharacterMap) {
        int g = code < font->length ? font->data[code] : 255;
        if (g == 255 && code >= 'a' && code <= 'z') {
            uint8_t upper = (uint8_t)(code - 'a' + 'A');
            g = upper < font->length ? font->data[upper] : 255;
        }
        return g == 255 ? -1 : g;
    }
    if (font->flags & FontAlphanumeric) {
        if (code >= 'A' && code <= 'Z')
            return code - 65;
        if (code >= 'a' && code <= 'z')
            return code - 71;
        if (code >= '0' && code <= '9')
            return code + 4;
        return -1;
    }
    if (font->flags & FontPrintable) {
        if (code == 164 || code == 165)
            return 95;
        if (code < 128)
            return code - 33;  // negative below 33: no glyph
        return -1;
    }
    return code - 32;
}

const uint8_t *FindGlyph(const Font *font, uint8_t code, int *advance)
{
    *advance = font->height / 2;
    if (!font->data)
        return nullptr;
    int g = GlyphIndex(font, code);
    if (g < 0)
        return nullptr;
    uint64_t height = font->height;
    if (font->fixedWidth != 0) {
        uint64_t size = (uint64_t)font->fixedWidth * height;
        uint64_t start = ((font->flags & FontCharacterMap) ? 256 : 0) + (uint64_t)g * size;
        if (start + size > font->length)
            return nullptr;
        *advance = font->fixedWidth;
        return font->data + start;
    }
    // A damaged map may name glyphs the walk never placed; a glyph that does not lie
    // wholly inside the block is treated as absent.
    if (g >= font->glyphCount)
        return nullptr;
    uint32_t offset = font->glyphOffsets[g];
    if (offset >= font->length)
        return nullptr;
    uint8_t width = font->data[offset];
    if (offset + 1 + (uint64_t)width * height > font->length)
        return nullptr;
    *advance = width;
    return font->data + offset + 1;
}

int MeasureText(const Font *font, const char *text)
{
    if (!text || !font->data)
        return 0;
    int width = 0;
    for (const uint8_t *s = (const uint8_t *)text; *s; s++) {
        int advance;
        if (FindGlyph(font, *s, &advance))
            width += 2;
        width += advance;
    }
    return width;
}

int DrawGlyph(const Font *font, int x, int *y, uint8_t code, uint8_t fade)
{
    int advance;
    const uint8_t *glyph = FindGlyph(font, code, &advance);
    const int w = TrueColourWidth, h = TrueColourHeight;
    int height = font->height;
    if (x > w - advance) {
        x = 0;
        // A y read from the end text may be anything; wrap rather than overflow.
        *y = (int)((uint32_t)*y + (uint32_t)height + 1);
    }
    if (glyph && TrueColourScreen && x >= 0 && x <= w - advance && *y >= 0 && *y <= h - height) {
        const uint32_t *shades = TextShades + fade;
        uint32_t *column = TrueColourScreen + (int64_t)*y * w + x;
        for (int c = 0; c < advance; c++, column++) {
            uint32_t *pixel = column;
            for (int r = 0; r < height; r++, pixel += w) {
                uint8_t b = *glyph++;
                if (b)
                    *pixel = AddTrueColourPixel(*pixel, shades[b]);
            }
        }
        x += 2;
    }
    return x + advance;
}

int DrawText(const Font *font, int x, int y, const char *text, uint8_t fade)
{
    if (!text || !*text || !font->data)
        return x;
    for (const uint8_t *s = (const uint8_t *)text; *s; s++)
        x = DrawGlyph(font, x, &y, *s, fade);
    return x;
}

void BuildTextShades()
{
    for (int k = 0; k < 256; k++) {
        uint32_t v = (uint32_t)(100 * k / 256);
        TextShades[k] = 0;
        TextShades[256 + k] = (v << 22) + (v << 12) + (v << 2);
    }
}
