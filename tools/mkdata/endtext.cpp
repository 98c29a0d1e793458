#include "tools/mkdata/endtext.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "tools/mkdata/greetnames.h"

// Two greeted groups to a line, spaced apart.
static std::string GreetingPair(int first)
{
    std::string line = GreetingGroups[first].name;
    if (first + 1 < GreetingGroupCount) line += std::string("   ") + GreetingGroups[first + 1].name;
    return line;
}

std::string EndTextSource()
{
    std::string t =
        "; Vantrel -- the end text.\n"
        "; A line is: x y text. x -1 centres the line, y -1 puts it 19 pixels below the\n"
        "; line above. ENDPAGE n closes a page shown n seconds; ENDTEXT closes the last.\n"
        "\n"
        "; -- title --\n"
        "-1 34 \"V A N T R E L\"\n"
        "-1 -1 \"a Talvek production\"\n"
        "-1 96 \"every pixel drawn by code,\"\n"
        "-1 -1 \"every move on the beat\"\n"
        "ENDPAGE 9\n"
        "\n"
        "; -- credits --\n"
        "-1 14 \"- code -\"\n"
        "-1 -1 \"Marrowby   Quillon\"\n"
        "-1 66 \"- graphics -\"\n"
        "-1 -1 \"Oskarine\"\n"
        "-1 118 \"- music -\"\n"
        "-1 -1 \"Teslin Vey\"\n"
        "ENDPAGE 10\n";
    // The greetings: ten groups on the first page, nine on the second.
    const char *heads[2] = {"Talvek sends greetings to", "... and to"};
    for (int page = 0; page < 2; ++page) {
        t += "\n; -- greetings --\n";
        t += std::string("-1 8 \"") + heads[page] + "\"\n";
        for (int i = page * 10, row = 0; i < GreetingGroupCount && i < page * 10 + 10; i += 2, ++row)
            t += std::string(row == 0 ? "-1 44 \"" : "-1 -1 \"") + GreetingPair(i) + "\"\n";
        t += "ENDPAGE 10\n";
    }
    t += "\n; -- how it was made --\n"
         "-1 20 \"320 x 200 in 256 colours,\"\n"
         "-1 -1 \"640 x 480 for the stills,\"\n"
         "-1 -1 \"true colour for the finale\"\n"
         "-1 96 \"pictures, font and music\"\n"
         "-1 -1 \"all grown from code by\"\n"
         "-1 -1 \"our own data builder\"\n"
         "ENDPAGE 10\n"
         "\n"
         "; -- closing --\n"
         "-1 52 \"thank you for watching\"\n"
         "-1 100 \"see you in the next one\"\n"
         "-1 148 \"- Talvek, 2026 -\"\n"
         "ENDTEXT 12\n";
    return t;
}

void CleanEndTextLine(char *line)
{
    auto control = [](unsigned char c) { return c < 32 || c == 127; };
    auto space = [](unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); };
    char *src = line;
    while (*src && (control(uint8_t(*src)) || space(uint8_t(*src)))) ++src;
    char *dst = line;
    int depth = 0;
    bool copied = false;
    while (*src) {
        unsigned char c = uint8_t(*src);
        if (control(c)) {
            ++src;
        } else if (depth > 0 && c == '*' && src[1] == '/') {
            src += 2;
            --depth;
        } else if (c == '/' && src[1] == '*') {
            src += 2;
            ++depth;
        } else if (depth > 0) {
            ++src;
        } else if (!copied && space(c)) {
            ++src;
        } else {
            *dst++ = char(c);
            ++src;
            copied = true;
        }
    }
    while (dst > line && space(uint8_t(dst[-1]))) --dst;
    *dst = 0;
}

int SplitEndTextFields(char **fields, int max, char *line)
{
    if (!fields || !line || max <= 0) return 0;
    int count = 0;
    char *p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) return count;
        if (*p == '"' || *p == '\'') {
            char quote = *p++;
            fields[count++] = p;
            char *close = std::strchr(p, quote);
            if (!close) return count;
            *close = 0;
            if (!close[1] || count >= max) return count;
            p = close + 1;
        } else {
            fields[count++] = p;
            while (*p && *p != ' ' && *p != '\t') ++p;
            if (!*p) return count;
            if (count >= max) return count;
            *p++ = 0;
            if (!*p) return count;
        }
    }
}

std::vector<EndTextPage> ParseEndText(const char *text)
{
    std::vector<EndTextPage> pages;
    EndTextPage page{{}, 10, false};
    const char *p = text;
    while (*p) {
        // Lines are read in parts of at most 199 characters, as the demo reads them.
        char line[200];
        int n = 0;
        while (*p && n < 199) {
            char c = *p++;
            line[n++] = c;
            if (c == '\n') break;
        }
        line[n] = 0;
        CleanEndTextLine(line);
        if (!line[0] || line[0] == ';' || line[0] == ':' || line[0] == '#') continue;
        char *fields[3];
        int count = SplitEndTextFields(fields, 3, line);
        if (count == 3) {
            page.lines.push_back(EndTextLine{std::atoi(fields[0]), std::atoi(fields[1]), std::string(fields[2])});
        } else if (strcasecmp(fields[0], "ENDPAGE") == 0 || strcasecmp(fields[0], "ENDTEXT") == 0) {
            page.last = strcasecmp(fields[0], "ENDTEXT") == 0;
            if (count == 2) page.seconds = std::atoi(fields[1]);
            pages.push_back(page);
            if (page.last) break;
            page = EndTextPage{{}, 10, false};
        }
    }
    return pages;
}

bool BuildEndText(const FontView &font, const std::string &source, std::vector<uint8_t> &out, std::string &error)
{
    std::vector<EndTextPage> pages = ParseEndText(source.c_str());
    if (pages.empty() || !pages.back().last) {
        error = "the end text does not finish with ENDTEXT";
        return false;
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        const EndTextPage &page = pages[i];
        if (page.lines.size() > 20) {
            error = "end text page " + std::to_string(i + 1) + " has more than 20 lines";
            return false;
        }
        int y = 0;
        for (size_t k = 0; k < page.lines.size(); ++k) {
            const EndTextLine &line = page.lines[k];
            y = (line.y < 0 && k > 0) ? y + 19 : line.y;
            if (y < 0 || y + font.height > 200) {
                error = "end text line off the screen: " + line.text;
                return false;
            }
            if (line.text.size() > 99) {
                error = "end text line longer than 99 characters: " + line.text;
                return false;
            }
            int width = MeasureFontText(font, line.text.c_str());
            int x = line.x < 0 ? (320 - width) / 2 : line.x;
            if (width > 320 || x + width > 320) {
                error = "end text line " + std::to_string(width) + " pixels wide: " + line.text;
                return false;
            }
        }
    }
    out.assign(source.begin(), source.end());
    return true;
}
