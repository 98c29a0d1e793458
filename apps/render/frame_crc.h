// The CRC-32 of a written frame (width x height pixels of bytes B, G, R, 0), the same value
// as zlib's crc32 over the whole buffer.
#pragma once
#include <cstdint>

#include "apps/render/picture.h"

// The CRC of the 640x480 frame as enlarged to size, without enlarging it: each row is
// enlarged across and read once, and the CRC of its repeats and of the black rows around
// the picture is appended again.
uint32_t FrameCrc(const uint32_t *frame, const PictureSize &size);
