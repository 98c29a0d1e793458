// The windowed presenter: each frame is converted into a texture in the window's own
// pixel format and stretched over the whole client area, which the user can zoom with
// Alt+1, Alt+2 and Alt+4, or switch to a desktop-sized fullscreen with F, F11 or Alt+Enter.
// Escape or closing the window asks the demo to quit.
#include "core/presenter.h"
#include "core/viewer_input.h"
#include "platform/sdl/video.h"

static int DisplayWidth, DisplayHeight;
static bool QuitRequested;
static SDL_Window *Window;
static SDL_Renderer *Renderer;
static SDL_Texture *Texture;
static PixelConverter Converter;
static bool TextureHoldsFrame;  // the texture holds the latest frame shown, not an older one

static bool FailOpen()
{
    CloseDisplay();
    return false;
}

bool OpenDisplay(const char *name, int width, int height)
{
    DisplayWidth = width;
    DisplayHeight = height;
    QuitRequested = false;
    if (!StartVideoSubsystem())
        return false;
    Window = SDL_CreateWindow(name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_RESIZABLE);
    if (!Window) {
        ReportDisplayFailure("no window: %s", SDL_GetError());
        return FailOpen();
    }
    Renderer = CreateFrameRenderer(Window);
    if (!Renderer)
        return FailOpen();
    Texture = CreateFrameTexture(Window, Renderer, width, height, &Converter);
    if (!Texture)
        return FailOpen();
    return true;
}

static bool WindowShown()
{
    return Window && !(SDL_GetWindowFlags(Window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN));
}

// Shows what the texture holds; a minimised window shows nothing.
static void ShowLastFrame()
{
    if (TextureHoldsFrame && WindowShown())
        ShowTexture(Renderer, Texture);
}

// The client area becomes zoom x the display size, centred on the screen.
static void Zoom(int zoom)
{
    if (SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN)
        ToggleFullscreen();
    if (SDL_GetWindowFlags(Window) & SDL_WINDOW_MAXIMIZED)
        SDL_RestoreWindow(Window);
    SDL_SetWindowSize(Window, zoom * DisplayWidth, zoom * DisplayHeight);
    SDL_SetWindowPosition(Window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}


int ProcessDisplayEvents(ViewerInput *requests, int room)
{
    int count = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (IsQuitRequest(&event))
            QuitRequested = true;
        if (count < room && ViewerKeyRequest(&event, true, &requests[count]))
            count++;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
            ShowLastFrame();
        // By key position, so that the digit keys zoom on every keyboard layout.
        if (event.type == SDL_KEYDOWN && !event.key.repeat && (event.key.keysym.mod & KMOD_ALT)) {
            switch (event.key.keysym.scancode) {
            case SDL_SCANCODE_1:
            case SDL_SCANCODE_KP_1:
                Zoom(1);
                break;
            case SDL_SCANCODE_2:
            case SDL_SCANCODE_KP_2:
                Zoom(2);
                break;
            case SDL_SCANCODE_4:
            case SDL_SCANCODE_KP_4:
                Zoom(4);
                break;
            default:
                break;
            }
        }
    }
    return count;
}

bool PresentFrame(const uint32_t *frame)
{
    if (!Texture)
        return false;
    if (!WindowShown()) {
        // Minimised: no present, so no vsync to wait for; the demo runs on, unhurried. What
        // the texture holds grows old meanwhile: the exposure that comes with the restore
        // must not show it, the pass's own present shows the current frame.
        TextureHoldsFrame = false;
        PaceUnseenFrame();
        return true;
    }
    if (!UploadFrame(Texture, Converter, frame, DisplayWidth, DisplayHeight))
        return false;
    TextureHoldsFrame = true;
    ShowLastFrame();
    PaceShownFrame(Window);
    return true;
}

void CloseDisplay()
{
    if (DisplayServerGone())
        return;
    DestroyFrameOutput(&Window, &Renderer, &Texture);
    Converter = nullptr;
    TextureHoldsFrame = false;
    StopVideoSubsystem();
}

bool DisplayQuitRequested()
{
    return QuitRequested;
}

bool DisplayWantsFrame()
{
    return WindowShown();
}

void ToggleFullscreen()
{
    if (!Window)
        return;
    static int windowX, windowY, windowWidth, windowHeight;  // the window before fullscreen
    if (!(SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN)) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(Window), &bounds) != 0)
            return;
        SDL_GetWindowPosition(Window, &windowX, &windowY);
        SDL_GetWindowSize(Window, &windowWidth, &windowHeight);
        // The window covers the display itself first, for where no window manager acts on
        // the fullscreen request.
        SDL_SetWindowBordered(Window, SDL_FALSE);
        SDL_SetWindowPosition(Window, bounds.x, bounds.y);
        SDL_SetWindowSize(Window, bounds.w, bounds.h);
        SDL_SetWindowFullscreen(Window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        // The picture keeps its aspect, black borders around.
        SDL_RenderSetLogicalSize(Renderer, DisplayWidth, DisplayHeight);
    } else {
        SDL_SetWindowFullscreen(Window, 0);
        SDL_SetWindowBordered(Window, SDL_TRUE);
        SDL_SetWindowSize(Window, windowWidth, windowHeight);
        SDL_SetWindowPosition(Window, windowX, windowY);
        // In a window the picture fills the client area, whatever shape the viewer gave it.
        SDL_RenderSetLogicalSize(Renderer, 0, 0);
    }
    SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
}

void IdleDisplay()
{
    PaceUnseenFrame();
}
