// The CRC-32 of a written frame (width x height pixels of bytes B, G, R, 0), the same value
// as zlib's crc32 over the whole buffer.
#pragma once
#include <cstdint>

#include "apps/render/picture.h"

// An enlarged frame repeats each row scale times and has rows of black around the picture:
// those are not read again, their CRC is appended once more.
uint32_t FrameCrc(const uint32_t *pixels, const PictureSize &size);
