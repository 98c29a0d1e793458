// A presenter for the live-clock tests: no window, and each present returns at the next beat
// of a fixed refresh rate, as a vsync-bound present does on a display of that rate.
#pragma once
#include <cstdint>

// Refresh rate in Hz; 0 presents at once.
void SetPacedRefresh(double hz);
uint64_t PacedPresents();
// Makes the next present report a quit request.
void RequestPacedQuit();
