// The desktop icon: the ringed planet of "GFX\KORVELIN.GIF", cut square around the planet and
// scaled down to the sizes desktops ask for.
#pragma once

// Writes DIR/vantrel-N.png for N = 16, 22, 24, 32, 48, 64, 128 and 256; false (with a message)
// on failure.
bool WriteIcons(const char *directory);
