// The viewer's keys, in one table: the SDL presenters look keys up in it, the players' --help
// prints it, and a test holds the page's own key maps to it.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/viewer_input.h"

enum ViewerKeyFlags : uint8_t {
    KeyRepeats = 1,     // held down, it goes on (the seeks, steps and volume)
    KeyShift = 2,       // only with Shift (the * that is Shift+8 on most keyboards)
    KeyAlt = 4,         // only with Alt
    KeyFullscreen = 8,  // only where the presenter has a window and fullscreen both
};

struct ViewerKey {
    const char *name;  // SDL's name of the key (SDL_GetKeyName)
    ViewerRequest request;
    int32_t value;
    uint8_t flags;
};

// One line of the keys' help: the keys as shown, what they do, and the keys themselves.
enum { MaxKeysOnLine = 7 };
struct ViewerKeyLine {
    const char *shown;
    const char *what;  // lines after the first begin with "\n"
    ViewerKey keys[MaxKeysOnLine];  // ended by one without a name
};

extern const ViewerKeyLine ViewerKeyLines[];
extern const int ViewerKeyLineCount;

// The request for the key SDL names name, with the modifiers held and whether it is a repeat
// of a key held down; false when it asks for nothing (fullscreen: the presenter has both).
bool FindViewerKey(const char *name, bool shift, bool alt, bool repeat, bool fullscreen,
                   ViewerInput *request);
// The help's lines for the keys, "  KEYS  WHAT" with WHAT from column 24; the fullscreen line
// only where fullscreen is set.
void PrintViewerKeys(FILE *to, bool fullscreen);
