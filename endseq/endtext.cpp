#include "endseq/endtext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/screen.h"
#include "core/state.h"
#include "endseq/font.h"
#include "resources/archive.h"

// Lines are read in parts of at most this many characters.
enum { LinePart = 199 };

// The text is read whole when it is opened, so that the pages are read from memory that a
// keyframe holds, not from a stream's position.
enum { MaxEndText = 1 << 20 };
static char *EndText;  // an engine block, or none when the text was not found
static uint32_t TextLength;
static uint32_t TextReadPos;
static TextPage PageBuffers[2];
static TextPage *NewPage = &PageBuffers[0], *OldPage = &PageBuffers[1];
static int32_t PageStart = -1;
static int32_t PageDuration;
// The text is read up to its length, from a block of its own.
KEEP_POINTER_CHECKED(EndText, [] { return RestoredBlock(EndText, RestoredValue(TextLength)); });
KEEP_STATE(TextLength);
KEEP_STATE(TextReadPos);
// Every line is drawn up to its end, which the last of its characters always is.
KEEP_STATE_CHECKED(PageBuffers, [] {
    TextPage pages[2];  // copied out whole: one look-up
    CopyRestored(PageBuffers, pages, sizeof pages);
    for (const TextPage &page : pages)
        for (const TextLine &line : page.lines)
            if (line.text[TextLineChars - 1] != 0)
                return false;
    return true;
});
// The two pages, one shown and one coming.
KEEP_POINTER_CHECKED(NewPage, [] {
    const void *pages[2] = {&PageBuffers[0], &PageBuffers[1]};
    return (RestoredPointsAt(NewPage, pages[0]) && RestoredPointsAt(OldPage, pages[1])) ||
           (RestoredPointsAt(NewPage, pages[1]) && RestoredPointsAt(OldPage, pages[0]));
});
KEEP_POINTER(OldPage);
KEEP_STATE(PageStart);
KEEP_STATE(PageDuration);

static bool IsControl(unsigned char c) { return c < 32 || c == 127; }
static bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const TextPage *EndTextNewPage() { return NewPage; }
const TextPage *EndTextOldPage() { return OldPage; }

static size_t TextInUse(const char *text, size_t length);

bool OpenEndText(const char *name)
{
    // Opening again replaces the text.
    EngineFree(EndText);
    EndText = nullptr;
    TextLength = 0;
    FILE *stream = OpenTextResource(name);
    if (!stream)
        return false;
    char *text = (char *)malloc(MaxEndText);
    if (!text) {
        CloseResource(stream);
        return false;
    }
    // A text longer than this is cut there; what the pages use is far shorter.
    size_t got = fread(text, 1, MaxEndText, stream);
    CloseResource(stream);
    // The block shrinks to what the pages can ever read, so that a keyframe holds no more: the
    // text is read from the archive on to its end marker, past its own member.
    got = TextInUse(text, got);
    EndText = (char *)EngineAlloc(got);
    if (EndText)
        memcpy(EndText, text, got);
    free(text);
    if (!EndText)
        return false;
    TextLength = (uint32_t)got;
    PageStart = -1;
    TextReadPos = 0;
    memset(PageBuffers, 0, sizeof PageBuffers);
    return true;
}

// The next line from the text as fgets reads it from a stream: at most size - 1 characters,
// up to and with its line end; false at the end of the text.
static bool ReadTextLine(char *line, size_t size)
{
    if (TextReadPos >= TextLength)
        return false;
    size_t n = 0;
    while (n + 1 < size && TextReadPos < TextLength) {
        char c = EndText[TextReadPos++];
        line[n++] = c;
        if (c == '\n')
            break;
    }
    line[n] = 0;
    return true;
}

// How much of the text the pages read: up to the end of its first ENDTEXT line, after which
// they start again from the top; all of it when there is none.
static bool SameWord(const char *a, const char *b);

static size_t TextInUse(const char *text, size_t length)
{
    size_t at = 0;
    while (at < length) {
        char line[LinePart + 1];
        size_t n = 0;
        while (n < LinePart && at < length) {
            char c = text[at++];
            line[n++] = c;
            if (c == '\n')
                break;
        }
        line[n] = 0;
        CleanLine(line);
        char *fields[3] = {};
        int count = SplitFields(fields, 3, line);
        if (count >= 1 && count < 3 && SameWord(fields[0], "ENDTEXT"))
            return at;
    }
    return length;
}

