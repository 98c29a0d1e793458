// The viewer's overlay: a few lines of text in the top left corner of a 640x480 frame, drawn
// on the copy that is presented only.
#pragma once
#include <cstdint>

// Draws lines over a darkened box in the frame's top left corner: digits, letters (shown in
// capitals), space, : . / - and # (a filled box, for the volume's bar).
void DrawOverlay(uint32_t *frame, int width, int height, const char *const *lines, int count);
