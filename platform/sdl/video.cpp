// SDL video pieces shared by the two presenters.
#include "platform/sdl/video.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/music_output.h"
#include "core/program.h"
#include "core/viewer_keys.h"

static bool VideoOpen;
static bool ScreenSaverWasEnabled;
static bool ServerGone;

bool ReportDisplayFailure(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    fprintf(stderr, "%s: cannot open display: ", ProgramName);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    return false;
}

bool DisplayServerGone()
{
    return ServerGone;
}

// Xlib's handler for a lost connection to the X server. Xlib would print its own lines and
// end the process from inside the library, the mixer still playing; this one says it in our
// one line, stops the music and leaves, giving nothing back to a server that is gone. It must
// not return: Xlib ends the process when it does.
static int LeaveOnLostServer(void *)
{
    if (!ServerGone) {
        ServerGone = true;
        fprintf(stderr, "%s: lost the connection to the display server\n", ProgramName);
    }
    ShutdownAudio();
    fflush(stdout);
    fflush(stderr);
    exit(1);
}

// SDL talks to X through the system's libX11, already loaded with SDL's X11 driver; only
// that driver needs the handler.
static void WatchDisplayServer()
{
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0)
        return;
    void *x11 = SDL_LoadObject("libX11.so.6");
    typedef int (*Handler)(void *);
    typedef Handler (*SetHandler)(Handler);
    if (SetHandler set = x11 ? (SetHandler)SDL_LoadFunction(x11, "XSetIOErrorHandler") : nullptr)
        set(LeaveOnLostServer);
}

bool StartVideoSubsystem()
{
    if (VideoOpen)
        return true;
    // Asked before the video starts, because starting it turns the screen saver off.
    bool saverEnabled = SDL_IsScreenSaverEnabled();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return ReportDisplayFailure("%s", SDL_GetError());
    // Where no display server answers, SDL falls back to drivers that show nothing.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver || SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return ReportDisplayFailure("no display server (SDL could start only its \"%s\" driver)",
                                    driver ? driver : "");
    }
    VideoOpen = true;
    WatchDisplayServer();
    ScreenSaverWasEnabled = saverEnabled;
    SDL_DisableScreenSaver();
    return true;
}

void StopVideoSubsystem()
{
    if (!VideoOpen || ServerGone)
        return;
    if (ScreenSaverWasEnabled)
        SDL_EnableScreenSaver();
    // Video only: the core's audio may still be playing and shuts itself down.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    VideoOpen = false;
}

SDL_Renderer *CreateFrameRenderer(SDL_Window *window)
{
    const Uint32 attempts[] = {
        SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC,
        SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC,
        SDL_RENDERER_SOFTWARE,
    };
    for (Uint32 flags : attempts)
        if (SDL_Renderer *renderer = SDL_CreateRenderer(window, -1, flags))
            return renderer;
    ReportDisplayFailure("no renderer: %s", SDL_GetError());
    return nullptr;
}

SDL_Texture *CreateFrameTexture(SDL_Window *window, SDL_Renderer *renderer, int width,
                                int height, PixelConverter *converter)
{
    Uint32 format = SDL_GetWindowPixelFormat(window);
    *converter = SelectPixelConverterForFormat(format);
    if (!*converter) {
        ReportDisplayFailure("no converter for the pixel format %s",
                             SDL_GetPixelFormatName(format));
        return nullptr;
    }
    SDL_Texture *texture =
        SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture) {
        ReportDisplayFailure("no %dx%d texture in %s: %s", width, height,
                             SDL_GetPixelFormatName(format), SDL_GetError());
        return nullptr;
    }
    // Stretched pixels stay sharp, whatever SDL_RENDER_SCALE_QUALITY says.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    return texture;
}

bool UploadFrame(SDL_Texture *texture, PixelConverter converter, const uint32_t *frame,
                 int width, int height)
{
    void *pixels;
    int pitch;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0)
        return false;
    uint8_t *row = static_cast<uint8_t *>(pixels);
    for (int y = 0; y < height; y++, row += pitch)
        converter(frame + y * width, row, width);
    SDL_UnlockTexture(texture);
    return true;
}

void ShowTexture(SDL_Renderer *renderer, SDL_Texture *texture)
{
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

bool IsQuitRequest(const SDL_Event *event)
{
    switch (event->type) {
    case SDL_QUIT:
        return true;
    case SDL_WINDOWEVENT:
        return event->window.event == SDL_WINDOWEVENT_CLOSE;
    case SDL_KEYDOWN:
        return event->key.keysym.sym == SDLK_ESCAPE;
    default:
        return false;
    }
}

void DestroyFrameOutput(SDL_Window **window, SDL_Renderer **renderer, SDL_Texture **texture)
{
    if (*texture)
        SDL_DestroyTexture(*texture);
    if (*renderer)
        SDL_DestroyRenderer(*renderer);
    if (*window)
        SDL_DestroyWindow(*window);
    *texture = nullptr;
    *renderer = nullptr;
    *window = nullptr;
}

static Uint64 LastPace;  // performance counter at the end of the previous pace

// Waits until `seconds` have passed since the previous pace.
static void PaceSince(double seconds)
{
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    Uint64 now = SDL_GetPerformanceCounter();
    Uint64 period = (Uint64)(seconds * (double)frequency);
    if (LastPace && now - LastPace < period) {
        SDL_Delay((Uint32)((period - (now - LastPace)) * 1000 / frequency));
        now = SDL_GetPerformanceCounter();
    }
    LastPace = now;
}

void PaceShownFrame(SDL_Window *window)
{
    SDL_DisplayMode mode;
    int hz = 60;  // where the display does not say
    if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0)
        hz = mode.refresh_rate;
    // Three quarters of a period: a present that waits for the refresh is never held up into
    // the next one.
    PaceSince(0.75 / hz);
}

void PaceUnseenFrame()
{
    PaceSince(1.0 / 70);
}

bool ViewerKeyRequest(const SDL_Event *event, bool fullscreen, ViewerInput *request)
{
    if (event->type != SDL_KEYDOWN)
        return false;
    const SDL_Keysym &key = event->key.keysym;
    return FindViewerKey(SDL_GetKeyName(key.sym), (key.mod & KMOD_SHIFT) != 0,
                         (key.mod & KMOD_ALT) != 0, event->key.repeat != 0, fullscreen, request);
}
