// The data set builder: pictures, font, end text, and the archive the build packed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "core/fader.h"
#include "core/screen.h"
#include "endseq/endtext.h"
#include "endseq/font.h"
#include "endseq/greetings.h"
#include "resources/archive.h"
#include "resources/image.h"
#include "scenes/mix_table.h"
#include "tests/support/child_run.h"
#include "tools/mkdata/dataset.h"
#include "tools/mkdata/endtext.h"
#include "tools/mkdata/fontfile.h"
#include "tools/mkdata/greetnames.h"
#include "tools/mkdata/pictures.h"

namespace {

// ctest runs every test in a process of its own, so each builds only what it looks at.
const PictureMember &Pic(const std::string &name)
{
    static std::map<std::string, PictureMember> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        std::vector<PictureMember> one;
        BuildPictures(one, name.c_str());
        if (one.empty()) {
            ADD_FAILURE() << "no picture " << name;
            one.push_back({name, Palette6, false, Picture{}});
        }
        it = cache.emplace(name, std::move(one[0])).first;
    }
    return it->second;
}

std::vector<std::string> GreetingNames()
{
    std::vector<std::string> names{"GFX\\GREET\\gre.gif"};
    for (int i = 0; i < GreetingGroupCount; ++i) names.push_back(std::string("GFX\\GREET\\") + GreetingGroups[i].file + ".gif");
    return names;
}

const std::vector<uint8_t> &FontBytes()
{
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b;
        EXPECT_TRUE(BuildFontFile(b));
        return b;
    }();
    return bytes;
}

// The whole data set, for the checks against the archive the build packed.
struct Built {
    bool ok = false;
    std::vector<Member> members;
    std::vector<PictureMember> pictures;
};

const Built &DataSet()
{
    static Built built = [] {
        Built b;
        b.ok = BuildDataSet(b.members, &b.pictures);
        return b;
    }();
    return built;
}

const Member *FindMember(const std::string &name)
{
    for (const Member &m : DataSet().members)
        if (m.name == name) return &m;
    return nullptr;
}

// The archive the build made, opened once for the engine's readers.
bool ArchiveOpen()
{
    static bool open = OpenArchive((BuildDirectory() + "/VANTREL.DAT").c_str());
    return open;
}

Colour Shown(const PictureMember &m, int index) { return ShownColour(m.picture, index, m.use); }

float ColourDistance(Colour a, Colour b) { return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b); }

}  // namespace

TEST(Pictures, SizesAndColourTables)
{
    struct Want {
        const char *name;
        int width, height, maxColours;
    };
    const Want wants[] = {
        {"GFX\\WEAVE.GIF", 320, 200, 256},    {"GFX\\TALVEK1.GIF", 320, 200, 256},
        {"GFX\\VANTREL3.GIF", 320, 200, 256}, {"GFX\\ripp2.gif", 256, 256, 256},
        {"GFX\\feedback.gif", 256, 256, 256}, {"GFX\\circler.gif", 256, 256, 256},
        {"GFX\\sq.gif", 256, 256, 128},       {"GFX\\sqtback.gif", 320, 200, 128},
        {"GFX\\KORVELIN.GIF", 640, 480, 256}, {"GFX\\PELMO640.GIF", 360, 480, 256},
    };
    for (const Want &w : wants) {
        SCOPED_TRACE(w.name);
        const PictureMember &m = Pic(w.name);
        const Picture &p = m.picture;
        EXPECT_EQ(p.width, w.width);
        EXPECT_EQ(p.height, w.height);
        EXPECT_LE(p.colours, w.maxColours);
        // A deliberate picture uses most of its table, not a handful of flat colours.
        std::set<uint8_t> used(p.pixels.begin(), p.pixels.end());
        EXPECT_GE(int(used.size()), p.colours * 3 / 4);
        EXPECT_LT(*used.rbegin(), w.maxColours);
        // The scenes clear their screens to index 0 around the picture: it must be black.
        Colour zero = Shown(m, 0);
        EXPECT_EQ(zero.r + zero.g + zero.b, 0.0f);
    }
}

