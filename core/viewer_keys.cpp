/*
 * Turns key names into viewer requests and prints the help from the same table, so a key and its
 * help text stay side by side. A lookup walks the rows in order and hands out the request and
 * value of an entry that fits; the printer walks the same rows but shows only their texts. The
 * table is constant, so no call leaves anything behind for the next.
 */
#include "core/viewer_keys.h"

#include <cstring>

// In ticks, 70 to the second: Left asks for -350 and Up for 4200.
enum { Second = 70, Minute = 60 * 70 };

const ViewerKeyLine ViewerKeyLines[] = {
    {"Space, P", "pause and go on",
     {{"Space", RequestPause, 0, 0}, {"P", RequestPause, 0, 0}}},
    // The seeks and steps of a video player, in ticks.
    {"Left, Right", "5 seconds back, on (paused, it stays paused)",
     {{"Left", RequestSeekBy, -5 * Second, KeyRepeats}, {"Right", RequestSeekBy, 5 * Second, KeyRepeats}}},
    {"Down, Up", "a minute back, on",
     {{"Down", RequestSeekBy, -Minute, KeyRepeats}, {"Up", RequestSeekBy, Minute, KeyRepeats}}},
    {"Home", "the start", {{"Home", RequestSeekTo, 0, KeyRepeats}}},
    {"Page Up, Page Down", "the previous scene (this one's start, early in it the\none before's), the next scene",
     {{"PageUp", RequestScene, -1, KeyRepeats}, {"PageDown", RequestScene, 1, KeyRepeats}}},
    {", and . (comma, full stop)", "while paused: one tick back, on",
     {{",", RequestStepBack, 0, KeyRepeats}, {".", RequestStep, 0, KeyRepeats}}},
    {"S, F12", "screenshot: the frame shown as vantrel-ORDER-ROW-TICK.png\nin $XDG_PICTURES_DIR, else ~/Pictures, else here",
     {{"S", RequestScreenshot, 0, 0}, {"F12", RequestScreenshot, 0, 0}}},
    {"I, Tab", "show or hide where the demo is (order, row, tick, time,\nscene, frames presented per second)",
     {{"I", RequestOverlay, 0, 0}, {"Tab", RequestOverlay, 0, 0}}},
    {"M", "mute and unmute the music", {{"M", RequestMute, 0, 0}}},
    // The music's level, as video players step it; on most keyboards * is Shift+8.
    {"9 and 0, / and *", "the music 10% quieter, louder",
     {{"9", RequestVolume, -10, KeyRepeats},
      {"0", RequestVolume, 10, KeyRepeats},
      {"/", RequestVolume, -10, KeyRepeats},
      {"Keypad /", RequestVolume, -10, KeyRepeats},
      {"*", RequestVolume, 10, KeyRepeats},
      {"Keypad *", RequestVolume, 10, KeyRepeats},
      {"8", RequestVolume, 10, KeyRepeats | KeyShift}}},
    {"G", "gentle mode on and off", {{"G", RequestGentle, 0, 0}}},
    {"F, F11, Alt+Enter", "fullscreen and back",
     {{"F", RequestFullscreen, 0, KeyFullscreen},
      {"F11", RequestFullscreen, 0, KeyFullscreen},
      {"Return", RequestFullscreen, 0, KeyFullscreen | KeyAlt},
      {"Keypad Enter", RequestFullscreen, 0, KeyFullscreen | KeyAlt}}},
};
const int ViewerKeyLineCount = (int)(sizeof ViewerKeyLines / sizeof ViewerKeyLines[0]);

// The request is written only when the result is true. Modifiers that an entry does not ask for
// are ignored, so Shift+S still finds S.
bool FindViewerKey(const char *name, bool shift, bool alt, bool repeat, bool fullscreen,
                   ViewerInput *request)
{
    // The volume row fills all seven places and has no nameless entry to end it, so there the
    // bound on k stops the walk.
    for (const ViewerKeyLine &line : ViewerKeyLines)
        for (const ViewerKey *k = line.keys; k < line.keys + MaxKeysOnLine && k->name; k++) {
            // A missing Shift only passes over the entry: a plain 8 runs on to the end of the
            // table.
            if (strcmp(k->name, name) != 0 || ((k->flags & KeyShift) && !shift))
                continue;
            // Here the name has matched, and an unmet condition ends the search: F held down gives
            // false on its repeats.
            if ((repeat && !(k->flags & KeyRepeats)) || ((k->flags & KeyAlt) && !alt) ||
                ((k->flags & KeyFullscreen) && !fullscreen))
                return false;
            request->what = k->request;
            request->value = k->value;
            return true;
        }
    return false;
}

void PrintViewerKeys(FILE *to, bool fullscreen)
{
    for (const ViewerKeyLine &line : ViewerKeyLines) {
        // The first key's flag decides for the whole row.
        if ((line.keys[0].flags & KeyFullscreen) && !fullscreen)
            continue;
        // Keys too long for their column have the text on the next line.
        if (strlen(line.shown) > 20)
            fprintf(to, "  %s\n%23s", line.shown, "");
        else
            fprintf(to, "  %-20s ", line.shown);
        for (const char *c = line.what; *c; c++) {
            fputc(*c, to);
            if (*c == '\n')
                fprintf(to, "%23s", "");
        }
        fputc('\n', to);
    }
}
