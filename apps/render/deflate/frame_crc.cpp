// With libdeflate's fast CRC-32, and zlib's combining for the repeated rows of an enlarged
// frame.
#include "apps/render/frame_crc.h"

#include <vector>

#include <libdeflate.h>
#include <zlib.h>

uint32_t FrameCrc(const uint32_t *frame, const PictureSize &size)
{
    const int width = size.width, n = size.scale;
    if (width == 640 && size.height == 480)
        return libdeflate_crc32(0, frame, 640 * 480 * sizeof(uint32_t));
    size_t rowBytes = (size_t)width * sizeof(uint32_t);
    static std::vector<uint32_t> row;  // black but for the picture's span
    static uLong appendRow;            // zlib's operator that appends one row's CRC to a CRC
    static uint32_t blackCrc;
    static int spanLeft, spanScale;    // the span the row was made for: outside it, black
    if (row.size() != (size_t)width || spanLeft != size.left || spanScale != n) {
        spanLeft = size.left;
        spanScale = n;
        row.assign(width, 0);
        appendRow = crc32_combine_gen64((z_off64_t)rowBytes);
        blackCrc = libdeflate_crc32(0, row.data(), rowBytes);
    }
    uint32_t crc = 0;
    for (int y = 0; y < size.top; y++)
        crc = (uint32_t)crc32_combine_op(crc, blackCrc, appendRow);
    for (int y = 0; y < 480; y++) {
        EnlargeLine(frame + y * 640, n, row.data() + size.left);
        uint32_t rowCrc = libdeflate_crc32(0, row.data(), rowBytes);
        for (int k = 0; k < n; k++)
            crc = (uint32_t)crc32_combine_op(crc, rowCrc, appendRow);
    }
    for (int y = size.top + 480 * n; y < size.height; y++)
        crc = (uint32_t)crc32_combine_op(crc, blackCrc, appendRow);
    return crc;
}