TEST(Pictures, GreetingLogosFitTheScroller)
{
    for (const std::string &name : GreetingNames()) {
        const PictureMember &m = Pic(name);
        SCOPED_TRACE(m.name);
        EXPECT_LE(m.picture.width, 310);
        EXPECT_LE(m.picture.width * m.picture.height, 16384);
        EXPECT_EQ(m.use, Full);
        // Logos are added onto the background: black ground, and bright ink.
        EXPECT_EQ(m.picture.pixels[0], 0);
        float brightest = 0.0f;
        for (int i = 0; i < m.picture.colours; ++i) {
            Colour c = Shown(m, i);
            brightest = std::max(brightest, std::max({c.r, c.g, c.b}));
        }
        EXPECT_GT(brightest, 0.8f);
    }
    // The program lists the heading and then the groups' files in alphabetical order.
    ASSERT_STREQ(LogoNames[0], "GFX\\GREET\\gre.gif");
    for (int i = 0; i < GreetingGroupCount; ++i) {
        EXPECT_EQ(std::string(LogoNames[i + 1]), std::string("GFX\\GREET\\") + GreetingGroups[i].file + ".gif");
        EXPECT_EQ(std::strlen(GreetingGroups[i].file), 3u);
        if (i > 0) {
            EXPECT_LT(std::strcmp(GreetingGroups[i - 1].file, GreetingGroups[i].file), 0);
        }
    }
}

// Mean colour step between two columns (or two rows) of a picture.
float LineStep(const PictureMember &m, bool columns, int a, int b)
{
    const Picture &p = m.picture;
    auto px = [&](int x, int y) { return Shown(m, p.pixels[size_t(y) * p.width + x]); };
    int length = columns ? p.height : p.width;
    float s = 0;
    for (int i = 0; i < length; ++i) s += columns ? ColourDistance(px(a, i), px(b, i)) : ColourDistance(px(i, a), px(i, b));
    return s / float(length);
}

// The step across the wrap against the largest step inside the picture: above 1, the wrap
// is the sharpest edge of the whole picture, a seam.
float SeamRatio(const PictureMember &m, bool columns)
{
    int n = columns ? m.picture.width : m.picture.height;
    float largest = 0;
    for (int i = 0; i + 1 < n; ++i) largest = std::max(largest, LineStep(m, columns, i, i + 1));
    return LineStep(m, columns, n - 1, 0) / std::max(largest, 1e-3f);
}

TEST(Pictures, TexturesTileSeamlessly)
{
    // The measure itself: a ramp has a seam, a triangle wave has none.
    PictureMember ramp{"ramp", Full, true, Picture{}}, wave = ramp;
    for (PictureMember *f : {&ramp, &wave}) {
        f->picture.width = 256;
        f->picture.height = 4;
        f->picture.colours = 256;
        for (int i = 0; i < 256; ++i) f->picture.palette.insert(f->picture.palette.end(), 3, uint8_t(i));
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 256; ++x) {
            ramp.picture.pixels.push_back(uint8_t(x));
            wave.picture.pixels.push_back(uint8_t(x < 128 ? 2 * x : 2 * (255 - x) + 1));
        }
    EXPECT_GT(SeamRatio(ramp, true), 10.0f);
    EXPECT_LE(SeamRatio(wave, true), 1.0f);

    struct Want {
        const char *name;
        bool vertical;  // also wraps top to bottom (the column's rows only wrap sideways)
    };
    const Want wants[] = {{"GFX\\ripp2.gif", true}, {"GFX\\circler.gif", true}, {"GFX\\feedback.gif", true},
                          {"GFX\\sq.gif", false}};
    for (const Want &w : wants) {
        SCOPED_TRACE(w.name);
        const PictureMember &m = Pic(w.name);
        EXPECT_EQ(m.tiles, w.vertical);
        EXPECT_LE(SeamRatio(m, true), 1.05f);
        if (w.vertical) {
            EXPECT_LE(SeamRatio(m, false), 1.05f);
        }
    }
}

// The feedback scene averages indices, so the table is one ramp: brightness never falls
// and no step between neighbours jumps.
TEST(Pictures, FeedbackPaletteIsOneSmoothRamp)
{
    const PictureMember &m = Pic("GFX\\feedback.gif");
    const PictureMember *it = &m;
    ASSERT_EQ(it->picture.colours, 256);
    float previous = -1.0f;
    for (int i = 0; i < 256; ++i) {
        Colour c = Shown(*it, i);
        float luma = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
        EXPECT_GE(luma, previous - 0.5f / 63.0f) << "entry " << i;  // 6-bit rounding aside
        if (i > 0) {
            EXPECT_LE(ColourDistance(c, Shown(*it, i - 1)), 0.12f) << "entry " << i;
        }
        previous = luma;
    }
    EXPECT_GT(previous, 0.95f);
}

