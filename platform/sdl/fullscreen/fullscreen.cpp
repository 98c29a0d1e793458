// The fullscreen presenter: the display switched to 640x480 (32, else 24, else 16 bits per
// pixel) and each frame converted into a texture and shown with the vsync-bound present.
// A display that cannot switch shows the picture scaled to fit over the desktop, aspect
// kept, black borders around. Frames are dropped while the window has no focus.
#include "core/presenter.h"
#include "core/viewer_input.h"
#include "platform/sdl/video.h"

static int32_t DisplayActive;  // non-zero while the window has the input focus

static int DisplayWidth, DisplayHeight;
static bool QuitRequested;
static SDL_Window *Window;
static SDL_Renderer *Renderer;
static SDL_Texture *Texture;
static PixelConverter Converter;
static bool CursorHidden;

static bool FailOpen()
{
    CloseDisplay();
    return false;
}

// A mode of exactly width x height on the first display, by depth: the depth is the
// storage size of a pixel, as the converters count it.
static bool FindDisplayMode(int width, int height, SDL_DisplayMode *found)
{
    const int depths[] = {32, 24, 16};
    int count = SDL_GetNumDisplayModes(0);
    for (int bits : depths)
        for (int i = 0; i < count; i++) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == width && mode.h == height &&
                int(SDL_BYTESPERPIXEL(mode.format)) * 8 == bits) {
                *found = mode;
                return true;
            }
        }
    return false;
}

// Takes the display at width x height with a real mode switch; false, with no window
// left, when the display has no such mode or does not switch.
static bool OpenSwitchedWindow(const char *name, const SDL_Rect &bounds, int width, int height)
{
    SDL_DisplayMode mode, current;
    if (!FindDisplayMode(width, height, &mode))
        return false;
    Window = SDL_CreateWindow(name, bounds.x, bounds.y, width, height,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (Window && SDL_SetWindowDisplayMode(Window, &mode) == 0 &&
        SDL_SetWindowFullscreen(Window, SDL_WINDOW_FULLSCREEN) == 0) {
        SDL_ShowWindow(Window);
        if (SDL_GetCurrentDisplayMode(0, &current) == 0 && current.w == width &&
            current.h == height)
            return true;
    }
    if (Window)
        SDL_DestroyWindow(Window);
    Window = nullptr;
    return false;
}

bool OpenDisplay(const char *name, int width, int height)
{
    DisplayWidth = width;
    DisplayHeight = height;
    QuitRequested = false;
    DisplayActive = 0;
    if (!StartVideoSubsystem())
        return false;
    // The window starts where the fullscreen picture will be, so that it covers the display
    // also where no window manager acts on the fullscreen request.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) != 0) {
        ReportDisplayFailure("no display bounds: %s", SDL_GetError());
        return FailOpen();
    }
    if (!OpenSwitchedWindow(name, bounds, width, height)) {
        Window = SDL_CreateWindow(name, bounds.x, bounds.y, bounds.w, bounds.h,
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
        if (!Window) {
            ReportDisplayFailure("no window: %s", SDL_GetError());
            return FailOpen();
        }
        if (SDL_SetWindowFullscreen(Window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            ReportDisplayFailure("no fullscreen: %s", SDL_GetError());
            return FailOpen();
        }
        SDL_ShowWindow(Window);
    }
    Renderer = CreateFrameRenderer(Window);
    if (!Renderer)
        return FailOpen();
    // Scales the picture to fit where the display kept a larger mode; the borders are
    // cleared black.
    SDL_RenderSetLogicalSize(Renderer, width, height);
    SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    Texture = CreateFrameTexture(Window, Renderer, width, height, &Converter);
    if (!Texture)
        return FailOpen();
    SDL_ShowCursor(SDL_DISABLE);
    CursorHidden = true;
    return true;
}


int ProcessDisplayEvents(ViewerInput *requests, int room)
{
    int count = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (IsQuitRequest(&event))
            QuitRequested = true;
        if (count < room && ViewerKeyRequest(&event, false, &requests[count]))
            count++;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            DisplayActive = 1;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            DisplayActive = 0;
    }
    return count;
}

bool PresentFrame(const uint32_t *frame)
{
    if (!Texture)
        return false;
    // Unseen, the demo goes on; the frame is dropped, not kept for later, and with no
    // present to wait for the refresh the loop waits here.
    if (!DisplayActive) {
        PaceUnseenFrame();
        return true;
    }
    if (!UploadFrame(Texture, Converter, frame, DisplayWidth, DisplayHeight))
        return false;
    ShowTexture(Renderer, Texture);
    PaceShownFrame(Window);
    return true;
}

void CloseDisplay()
{
    if (DisplayServerGone())
        return;
    if (CursorHidden)
        SDL_ShowCursor(SDL_ENABLE);
    CursorHidden = false;
    // Destroying the window gives the display its own mode back.
    DestroyFrameOutput(&Window, &Renderer, &Texture);
    Converter = nullptr;
    DisplayActive = 0;
    StopVideoSubsystem();
}

bool DisplayQuitRequested()
{
    return QuitRequested;
}

bool DisplayWantsFrame()
{
    return DisplayActive != 0;
}

// Always fullscreen.
void ToggleFullscreen() {}

void IdleDisplay()
{
    PaceUnseenFrame();
}
