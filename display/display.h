// The presenter seam: each program links one of window/, fullscreen/ or offline/.
#pragma once
#include <cstdint>

// Opens the display; on failure prints "vantrel: cannot open display: REASON" and
// returns false.
bool OpenDisplay(const char *name, int width, int height);
// Shows a width x height frame of 0x00RRGGBB pixels and handles pending events;
// Escape or a close request ends the process with code 0.
bool PresentFrame(const uint32_t *frame);
void CloseDisplay();
// False while the presenter has no use for a composed frame (offline seeking).
bool DisplayWantsFrame();
