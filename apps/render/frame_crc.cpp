#include "apps/render/frame_crc.h"

#include <libdeflate.h>
#include <zlib.h>

uint32_t FrameCrc(const uint32_t *pixels, const PictureSize &size)
{
    const int width = size.width, height = size.height;
    size_t rowBytes = (size_t)width * sizeof(uint32_t);
    if (size.scale == 1 && size.top == 0)
        return libdeflate_crc32(0, pixels, rowBytes * height);
    static int opWidth = -1;
    static uLong appendRow;  // zlib's operator that appends one row's CRC to a running CRC
    if (opWidth != width) {
        appendRow = crc32_combine_gen64((z_off64_t)rowBytes);
        opWidth = width;
    }
    const int top = size.top, bottom = size.top + 480 * size.scale;  // the picture's rows
    uint32_t crc = 0, rowCrc = 0;
    for (int y = 0; y < height; y++) {
        bool fresh = y == 0 || y == top || y == bottom || (y > top && y < bottom && (y - top) % size.scale == 0);
        if (fresh)
            rowCrc = libdeflate_crc32(0, pixels + (size_t)y * width, rowBytes);
        crc = (uint32_t)crc32_combine_op(crc, rowCrc, appendRow);
    }
    return crc;
}
