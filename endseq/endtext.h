// The end text: pages of lines read from a text file, cross-faded slot by slot over the
// end sequence's picture.
#pragma once
#include <cstdint>

enum { TextPageLines = 20, TextLineChars = 100 };

struct TextLine {
    int32_t x;
    int32_t y;
    char text[TextLineChars];  // at most 99 characters
};

struct TextPage {
    TextLine lines[TextPageLines];
};

// Opens the text and asks for its first page; false when it is found nowhere, and then
// EndTextFrame draws nothing.
bool OpenEndText(const char *name);
// Draws the pages for end-sequence time t (ticks) and loads the next page when one is due.
void EndTextFrame(int32_t t);

// Deletes control characters and /* */ comments (nested, closed by the line's end at the
// latest) and the white space around the line.
void CleanLine(char *line);
// Splits a cleaned line in place into at most max fields separated by spaces; a field may be
// quoted with " or '. The last field keeps the rest of the line unless it is quoted.
int SplitFields(char **fields, int max, char *line);

// The two page buffers as they stand: the page fading in and the page fading out.
const TextPage *EndTextNewPage();
const TextPage *EndTextOldPage();
