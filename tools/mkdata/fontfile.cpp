#include "tools/mkdata/fontfile.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/mkdata/art.h"

namespace {
struct GlyphImage {
    int width;
    std::vector<uint8_t> columns;  // width * FontHeight, column by column
};
}  // namespace

// Coverage becomes intensity: at the end text's full fade level (239) an intensity b shows
// grey (b + 239 - 256) * 100 / 256, and as the text fades in, the higher intensities show
// first. The text only adds light, and an edge pixel adding a few greys makes the letter look
// soft rather than brighter, so the faintest coverage is dropped and the rest rises steeply
// to full (the faintest kept pixel is about 165): solid letters with a thin soft rim read
// best over the moving background.
static uint8_t CoverageIntensity(uint8_t coverage)
{
    const float drop = 0.28f, full = 0.5f;
    float a = float(coverage) / 255.0f;
    if (a < drop) return 0;
    float s = std::sqrt(std::min(1.0f, (a - drop * 0.5f) / (full - drop * 0.5f)));
    return uint8_t(17 + int(std::lround(238.0f * s)));
}

static bool RasteriseFont(FT_Face face, int pixelSize, std::vector<GlyphImage> &glyphs, int &overflow)
{
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
    // The baseline sits where the tallest printable glyph just fits.
    int top = 0, bottom = 0;
    for (int code = 32; code < 127; ++code) {
        if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return false;
        FT_GlyphSlot g = face->glyph;
        if (g->bitmap.rows == 0) continue;
        top = std::max(top, g->bitmap_top);
        bottom = std::max(bottom, int(g->bitmap.rows) - g->bitmap_top);
    }
    overflow = top + bottom - FontHeight;
    if (overflow > 0) return true;
    int baseline = top + (-overflow) / 2;
    glyphs.clear();
    for (int code = 32; code < 127; ++code) {
        FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT);
        FT_GlyphSlot g = face->glyph;
        int advance = int(std::lround(double(g->advance.x) / 64.0));
        int left = std::max(0, g->bitmap_left);
        int bw = int(g->bitmap.width), bh = int(g->bitmap.rows);
        // Each drawn glyph is followed by 2 pixels of spacing, so the cell is the advance
        // less 2, widened where the ink reaches further.
        GlyphImage img;
        img.width = std::max({1, advance - 2, left + bw});
        img.columns.assign(size_t(img.width) * FontHeight, 0);
        for (int y = 0; y < bh; ++y) {
            int row = baseline - g->bitmap_top + y;
            if (row < 0 || row >= FontHeight) continue;
            for (int x = 0; x < bw; ++x) {
                uint8_t c = g->bitmap.buffer[y * g->bitmap.pitch + x];
                img.columns[size_t(left + x) * FontHeight + row] = CoverageIntensity(c);
            }
        }
        glyphs.push_back(std::move(img));
    }
    return true;
}

bool BuildFontFile(std::vector<uint8_t> &out)
{
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) return false;
    FT_Face face;
    std::string path = FontPath("DejaVuSans-Bold.ttf");
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "mkdata: cannot open %s\n", path.c_str());
        FT_Done_FreeType(lib);
        return false;
    }
    std::vector<GlyphImage> glyphs;
    bool ok = false;
    for (int size = 20; size >= 8; --size) {
        int overflow = 0;
        if (!RasteriseFont(face, size, glyphs, overflow)) break;
        if (overflow <= 0) {
            ok = true;
            break;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (!ok) return false;

    std::vector<uint8_t> data(256, 255);
    for (int code = 32; code < 127; ++code) data[code] = uint8_t(code - 32);
    for (const GlyphImage &g : glyphs) {
        if (data.size() - 256 > 65535 || g.width > 255) return false;  // glyph offsets are 16-bit
        data.push_back(uint8_t(g.width));
        data.insert(data.end(), g.columns.begin(), g.columns.end());
    }
    const uint16_t flags = 8;  // character map
    uint32_t length = uint32_t(data.size());
    out.clear();
    out.push_back(uint8_t(flags));
    out.push_back(uint8_t(flags >> 8));
    out.push_back(uint8_t(FontHeight));
    out.push_back(0);  // proportional
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(length >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return true;
}

bool ReadFontFile(const std::vector<uint8_t> &file, FontView &font)
{
    if (file.size() < 8) return false;
    font.flags = uint16_t(file[0] | (file[1] << 8));
    font.height = file[2];
    font.fixedWidth = file[3];
    font.length = uint32_t(file[4]) | (uint32_t(file[5]) << 8) | (uint32_t(file[6]) << 16) | (uint32_t(file[7]) << 24);
    if (font.length == 0 || file.size() - 8 < font.length) return false;
    font.data = file.data() + 8;
    font.offsets.clear();
    if (font.fixedWidth) return true;
    int count;
    if (font.flags & 1) {
        count = 62;
    } else if (font.flags & 2) {
        count = 96;
    } else if (font.flags & 8) {
        if (font.length < 256) return false;
        count = 0;
        for (int i = 0; i < 256; ++i) count += font.data[i] != 255;
    } else {
        count = 224;
    }
    if (count == 0) return false;
    uint16_t p = (font.flags & 8) ? 256 : 0;
    for (int i = 0; i < count; ++i) {
        font.offsets.push_back(p);
        if (p >= font.length) return false;  // a glyph outside the data block
        p = uint16_t(p + font.data[p] * font.height + 1);
    }
    return true;
}

FontGlyph FindFontGlyph(const FontView &font, uint8_t code)
{
    int g;
    if (font.flags & 8) {
        g = font.data[code];
        if (g == 255) g = font.data[(code >= 'a' && code <= 'z') ? code - 32 : code];
        if (g == 255) g = -1;
    } else if (font.flags & 1) {
        if (code >= 'A' && code <= 'Z')
            g = code - 65;
        else if (code >= 'a' && code <= 'z')
            g = code - 71;
        else if (code >= '0' && code <= '9')
            g = code + 4;
        else
            g = -1;
    } else if (font.flags & 2) {
        g = (code == 164 || code == 165) ? 95 : (code < 128 ? code - 33 : -1);
    } else {
        g = code - 32;
    }
    if (g < 0) return FontGlyph{nullptr, font.height / 2};
    uint32_t base = (font.flags & 8) ? 256 : 0;
    if (font.fixedWidth) {
        return FontGlyph{font.data + base + uint32_t(g) * font.fixedWidth * font.height, font.fixedWidth};
    }
    if (g >= int(font.offsets.size())) return FontGlyph{nullptr, font.height / 2};
    uint16_t at = font.offsets[g];
    return FontGlyph{font.data + at + 1, font.data[at]};
}

int MeasureFontText(const FontView &font, const char *text)
{
    if (!text || !font.data) return 0;
    int width = 0;
    for (const char *p = text; *p; ++p) {
        FontGlyph g = FindFontGlyph(font, uint8_t(*p));
        width += g.advance + (g.pixels ? 2 : 0);
    }
    return width;
}