void CleanLine(char *line)
{
    unsigned char *s = (unsigned char *)line;
    while (*s && (IsControl(*s) || IsSpace(*s)))
        s++;
    unsigned char *out = (unsigned char *)line;
    int depth = 0;
    for (; *s; s++) {
        if (IsControl(*s))
            continue;
        if (depth > 0 && s[0] == '*' && s[1] == '/') {
            s++;
            depth--;
        } else if (s[0] == '/' && s[1] == '*') {
            s++;
            depth++;
        } else if (depth > 0) {
            continue;
        } else if (out == (unsigned char *)line && IsSpace(*s)) {
            continue;
        } else {
            *out++ = *s;
        }
    }
    while (out > (unsigned char *)line && IsSpace(out[-1]))
        out--;
    *out = 0;
}

int SplitFields(char **fields, int max, char *line)
{
    if (!fields || !line || max <= 0)
        return 0;
    int count = 0;
    char *s = line;
    for (;;) {
        while (*s == ' ' || *s == '\t')
            s++;
        if (!*s)
            return count;
        if (*s == '"' || *s == '\'') {
            char quote = *s++;
            fields[count++] = s;
            char *close = strchr(s, quote);
            if (!close)
                return count;
            *close = 0;
            s = close + 1;
            if (!*s || count == max)
                return count;
            continue;
        }
        fields[count++] = s;
        while (*s && *s != ' ' && *s != '\t')
            s++;
        if (!*s || count == max)
            return count;
        *s++ = 0;
        if (!*s)
            return count;
    }
}

static bool SameWord(const char *a, const char *b)
{
    for (; *a && *b; a++, b++) {
        char ca = *a >= 'a' && *a <= 'z' ? (char)(*a - 32) : *a;
        char cb = *b >= 'a' && *b <= 'z' ? (char)(*b - 32) : *b;
        if (ca != cb)
            return false;
    }
    return *a == *b;
}

// Seconds from the file, kept to 32 bits as the tick arithmetic wraps anyway.
static int32_t SecondsToTicks(const char *field)
{
    return (int32_t)((uint32_t)atoi(field) * 70u);
}

static void LoadPage(int32_t t)
{
    TextPage *shown = NewPage;
    NewPage = OldPage;
    OldPage = shown;
    PageDuration = 700;
    memset(NewPage, 0, sizeof *NewPage);

    int slot = 0;
    char line[LinePart + 1];
    for (;;) {
        if (!ReadTextLine(line, sizeof line)) {
            TextReadPos = 0;
            PageStart = t;
            return;
        }
        CleanLine(line);
        if (!line[0] || line[0] == ';' || line[0] == ':' || line[0] == '#')
            continue;
        char *fields[3] = {};
        int n = SplitFields(fields, 3, line);
        if (n == 3) {
            if (slot >= TextPageLines)
                continue;  // the page is full: read on, drop the line
            TextLine *entry = &NewPage->lines[slot];
            entry->x = atoi(fields[0]);
            entry->y = atoi(fields[1]);
            strncpy(entry->text, fields[2], TextLineChars - 1);
            entry->text[TextLineChars - 1] = 0;
            if (entry->x < 0)
                entry->x = (TrueColourWidth - MeasureText(&TextFont, entry->text)) / 2;
            if (entry->y < 0 && slot > 0)
                entry->y = (int32_t)((uint32_t)NewPage->lines[slot - 1].y + 19u);
            slot++;
        } else if (n >= 1 && SameWord(fields[0], "ENDPAGE")) {
            if (n == 2)
                PageDuration = SecondsToTicks(fields[1]);
            PageStart = t;
            return;
        } else if (n >= 1 && SameWord(fields[0], "ENDTEXT")) {
            if (n == 2)
                PageDuration = SecondsToTicks(fields[1]);
            TextReadPos = 0;
            PageStart = t;
            return;
        }
    }
}

void EndTextFrame(int32_t t)
{
    if (!EndText)
        return;
    if (PageStart < 0)
        LoadPage(t);
    // Each slot starts fading 25 ticks after the one above; the old page's line in the
    // same slot fades out as the new one fades in.
    int64_t age = (int64_t)t - PageStart;
    for (int k = 0; k < TextPageLines; k++) {
        int64_t level = 2 * (age - 25 * k);
        int f = level < 0 ? 0 : level > 239 ? 239 : (int)level;
        const TextLine *fresh = &NewPage->lines[k], *old = &OldPage->lines[k];
        if (f >= 1)
            DrawText(&TextFont, fresh->x, fresh->y, fresh->text, (uint8_t)f);
        if (239 - f >= 1)
            DrawText(&TextFont, old->x, old->y, old->text, (uint8_t)(239 - f));
    }
    if (age > PageDuration)
        PageStart = -1;
}
