// The desktop icon: the ringed planet of "GFX\KORVELIN.GIF", cut square around the planet and
// scaled down to the sizes desktops ask for.
#pragma once

// Writes DIR/vantrel-N.png for every size N of IconSizes; false (with a message) on failure.
bool WriteIcons(const char *directory);

extern const int IconSizes[];
extern const int IconSizeCount;
