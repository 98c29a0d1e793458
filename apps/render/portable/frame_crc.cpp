// Where libdeflate is missing (node, Windows): the same CRC-32 as zlib's (reflected,
// polynomial 0xEDB88320) from tables of its own, eight bytes a step ("slicing by eight"), over
// the rows of the written frame in order.
#include "apps/render/frame_crc.h"

#include <vector>

static uint32_t Table[8][256];

static void BuildTables()
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        Table[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; i++)
        for (int t = 1; t < 8; t++)
            Table[t][i] = (Table[t - 1][i] >> 8) ^ Table[0][Table[t - 1][i] & 0xFF];
}

// Continues a running CRC (kept inverted, as the algorithm wants) over size bytes.
static uint32_t Update(uint32_t c, const uint8_t *p, size_t size)
{
    for (; size >= 8; size -= 8, p += 8) {
        uint32_t lo = c ^ ((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
        uint32_t hi = (uint32_t)p[4] | (uint32_t)p[5] << 8 | (uint32_t)p[6] << 16 | (uint32_t)p[7] << 24;
        c = Table[7][lo & 0xFF] ^ Table[6][lo >> 8 & 0xFF] ^ Table[5][lo >> 16 & 0xFF] ^
            Table[4][lo >> 24] ^ Table[3][hi & 0xFF] ^ Table[2][hi >> 8 & 0xFF] ^
            Table[1][hi >> 16 & 0xFF] ^ Table[0][hi >> 24];
    }
    for (; size > 0; size--, p++)
        c = Table[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c;
}

uint32_t FrameCrc(const uint32_t *frame, const PictureSize &size)
{
    if (Table[0][1] == 0)
        BuildTables();
    const size_t rowBytes = (size_t)size.width * sizeof(uint32_t);
    uint32_t c = 0xFFFFFFFFu;
    if (size.width == 640 && size.height == 480)
        return Update(c, (const uint8_t *)frame, 480 * rowBytes) ^ 0xFFFFFFFFu;
    static std::vector<uint32_t> row;  // black but for the picture's span
    row.assign((size_t)size.width, 0);
    const uint8_t *bytes = (const uint8_t *)row.data();
    for (int y = 0; y < size.top; y++)
        c = Update(c, bytes, rowBytes);
    for (int y = 0; y < 480; y++) {
        EnlargeLine(frame + y * 640, size.scale, row.data() + size.left);
        for (int k = 0; k < size.scale; k++)
            c = Update(c, bytes, rowBytes);
    }
    row.assign((size_t)size.width, 0);
    for (int y = size.top + 480 * size.scale; y < size.height; y++)
        c = Update(c, bytes, rowBytes);
    return c ^ 0xFFFFFFFFu;
}
