// The browser presenter: every frame goes to the page's canvas as RGBA bytes. The page scales
// the canvas to its window (aspect kept, sharp pixels) and handles fullscreen itself; there is
// nothing to quit, so no frame ever ends the process.
#include "core/presenter.h"
#include "core/viewer_input.h"

#include <cstdio>
#include <cstdlib>

#include <emscripten.h>

static int DisplayWidth, DisplayHeight;
static uint32_t *Rgba;  // the canvas's byte order: R, G, B, A

// clang-format off
EM_JS(void, OpenPageCanvas, (int width, int height), {
    if (Module.openCanvas)
        Module.openCanvas(width, height);
});

EM_JS(void, ShowPageFrame, (const uint32_t *pixels, int width, int height), {
    if (Module.showFrame)
        Module.showFrame(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
});
EM_JS(void, DownloadPageScreenshot, (const uint32_t *pixels, int width, int height, const char *name), {
    if (Module.saveScreenshot)
        Module.saveScreenshot(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4).slice(),
                              width, height, UTF8ToString(name));
});
// clang-format on

bool OpenDisplay(const char *, int width, int height)
{
    Rgba = (uint32_t *)malloc((size_t)width * (size_t)height * 4);
    if (!Rgba)
        return false;
    DisplayWidth = width;
    DisplayHeight = height;
    OpenPageCanvas(width, height);
    return true;
}

bool PresentFrame(const uint32_t *frame)
{
    if (!Rgba)
        return false;
    uint32_t count = (uint32_t)DisplayWidth * (uint32_t)DisplayHeight;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t p = frame[i];  // 0x00RRGGBB
        Rgba[i] = 0xFF000000u | (p & 0x0000FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
    }
    ShowPageFrame(Rgba, DisplayWidth, DisplayHeight);
    return true;
}

// The page handles its own events.
int ProcessDisplayEvents(ViewerInput *, int) { return 0; }

// The page has no quit: closing the tab ends everything.
bool DisplayQuitRequested()
{
    return false;
}

void CloseDisplay()
{
    free(Rgba);
    Rgba = nullptr;
}

bool DisplayWantsFrame()
{
    return true;
}

// The browser sets the pace; the page switches fullscreen itself.
void IdleDisplay() {}
void ToggleFullscreen() {}

// The page downloads the picture under its name.
void SaveScreenshot(const uint32_t *frame, int width, int height, const char *name)
{
    uint32_t count = (uint32_t)width * (uint32_t)height;
    uint32_t *rgba = (uint32_t *)malloc((size_t)count * 4);
    if (!rgba)
        return;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t p = frame[i];
        rgba[i] = 0xFF000000u | (p & 0x0000FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
    }
    DownloadPageScreenshot(rgba, width, height, name);
    free(rgba);
    printf("%s\n", name);
}
