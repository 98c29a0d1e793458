// Picture loading: GIF, then PCX, IFF PBM and TGA, chosen by content.
#pragma once
#include <cstdint>

// Decodes the named picture into pixels (at most capacity bytes, rows back to back,
// width bytes each) and palette (768 bytes; 0..63 components, or 0..255 with fullRange
// for GIF). widthOut/heightOut are optional and written as soon as the size is read.
// Returns 1 when a decoder accepted the file, 0 otherwise.
int LoadImage(const char *name, uint8_t *pixels, int32_t capacity, uint8_t *palette,
              int32_t *widthOut, int32_t *heightOut, int fullRange);
