// The contact sheet: every picture on one PNG, with its name, for review.
#pragma once
#include <vector>

#include "tools/mkdata/pictures.h"

// Pictures are shown in the colours the demo shows them (the shaped ones brightened as the
// scenes brighten them), on a dark grey ground, each with its name, size and colour count.
bool WriteContactSheet(const std::vector<PictureMember> &pictures, const char *path);
// One picture in its shown colours, enlarged `scale` times.
bool WritePicturePng(const PictureMember &picture, const char *path, int scale);
// Writes an 8-bit RGB PNG.
bool WritePng(const char *path, int width, int height, const std::vector<uint8_t> &rgb);
