// One 32-bit frame (B, G, R, 0 per pixel) as an RGB PNG, through libpng: the renderer's frames
// and the players' screenshots.
#pragma once
#include <cstdint>
#include <cstdio>

// quick: the least compression and no row filters, for the thousands of frames of a capture;
// otherwise libpng's defaults, for a single picture worth keeping small. False when libpng
// failed (the file then holds a part of the picture).
bool WritePngFile(FILE *f, const uint32_t *pixels, int width, int height, bool quick);
