#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/screen.h"
#include "endseq/font.h"
#include "tests/endseq/endseq_fixtures.h"
#include "tests/support/child_run.h"

namespace {

const uint8_t FixedWidth = 3, FixedHeight = 2, GlyphSize = FixedWidth * FixedHeight;

// A fixed-width font with a map (used only when flag bit 3 is set) and 224 glyphs whose
// first byte names the glyph, so the glyph found can be told from its pixel bytes.
std::vector<uint8_t> FixedFontData()
{
    std::vector<uint8_t> data(256, 255);
    data['a'] = 3;
    data['B'] = 7;
    for (int g = 0; g < 224; g++) {
        data.push_back((uint8_t)(g + 1));
        for (int k = 1; k < GlyphSize; k++)
            data.push_back(0);
    }
    return data;
}

// The glyph index FindGlyph chose, or -1 for none; checks the advance on the way.
int FoundGlyph(const Font &font, uint8_t code)
{
    int advance = -1;
    const uint8_t *glyph = FindGlyph(&font, code, &advance);
    if (!glyph) {
        EXPECT_EQ(advance, font.height / 2) << "code " << (int)code;
        return -1;
    }
    EXPECT_EQ(advance, font.fixedWidth) << "code " << (int)code;
    return glyph[0] - 1;
}

TEST(Font, GlyphLookupInEachSetAndTheMap)
{
    struct Case {
        uint16_t flags;
        uint8_t code;
        int glyph;
    };
    const Case cases[] = {
        // No flag bits: codes 32..255 are glyphs 0..223; space is a glyph.
        {0, ' ', 0}, {0, 'A', 33}, {0, 255, 223}, {0, 31, -1}, {0, 0, -1},
        // Alphanumeric: letters and digits only.
        {FontAlphanumeric, 'A', 0}, {FontAlphanumeric, 'Z', 25}, {FontAlphanumeric, 'a', 26},
        {FontAlphanumeric, 'z', 51}, {FontAlphanumeric, '0', 52}, {FontAlphanumeric, '9', 61},
        {FontAlphanumeric, ' ', -1}, {FontAlphanumeric, '!', -1}, {FontAlphanumeric, 200, -1},
        // Printable: 33..127, and 164/165 both the last glyph.
        {FontPrintable, '!', 0}, {FontPrintable, 127, 94}, {FontPrintable, 164, 95},
        {FontPrintable, 165, 95}, {FontPrintable, ' ', -1}, {FontPrintable, 128, -1},
        {FontPrintable, 166, -1},
        // Bit 0 is looked at before bit 1.
        {FontAlphanumeric | FontPrintable, 'A', 0}, {FontAlphanumeric | FontPrintable, '!', -1},
        // The map comes first; a lower-case letter it lacks falls back to upper case, never
        // the other way round.
        {FontCharacterMap, 'a', 3}, {FontCharacterMap, 'b', 7}, {FontCharacterMap, 'B', 7},
        {FontCharacterMap, 'A', -1}, {FontCharacterMap, '?', -1},
        {FontCharacterMap | FontAlphanumeric, 'a', 3}, {FontCharacterMap | FontAlphanumeric, 'Z', -1},
    };
    std::string dir = MakeTempDirectory();
    for (const Case &c : cases) {
        std::string path = dir + "/fixed" + std::to_string(c.flags) + ".fnt";
        std::vector<uint8_t> data = FixedFontData();
        if (!(c.flags & FontCharacterMap))
            data.erase(data.begin(), data.begin() + 256);
        ASSERT_TRUE(WriteBytes(path, FontFile(c.flags, FixedHeight, FixedWidth, data)));
        Font font{};
        ASSERT_TRUE(LoadFont(&font, path.c_str()));
        EXPECT_EQ(font.glyphOffsets, nullptr);
        EXPECT_EQ(FoundGlyph(font, c.code), c.glyph) << "flags " << c.flags << " code " << (int)c.code;
        FreeFont(&font);
    }
}

TEST(Font, ProportionalGlyphsAndMeasuring)
{
    // Map: A -> 0 (3 wide), B -> 1 (1 wide), C -> 2 (0 wide); height 4.
    std::vector<uint8_t> data(256, 255);
    data['A'] = 0;
    data['B'] = 1;
    data['C'] = 2;
    const uint8_t glyphA[] = {3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const uint8_t glyphB[] = {1, 21, 22, 23, 24};
    data.insert(data.end(), glyphA, glyphA + sizeof glyphA);
    data.insert(data.end(), glyphB, glyphB + sizeof glyphB);
    data.push_back(0);
    std::string path = MakeTempDirectory() + "/prop.fnt";
    ASSERT_TRUE(WriteBytes(path, FontFile(FontCharacterMap, 4, 0, data)));
    Font font{};
    ASSERT_TRUE(LoadFont(&font, path.c_str()));
    ASSERT_EQ(font.glyphCount, 3);

    int advance;
    const uint8_t *g = FindGlyph(&font, 'b', &advance);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(advance, 1);
    EXPECT_EQ(g[0], 21);
    g = FindGlyph(&font, 'A', &advance);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(advance, 3);
    EXPECT_EQ(g[11], 12);
    ASSERT_NE(FindGlyph(&font, 'C', &advance), nullptr);
    EXPECT_EQ(advance, 0);

    // Every glyph counts 2 more, the trailing one included; a code without a glyph
    // advances height / 2 and nothing more.
    EXPECT_EQ(MeasureText(&font, "AB C"), (3 + 2) + (1 + 2) + 2 + (0 + 2));
    EXPECT_EQ(MeasureText(&font, ""), 0);
    EXPECT_EQ(MeasureText(&font, nullptr), 0);
    FreeFont(&font);
}

TEST(Font, CodesOf164And165MeasureAsTheLastGlyph)
{
    std::vector<uint8_t> data = FixedFontData();
    data.erase(data.begin(), data.begin() + 256);
    std::string path = MakeTempDirectory() + "/printable.fnt";
    ASSERT_TRUE(WriteBytes(path, FontFile(FontPrintable, FixedHeight, FixedWidth, data)));
    Font font{};
    ASSERT_TRUE(LoadFont(&font, path.c_str()));
    EXPECT_EQ(MeasureText(&font, "\xA4\xA5"), 2 * (FixedWidth + 2));
    EXPECT_EQ(MeasureText(&font, "\xA6"), FixedHeight / 2);
    FreeFont(&font);
}

TEST(Font, DamagedFontsReadNothingOutsideTheirData)
{
    struct Case {
        const char *what;
        uint16_t flags;
        uint8_t fixedWidth, height;
        std::vector<uint8_t> data;
        std::vector<std::pair<uint8_t, bool>> present;  // code, has a glyph
    };
    std::vector<uint8_t> shortMap(10, 255);
    shortMap[5] = 0;
    std::vector<uint8_t> badIndex(256, 255);
    badIndex['A'] = 0;
    badIndex['B'] = 200;  // only one glyph is mapped
    badIndex.insert(badIndex.end(), {1, 9, 9});
    const Case cases[] = {
        // Glyph 1 claims 5 columns but the block ends: it and the glyphs after it are absent.
        {"width runs past the block", 0, 0, 2, {1, 7, 7, 5, 1, 1}, {{' ', true}, {'!', false}, {'"', false}}},
        {"map index beyond the glyph count", FontCharacterMap, 0, 2, badIndex, {{'A', true}, {'B', false}}},
        {"block shorter than its map", FontCharacterMap, 0, 2, shortMap, {{5, false}, {'A', false}}},
        {"fixed glyphs past the block", 0, 2, 2, std::vector<uint8_t>(10, 1), {{' ', true}, {'!', true}, {'"', false}}},
        {"fixed with a short map", FontCharacterMap, 2, 2, shortMap, {{5, false}, {200, false}}},
    };
    std::string dir = MakeTempDirectory();
    for (const Case &c : cases) {
        std::string path = dir + "/damaged.fnt";
        ASSERT_TRUE(WriteBytes(path, FontFile(c.flags, c.height, c.fixedWidth, c.data)));
        Font font{};
        ASSERT_TRUE(LoadFont(&font, path.c_str())) << c.what;
        for (auto [code, has] : c.present) {
            int advance;
            EXPECT_EQ(FindGlyph(&font, code, &advance) != nullptr, has) << c.what << " code " << (int)code;
        }
        std::string all;
        for (int code = 1; code < 256; code++)
            all += (char)code;
        MeasureText(&font, all.c_str());  // walks every code; ASan guards the reads
        FreeFont(&font);
    }
}

TEST(Font, FilesThatDoNotLoadLeaveNoData)
{
    std::string dir = MakeTempDirectory();
    ASSERT_TRUE(WriteBytes(dir + "/empty.fnt", {}));
    ASSERT_TRUE(WriteBytes(dir + "/nolength.fnt", FontFile(0, 8, 0, {})));
    std::vector<uint8_t> noGlyphs(256, 255);  // a map that maps nothing
    ASSERT_TRUE(WriteBytes(dir + "/nomap.fnt", FontFile(FontCharacterMap, 8, 0, noGlyphs)));
    for (const char *name : {"/missing.fnt", "/empty.fnt", "/nolength.fnt", "/nomap.fnt"}) {
        Font font{};
        EXPECT_FALSE(LoadFont(&font, (dir + name).c_str())) << name;
        EXPECT_EQ(font.data, nullptr) << name;
        EXPECT_EQ(MeasureText(&font, "ABC"), 0) << name;
        EXPECT_EQ(DrawText(&font, 17, 5, "ABC", 200), 17) << name;
    }
}

class FontDrawing : public TrueColourDrawing {
protected:
    Font font{};
    void SetUp() override
    {
        // Glyph 'A': columns {10, 0}, {20, 30}, {0, 255}.
        std::vector<uint8_t> data(224 * GlyphSize, 0);
        const uint8_t a[] = {10, 0, 20, 30, 0, 255};
        memcpy(&data[('A' - 32) * GlyphSize], a, sizeof a);
        std::string path = MakeTempDirectory() + "/draw.fnt";
        ASSERT_TRUE(WriteBytes(path, FontFile(0, FixedHeight, FixedWidth, data)));
        ASSERT_TRUE(LoadFont(&font, path.c_str()));
        ASSERT_TRUE(OpenTrueColourScreen(320, 200));
        BuildTextShades();
    }
    void TearDown() override { FreeFont(&font); }
};

TEST_F(FontDrawing, GlyphPixelsAddTheirShadeColumnByColumn)
{
    int y = 7;
    EXPECT_EQ(DrawGlyph(&font, 5, &y, 'A', 200), 5 + 2 + 3);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(Pixel(5, 7), TextShades[210]);  // still below 256: nothing
    EXPECT_EQ(Pixel(6, 7), TextShades[220]);
    EXPECT_EQ(Pixel(6, 8), TextShades[230]);
    EXPECT_EQ(Pixel(7, 8), TextShades[455]);
    EXPECT_NE(Pixel(7, 8), 0u);
    EXPECT_EQ(Lit(), 1);
    // Drawing again adds with saturation.
    DrawGlyph(&font, 5, &y, 'A', 200);
    EXPECT_EQ(Pixel(7, 8), AddTrueColourPixel(TextShades[455], TextShades[455]));
}

TEST_F(FontDrawing, WrapAndWholeGlyphClipping)
{
    struct Case {
        int x, y;
        int wantX, wantY;  // the returned x and the reported y
        bool drawn;
        int litX, litY;    // where the glyph's bright pixel lands when drawn
    };
    const Case cases[] = {
        {317, 10, 322, 10, true, 319, 11},  // fits exactly at the right edge
        {318, 10, 5, 13, true, 2, 14},      // wraps to x = 0, height + 1 lower
        {0, 198, 5, 198, true, 2, 199},     // touches the bottom row
        {0, 199, 3, 199, false, 0, 0},      // would stick out below: not drawn, no spacing
        {318, 196, 3, 199, false, 0, 0},    // wraps, then sticks out below
        {-1, 10, 2, 10, false, 0, 0},       // negative x
        {10, -1, 13, -1, false, 0, 0},      // negative y
    };
    for (const Case &c : cases) {
        memset(TrueColourScreen, 0, 320 * 200 * 4);
        int y = c.y;
        EXPECT_EQ(DrawGlyph(&font, c.x, &y, 'A', 255), c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(y, c.wantY) << c.x << "," << c.y;
        EXPECT_EQ(Lit(), c.drawn ? 4 : 0) << c.x << "," << c.y;
        if (c.drawn) {
            EXPECT_EQ(Pixel(c.litX, c.litY), TextShades[510]) << c.x << "," << c.y;
        }
    }
}

TEST_F(FontDrawing, TextMovesOnAndWrapsTheRestOfTheLine)
{
    // A code without a glyph advances height / 2 = 1 with no spacing.
    EXPECT_EQ(DrawText(&font, 10, 20, "A\x1F" "A", 255), 10 + 5 + 1 + 5);
    EXPECT_EQ(Lit(), 8);
    memset(TrueColourScreen, 0, 320 * 200 * 4);
    // The second glyph wraps, and the third follows it on the new line.
    EXPECT_EQ(DrawText(&font, 316, 20, "AAA", 255), 10);
    EXPECT_EQ(Pixel(318, 21), TextShades[510]);
    EXPECT_EQ(Pixel(2, 24), TextShades[510]);
    EXPECT_EQ(Pixel(7, 24), TextShades[510]);
    // A line starting left of the screen shows from its first whole glyph on.
    memset(TrueColourScreen, 0, 320 * 200 * 4);
    EXPECT_EQ(DrawText(&font, -1, 20, "AA", 255), 2 + 5);
    EXPECT_EQ(Pixel(4, 21), TextShades[510]);
    EXPECT_EQ(Lit(), 4);
    // At fade level 0 nothing shows.
    memset(TrueColourScreen, 0, 320 * 200 * 4);
    DrawText(&font, 10, 20, "AAAA", 0);
    EXPECT_EQ(Lit(), 0);
}

TEST(TrueColour, AddSaturatesEachComponent)
{
    struct Case {
        uint32_t a, b, sum;
    };
    const Case cases[] = {
        {0x3FC00000, 0x00400000, 0x7FC00000},  // red full, its carry stays
        {0x12345678, 0, 0x12345678 & 0x3FCFF3FC},  // fraction and spare bits dropped
        {0x000FF000, 0x00001000, 0x001FF000},  // green full
        {0x000003FC, 0x00000004, 0x000007FC},  // blue full
        {0x00401004, 0x00802008, 0x00C0300C},  // no overflow: a plain sum
        {0x3FCFF3FC, 0x3FCFF3FC, 0x7FDFF7FC},  // all three full, each carry left in place
        {0x3FC00004, 0x00400004, 0x7FC00008},  // red saturates, blue adds normally
    };
    for (const Case &c : cases)
        EXPECT_EQ(AddTrueColourPixel(c.a, c.b), c.sum) << std::hex << c.a << " + " << c.b;
}

TEST(TrueColour, TextShadesAreGreyAboveTheThreshold)
{
    BuildTextShades();
    auto grey = [](uint32_t v) { return (v << 22) + (v << 12) + (v << 2); };
    EXPECT_EQ(TextShades[0], 0u);
    EXPECT_EQ(TextShades[255], 0u);
    EXPECT_EQ(TextShades[256], 0u);
    EXPECT_EQ(TextShades[259], grey(1));
    EXPECT_EQ(TextShades[239 + 255], grey(92));  // the brightest pixel at the end text's level
    EXPECT_EQ(TextShades[511], grey(99));
}

}  // namespace
