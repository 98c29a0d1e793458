// The presenter seam: each program links one of window/, fullscreen/ or offline/.
#pragma once
#include <cstdint>

// Opens the display; on failure prints "vantrel: cannot open display: REASON" and
// returns false.
bool OpenDisplay(const char *name, int width, int height);
// Shows a width x height frame of 0x00RRGGBB pixels and handles pending events. Any
// waiting the pace of the display needs (vsync, or no picture to show) happens here.
bool PresentFrame(const uint32_t *frame);
// True once the user asked to quit (Escape, closing the window, the session ending); the
// main loop then ends its run through the one shutdown path.
bool DisplayQuitRequested();
// Closes the display and gives back what opening took (mode, screen saver); safe to
// repeat and safe when the display never opened.
void CloseDisplay();
// False while the presenter has no use for a composed frame (offline seeking).
bool DisplayWantsFrame();
