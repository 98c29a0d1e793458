#include "tools/mkdata/endtext.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "tools/mkdata/greetnames.h"

// The end text is laid out for the screen it is read on: the greeting logos scroll down the
// left edge and up the right edge, dimming towards the middle, so every line is short and
// centred, in the middle band between the two columns. A page change cross-fades each line
// with the line in the same slot of the page before, so every page puts slot k on the same
// row of one grid: words change in place, where the two lines' letters overlap the row stays
// lit, and a line that stays the same (the running head "V A N T R E L", the greetings'
// heading) stays lit through the change. An empty line keeps a row free.
static std::string Page(const char *comment, const std::vector<std::string> &lines, int seconds, bool last)
{
    std::string t = std::string("\n; -- ") + comment + " --\n-1 8 \"V A N T R E L\"\n";
    for (size_t k = 0; k < lines.size(); ++k)
        t += "-1 " + std::to_string(38 + 19 * int(k)) + " \"" + lines[k] + "\"\n";
    return t + (last ? "ENDTEXT " : "ENDPAGE ") + std::to_string(seconds) + "\n";
}

std::string EndTextSource()
{
    std::string t =
        "; Vantrel -- the end text.\n"
        "; A line is: x y text. x -1 centres the line, y -1 puts it 19 pixels below the\n"
        "; line above. ENDPAGE n closes a page shown n seconds; ENDTEXT closes the last.\n"
        "; Lines stay short: the logos pass along both sides of the screen. Slot k of every\n"
        "; page sits on the same row, so lines cross-fade in place.\n";
    t += Page("title", {"a Talvek production", "", "", "every pixel drawn", "by code, every move", "on the beat"}, 8,
              false);
    t += Page("credits", {"- code -", "Marrowby   Quillon", "- graphics -", "Oskarine", "- music -", "Teslin Vey"},
              9, false);
    // The greetings: the same heading on every page, the groups in a column below it. The
    // pages' times add up so that the closing page is read in full before the demo ends.
    const int perPage[3] = {7, 6, 6}, seconds[3] = {9, 8, 8};
    for (int page = 0, first = 0; page < 3; first += perPage[page], ++page) {
        std::vector<std::string> lines{"- greetings to -"};
        for (int i = first; i < GreetingGroupCount && i < first + perPage[page]; ++i)
            lines.push_back(GreetingGroups[i].name);
        t += Page("greetings", lines, seconds[page], false);
    }
    t += Page("how it was made",
              {"256 colours", "at 320 x 200,", "true colour", "for the finale", "", "pictures, font", "and music all",
               "grown from code"},
              9, false);
    t += Page("closing", {"", "thank you", "for watching", "", "see you in", "the next one", "", "- Talvek, 2026 -"},
              12, true);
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
