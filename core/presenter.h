// The presenter seam: each program links one presenter of platform/ (a window, fullscreen,
// the page, or the offline renderer's sinks). It shows frames; it never moves the clock.
#pragma once
#include <cstdint>

// Opens the display; on failure prints "vantrel: cannot open display: REASON" and
// returns false.
bool OpenDisplay(const char *name, int width, int height);
// Shows a width x height frame of 0x00RRGGBB pixels. Any waiting the pace of the display
// needs (vsync, or no picture to show) happens here.
bool PresentFrame(const uint32_t *frame);
// Closes the display and gives back what opening took (mode, screen saver); safe to
// repeat and safe when the display never opened.
void CloseDisplay();
// False while the presenter has no use for a composed frame (offline seeking).
bool DisplayWantsFrame();
// With nothing new to show (paused): waits a little for events, so the loop idles instead of
// spinning; a host that sets the pace itself returns at once.
void IdleDisplay();
// Switches a window to a desktop-sized fullscreen (aspect kept, no mode switch) and back; a
// presenter that has only one of them leaves it.
void ToggleFullscreen();
// Keeps a width x height frame of 0x00RRGGBB pixels as a PNG called name: in the pictures
// folder (the web page downloads it). Prints the path on stdout, or what failed on stderr.
void SaveScreenshot(const uint32_t *frame, int width, int height, const char *name);