// The archive the build packed holds every member under its base name, with the same
// bytes as a fresh build here (two builds are byte-identical), and every picture decodes
// through the demo's loader to the indices and colours it was made of.
TEST(Archive, HoldsAFreshBuildThatDecodesToItsSources)
{
    ASSERT_TRUE(DataSet().ok);
    ASSERT_TRUE(ArchiveOpen());
    std::set<std::string> bases;
    for (const Member &m : DataSet().members) {
        SCOPED_TRACE(m.name);
        std::string base = m.name.substr(m.name.rfind('\\') + 1);
        std::string upper = base;
        for (char &c : upper) c = char(std::toupper(uint8_t(c)));
        EXPECT_TRUE(bases.insert(upper).second) << "two members share the base name " << base;
        ASSERT_EQ(ResourceSize(m.name.c_str()), int32_t(m.bytes.size()));
        std::vector<uint8_t> stored(m.bytes.size());
        ASSERT_EQ(ReadWholeResource(m.name.c_str(), stored.data(), int32_t(stored.size())), int32_t(stored.size()));
        EXPECT_TRUE(stored == m.bytes);
    }
    // Every picture, the music, the font, the end text and the weave's table, and nothing
    // else: the trailer's entry count (the second word of the last 16 bytes) matches.
    EXPECT_EQ(DataSet().members.size(), DataSet().pictures.size() + 4);
    FILE *dat = std::fopen((BuildDirectory() + "/VANTREL.DAT").c_str(), "rb");
    ASSERT_NE(dat, nullptr);
    uint8_t trailer[16] = {};
    std::fseek(dat, -16, SEEK_END);
    EXPECT_EQ(std::fread(trailer, 1, 16, dat), 16u);
    std::fclose(dat);
    uint32_t count = uint32_t(trailer[4]) | uint32_t(trailer[5]) << 8 | uint32_t(trailer[6]) << 16 | uint32_t(trailer[7]) << 24;
    EXPECT_EQ(count, DataSet().members.size());
    EXPECT_NE(FindMember("MUSIC\\VANTREL.S3M"), nullptr);
    EXPECT_NE(FindMember("GFX\\FONT2.FNT"), nullptr);
    EXPECT_NE(FindMember("ENDTEXT.TXT"), nullptr);

    std::vector<uint8_t> pixels(640 * 480);
    for (const PictureMember &m : DataSet().pictures) {
        SCOPED_TRACE(m.name);
        const Picture &p = m.picture;
        std::fill(pixels.begin(), pixels.end(), 0xEE);
        uint8_t palette[768];
        std::memset(palette, 0xEE, sizeof palette);
        int32_t w = 0, h = 0;
        int fullRange = m.use == Full ? 1 : 0;
        ASSERT_EQ(LoadImage(m.name.c_str(), pixels.data(), int32_t(pixels.size()), palette, &w, &h, fullRange), 1);
        EXPECT_EQ(w, p.width);
        EXPECT_EQ(h, p.height);
        EXPECT_TRUE(std::equal(p.pixels.begin(), p.pixels.end(), pixels.begin()));
        for (int i = 0; i < p.colours * 3; ++i) {
            uint8_t want = fullRange ? p.palette[i] : uint8_t(p.palette[i] >> 2);
            ASSERT_EQ(palette[i], want) << "palette byte " << i;
        }
        // The table covers exactly the picture's colours; the rest is left alone.
        if (p.colours < 256) {
            EXPECT_EQ(palette[p.colours * 3], 0xEE);
        }
    }
}

// The weave's table ships in the data set, made for the palette the scene holds when it
// starts (WEAVE.GIF's, shaped), so no player computes it.
TEST(Archive, HoldsTheWeaveTableOfItsPalette)
{
    ASSERT_TRUE(ArchiveOpen());
    std::vector<uint8_t> pixels(64000), file(MixFileBytes), table(MixTableBytes), expect(MixTableBytes);
    std::memset(TargetPalette, 0, 768);
    ASSERT_EQ(LoadImage("GFX\\WEAVE.GIF", pixels.data(), 64000, TargetPalette, nullptr, nullptr, 0), 1);
    ShapePaletteSine();
    ASSERT_EQ(ReadWholeResource("GFX\\weave.mix", file.data(), MixFileBytes), MixFileBytes);
    ASSERT_TRUE(UnpackMixFile(file.data(), MixFileBytes, TargetPalette, table.data()));
    ComputeMixTable(TargetPalette, expect.data());
    EXPECT_TRUE(table == expect);
}

