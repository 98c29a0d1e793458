#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/screen.h"
#include "endseq/endtext.h"
#include "endseq/font.h"
#include "resources/archive.h"
#include "tests/endseq/endseq_fixtures.h"
#include "tests/support/child_run.h"

namespace {

TEST(EndText, CleanLine)
{
    struct Case {
        const char *line, *clean;
    };
    const Case cases[] = {
        {"  \t hello world  \r\n", "hello world"},
        {"10\t20\tthree", "1020three"},  // tabs are deleted, not separators
        {"x /* a /* nested */ still */ y", "x  y"},
        {"keep /* never closed", "keep"},
        {"/* lead */   text", "text"},
        {"a */ b", "a */ b"},  // a closer outside a comment is text
        {"\x01\x7f\x1b", ""},
        {"caf\xe9 \xa0", "caf\xe9 \xa0"},  // codes 128..255 are neither control nor space
        {"/*/ x */y", "y"},
    };
    for (const Case &c : cases) {
        char line[200];
        strcpy(line, c.line);
        CleanLine(line);
        EXPECT_STREQ(line, c.clean) << "from \"" << c.line << "\"";
    }
}

TEST(EndText, SplitFields)
{
    struct Case {
        const char *line;
        int max;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"10 20 hello  there world", 3, {"10", "20", "hello  there world"}},
        {"10 20 'quoted  text' tail", 3, {"10", "20", "quoted  text"}},
        {"10 \"20 x\" z", 3, {"10", "20 x", "z"}},
        {"-1 -1 \"it's\"", 3, {"-1", "-1", "it's"}},
        {"ENDPAGE 5", 3, {"ENDPAGE", "5"}},
        {"ENDTEXT", 3, {"ENDTEXT"}},
        {"'never closed here", 3, {"never closed here"}},
        {"a  b", 3, {"a", "b"}},
        {"a b c", 1, {"a b c"}},
        {"", 3, {}},
        {"a b", 0, {}},
    };
    for (const Case &c : cases) {
        char line[200];
        strcpy(line, c.line);
        char *fields[3] = {};
        int n = SplitFields(fields, c.max, line);
        ASSERT_EQ(n, (int)c.fields.size()) << c.line;
        for (int k = 0; k < n; k++)
            EXPECT_STREQ(fields[k], c.fields[k].c_str()) << c.line << " field " << k;
    }
    char line[] = "a b c";
    EXPECT_EQ(SplitFields(nullptr, 3, line), 0);
}

// A fixed-width font in which every code 32..255 is a 3x2 glyph with one bright pixel at
// column 0, row 0; MeasureText gives 5 per character.
class EndTextPages : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = MakeTempDirectory();
        std::vector<uint8_t> glyphs(224 * 6, 0);
        for (int g = 0; g < 224; g++)
            glyphs[g * 6] = 255;
        ASSERT_TRUE(WriteBytes(dir + "/text.fnt", FontFile(0, 2, 3, glyphs)));
        FreeFont(&TextFont);
        ASSERT_TRUE(LoadFont(&TextFont, (dir + "/text.fnt").c_str()));
        ASSERT_TRUE(OpenTrueColourScreen(320, 200));
        BuildTextShades();
    }
    void TearDown() override
    {
        OpenEndText("no such end text");  // leave no stream behind for other tests
        FreeFont(&TextFont);
    }
    bool Open(const std::string &text)
    {
        std::string path = dir + "/ENDTEXT.TXT";
        return WriteText(path, text) && OpenEndText(path.c_str());
    }
    static std::vector<std::string> Texts(const TextPage *page)
    {
        std::vector<std::string> out;
        for (const TextLine &line : page->lines)
            if (line.text[0])
                out.push_back(line.text);
        return out;
    }
};

TEST_F(EndTextPages, LinesFieldsAndPageBreaks)
{
    const std::string longLine = "0 0 " + std::string(195, 'a') + "9 9 second part\n";
    std::string text =
        "; comment\n# comment\n: comment\n\n"
        "-1 -1 Centred\n"
        "5 -1 Next line\n"
        "ENDPAGE 20 30\n"          // three fields: a text line
        "1 2\n"                    // two numeric fields: ignored
        "3\t4\tthree\n"            // one field once the tabs are gone: ignored
        "7 8 \"quoted  text\" trailing\n"
        "ENDPAGE 0\n";
    for (int k = 1; k <= 21; k++)
        text += "1 " + std::to_string(k) + " L" + std::to_string(k) + "\n";
    text += "EndPage\n" + longLine + "endtext 3\n" + "0 0 never read\n";
    ASSERT_TRUE(Open(text));

    EndTextFrame(0);
    const TextPage *page = EndTextNewPage();
    EXPECT_EQ(Texts(page), (std::vector<std::string>{"Centred", "Next line", "30", "quoted  text"}));
    EXPECT_EQ(page->lines[0].x, (320 - 7 * 5) / 2);
    EXPECT_EQ(page->lines[0].y, -1);  // the first line keeps its negative y
    EXPECT_EQ(page->lines[1].x, 5);
    EXPECT_EQ(page->lines[1].y, 18);
    EXPECT_EQ(page->lines[2].x, 0);
    EXPECT_EQ(page->lines[2].y, 20);
    EXPECT_EQ(page->lines[3].x, 7);
    EXPECT_EQ(page->lines[3].y, 8);
    EXPECT_TRUE(Texts(EndTextOldPage()).empty());

    // "ENDPAGE 0": the page goes once a frame finds it older than 0 ticks.
    EndTextFrame(0);
    EXPECT_EQ(EndTextNewPage(), page);
    EndTextFrame(1);
    EndTextFrame(2);
    ASSERT_NE(EndTextNewPage(), page);
    EXPECT_EQ(EndTextOldPage(), page);
    page = EndTextNewPage();
    std::vector<std::string> twenty = Texts(page);
    ASSERT_EQ(twenty.size(), 20u);  // the 21st line is dropped
    EXPECT_EQ(twenty.back(), "L20");

    // The default 700 ticks, then the page after the dropped line: a 199-character part,
    // then the rest of that line as a line of its own.
    EndTextFrame(2 + 700);
    EXPECT_EQ(EndTextNewPage(), page);
    EndTextFrame(2 + 701);
    EndTextFrame(704);
    page = EndTextNewPage();
    EXPECT_EQ(Texts(page), (std::vector<std::string>{std::string(99, 'a'), "second part"}));
    EXPECT_EQ(page->lines[1].x, 9);

    // "endtext 3" holds 210 ticks, then the text starts again.
    EndTextFrame(704 + 210);
    EXPECT_EQ(EndTextNewPage(), page);
    EndTextFrame(704 + 211);
    EndTextFrame(704 + 212);
    EXPECT_EQ(Texts(EndTextNewPage())[0], "Centred");
}

