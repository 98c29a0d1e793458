// The end text "ENDTEXT.TXT": pages of credits, greetings and a closing word, and the
// demo's way of reading it, used here to refuse lines the font cannot fit on the screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkdata/fontfile.h"

struct EndTextLine {
    int x, y;  // as written: -1 centres, a negative y follows the line above
    std::string text;
};
struct EndTextPage {
    std::vector<EndTextLine> lines;  // every text line, also those past the 20 slots
    int seconds;                     // how long the page stays
    bool last;                       // ended by ENDTEXT
};

// The end text as shipped.
std::string EndTextSource();

// Cleans a line in place as the demo does: control characters and /* */ comments
// (nesting, open to the end of the line) removed, spaces trimmed at both ends.
void CleanEndTextLine(char *line);
// Splits a cleaned line into at most `max` fields in place; returns the count.
int SplitEndTextFields(char **fields, int max, char *line);
// Reads the pages from the start of the text up to ENDTEXT.
std::vector<EndTextPage> ParseEndText(const char *text);

// Writes the end text `source` after checking it: it finishes with ENDTEXT, no page has
// more than 20 lines, and every line is at most 99 characters, fits the 320-pixel width in
// the font and lies wholly on the 200-line screen.
bool BuildEndText(const FontView &font, const std::string &source, std::vector<uint8_t> &out, std::string &error);
