// GIF writing through giflib: one non-interlaced image, a global colour table, no local
// table, which is all the demo's decoder reads.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/mkdata/art.h"

bool EncodeGif(const Picture &picture, std::vector<uint8_t> &out);
