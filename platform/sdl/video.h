// What the windowed and the fullscreen presenter share on SDL: the video subsystem, the
// renderer, the frame texture in the window's own pixel format, and failure reports.
#pragma once
#include <SDL.h>
#include <cstdint>

#include "core/viewer_input.h"
#include "platform/sdl/convert.h"

// Prints "vantrel: cannot open display: REASON" (REASON formatted as printf does) on
// stderr; returns false so that an opening step can end with it.
bool ReportDisplayFailure(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Starts SDL's video subsystem (with events; the audio is left to the core) and keeps the
// screen saver off. False, after reporting, when there is no display.
bool StartVideoSubsystem();
// Gives the screen saver back as it was and quits the video subsystem; safe to repeat.
void StopVideoSubsystem();
// True once the connection to the display server was lost: the process is on its way out,
// and nothing of the display can be given back or closed.
bool DisplayServerGone();

// A renderer presenting with vsync: accelerated where there is one, software otherwise.
SDL_Renderer *CreateFrameRenderer(SDL_Window *window);

// A width x height streaming texture in the window's pixel format and the converter for
// it; reports and returns null when there is none.
SDL_Texture *CreateFrameTexture(SDL_Window *window, SDL_Renderer *renderer, int width,
                                int height, PixelConverter *converter);

// Converts a frame of 0x00RRGGBB pixels row by row into the texture at the pitch its lock
// reports; false when the texture cannot be locked.
bool UploadFrame(SDL_Texture *texture, PixelConverter converter, const uint32_t *frame,
                 int width, int height);

// Clears the renderer's target, stretches the texture over it and presents.
void ShowTexture(SDL_Renderer *renderer, SDL_Texture *texture);

// Keeps a presenter from spinning. After a present: where the present did not wait for the
// display's refresh (a renderer without vsync), waits out most of the refresh period. With
// nothing to show (no focus, minimised): waits out a tick of the demo's clock, 1/70 s,
// since the previous pass, so the demo, its music and its events go on at little cost.
void PaceShownFrame(SDL_Window *window);
void PaceUnseenFrame();

// What ends the demo in either presenter: the window closed, the session quitting, Escape.
bool IsQuitRequest(const SDL_Event *event);

// The viewer's request a key press makes (core/viewer_keys.h has the keys), where the
// presenter has a window and fullscreen both when fullscreen is set; false for none.
bool ViewerKeyRequest(const SDL_Event *event, bool fullscreen, ViewerInput *request);

// Destroys the texture, the renderer and the window, each where there is one, and clears
// the pointers.
void DestroyFrameOutput(SDL_Window **window, SDL_Renderer **renderer, SDL_Texture **texture);