TEST_F(EndTextPages, AFileEndingInEndPageGivesAnEmptyPageThenStartsAgain)
{
    ASSERT_TRUE(Open("0 0 only\nENDPAGE 1\n"));
    EndTextFrame(0);
    EXPECT_EQ(Texts(EndTextNewPage()), std::vector<std::string>{"only"});
    EndTextFrame(71);
    EndTextFrame(72);  // the end of the stream: an empty page of the default length
    EXPECT_TRUE(Texts(EndTextNewPage()).empty());
    EXPECT_EQ(Texts(EndTextOldPage()), std::vector<std::string>{"only"});
    EndTextFrame(72 + 701);
    EndTextFrame(72 + 702);
    EXPECT_EQ(Texts(EndTextNewPage()), std::vector<std::string>{"only"});
}

TEST_F(EndTextPages, LinesFadeInSlotBySlotAndCrossFade)
{
    ASSERT_TRUE(Open("10 10 A\n10 30 A\nENDPAGE 2\n20 10 A\nENDTEXT\n"));
    auto pixel = [](int x, int y) { return TrueColourScreen[y * 320 + x]; };

    memset(TrueColourScreen, 0, 320 * 200 * 4);
    EndTextFrame(1000);  // page start 1000
    EXPECT_EQ(pixel(10, 10), 0u);  // level 0 shows nothing

    memset(TrueColourScreen, 0, 320 * 200 * 4);
    EndTextFrame(1060);
    EXPECT_EQ(pixel(10, 10), TextShades[255 + 120]);
    EXPECT_EQ(pixel(10, 30), TextShades[255 + 70]);  // the slot below starts 25 ticks later

    memset(TrueColourScreen, 0, 320 * 200 * 4);
    EndTextFrame(1141);  // older than "ENDPAGE 2": drawn in full, then the next page is due
    EXPECT_EQ(pixel(10, 10), TextShades[255 + 239]);
    EndTextFrame(1142);

    // The new line in slot 0 fades in while the old page's lines fade out, each slot on
    // its own clock.
    memset(TrueColourScreen, 0, 320 * 200 * 4);
    EndTextFrame(1142 + 30);
    EXPECT_EQ(pixel(20, 10), TextShades[255 + 60]);
    EXPECT_EQ(pixel(10, 10), TextShades[255 + 179]);
    EXPECT_EQ(pixel(10, 30), TextShades[255 + 229]);
}

TEST_F(EndTextPages, ArchiveMemberWithCrLfRunsOnPastItsEnd)
{
    // The member lacks the end marker; the reader runs on into the next member, which has it.
    std::string path = dir + "/crlf.dat";
    ASSERT_TRUE(WriteBytes(path, ArchiveFile({{"CRLFTEXT.TXT", "0 10 first\r\nENDPAGE\r\n"},
                                              {"AFTER.BIN", "0 20 second line\r\nEndText\r\n"}})));
    ASSERT_TRUE(OpenArchive(path.c_str()));
    ASSERT_TRUE(OpenEndText("TEXT\\CRLFTEXT.TXT"));
    EndTextFrame(0);
    EXPECT_EQ(Texts(EndTextNewPage()), std::vector<std::string>{"first"});
    EndTextFrame(701);
    EndTextFrame(702);
    EXPECT_EQ(Texts(EndTextNewPage()), std::vector<std::string>{"second line"});
    EXPECT_EQ(EndTextNewPage()->lines[0].y, 20);
    EndTextFrame(1403);
    EndTextFrame(1404);
    EXPECT_EQ(Texts(EndTextNewPage()), std::vector<std::string>{"first"});
}

TEST_F(EndTextPages, MissingTextDrawsNothing)
{
    EXPECT_FALSE(OpenEndText((dir + "/absent.txt").c_str()));
    memset(TrueColourScreen, 0, 320 * 200 * 4);
    EndTextFrame(500);
    for (int k = 0; k < 320 * 200; k++)
        ASSERT_EQ(TrueColourScreen[k], 0u);
}

}  // namespace