TEST(Font, LoadsAndMeasuresAsTheDemoDoes)
{
    ASSERT_TRUE(ArchiveOpen());
    FontView view;
    ASSERT_TRUE(ReadFontFile(FontBytes(), view));
    EXPECT_EQ(view.flags, 8);
    EXPECT_EQ(view.fixedWidth, 0);
    EXPECT_LE(view.height + 1, 19);  // the end text's line step
    EXPECT_GE(view.height, 14);
    // Every printable character has a glyph; visible ones have ink peaking at 255.
    for (int code = 32; code < 127; ++code) {
        SCOPED_TRACE(code);
        FontGlyph g = FindFontGlyph(view, uint8_t(code));
        ASSERT_NE(g.pixels, nullptr);
        ASSERT_GT(g.advance, 0);
        uint8_t peak = *std::max_element(g.pixels, g.pixels + g.advance * view.height);
        if (code == ' ') {
            EXPECT_EQ(peak, 0);
        } else {
            EXPECT_GE(peak, 200);
        }
    }
    // The demo's own loader reads the font the build packed and measures text the same way.
    Font font{};
    ASSERT_TRUE(LoadFont(&font, "GFX\\FONT2.FNT"));
    const char *samples[] = {"", "i", "W", "Hello, world!", "greetings to Ambrelune   Brassfinch", "\x7f\xa4"};
    for (const char *s : samples) EXPECT_EQ(MeasureText(&font, s), MeasureFontText(view, s)) << s;
    EXPECT_GT(MeasureFontText(view, "W"), MeasureFontText(view, "i"));  // proportional
    FreeFont(&font);
}

// Checks of the end text: a table of small texts the builder must accept or refuse.
TEST(EndText, BuilderRefusesTextsThatCannotShow)
{
    FontView view;
    ASSERT_TRUE(ReadFontFile(FontBytes(), view));
    std::string wide(40, 'W');
    std::string twentyOne = "-1 0 \"a\"\n";
    for (int i = 0; i < 20; ++i) twentyOne += "-1 -1 a\n";
    struct Case {
        const char *what;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"the shipped text", EndTextSource(), true},
        {"a short page", "-1 10 \"hello\"\nENDTEXT\n", true},
        {"a line wider than the screen", "-1 10 \"" + wide + "\"\nENDTEXT\n", false},
        {"a line pushed off the right edge", "300 10 \"hello\"\nENDTEXT\n", false},
        {"a line below the screen", "-1 190 \"hello\"\nENDTEXT\n", false},
        {"a first line without a place", "-1 -1 \"hello\"\nENDTEXT\n", false},
        {"21 lines on a page", twentyOne + "ENDTEXT\n", false},
        {"no ENDTEXT", "-1 10 \"hello\"\nENDPAGE\n", false},
        {"a comment that hides the width", "-1 10 \"hi /* " + wide + " */ there\"\nENDTEXT\n", true},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_EQ(BuildEndText(view, c.text, out, error), c.ok) << c.what << ": " << error;
    }
}

// The demo's reader takes every line of the shipped end text into a slot, page by page,
// and none is dropped.
TEST(EndText, EveryLineLandsInASlot)
{
    ASSERT_TRUE(ArchiveOpen());
    if (!TextFont.data) {
        ASSERT_TRUE(LoadFont(&TextFont, "GFX\\FONT2.FNT"));
    }
    ASSERT_TRUE(OpenTrueColourScreen(320, 200));
    BuildTextShades();
    std::vector<EndTextPage> pages = ParseEndText(EndTextSource().c_str());
    ASSERT_GE(pages.size(), 3u);
    ASSERT_TRUE(OpenEndText("ENDTEXT.TXT"));
    const TextPage *shown = nullptr;
    size_t page = 0;
    int32_t loadedAt = 0;
    for (int32_t t = 0; page < pages.size() && t < 100000; ++t) {
        EndTextFrame(t);
        if (EndTextNewPage() == shown) continue;
        shown = EndTextNewPage();
        SCOPED_TRACE("page " + std::to_string(page + 1));
        if (page > 0) {
            // The frame after the page has outstayed its time asks for the next; the one after loads it.
            EXPECT_EQ(t - loadedAt, pages[page - 1].seconds * 70 + 2);
        }
        loadedAt = t;
        const EndTextPage &want = pages[page];
        ASSERT_LE(want.lines.size(), 20u);
        int y = 0;
        for (size_t k = 0; k < 20; ++k) {
            const TextLine &got = shown->lines[k];
            if (k >= want.lines.size()) {
                EXPECT_EQ(got.text[0], 0);
                continue;
            }
            const EndTextLine &line = want.lines[k];
            EXPECT_STREQ(got.text, line.text.c_str());
            y = (line.y < 0 && k > 0) ? y + 19 : line.y;
            EXPECT_EQ(got.y, y);
            EXPECT_GE(got.x, 0);
            EXPECT_LE(got.x + MeasureText(&TextFont, got.text), 320);
        }
        ++page;
    }
    EXPECT_EQ(page, pages.size());
    CloseTrueColourScreen();
}
