// TGA decoder: colour-mapped 8-bit files, plain (type 1) or run-length (type 9), with the
// version 2 footer. Rows are taken as stored bottom row first.
#include "resources/image.h"

#include "resources/archive.h"

#include <cstring>

namespace {
// A run-length packet may run past the end of a row; its rest goes on at the start of the next.
struct Packet {
    int32_t left;  // pixels still to come from the current packet
    bool repeat;
    int value;
};
}  // namespace

// Stores `count` pixels from the stream, keeping the first `fit`. False at end of file.
static bool ReadRaw(FILE *f, uint8_t *to, int32_t fit, int32_t count)
{
    int32_t keep = fit < count ? (fit > 0 ? fit : 0) : count;
    if (keep > 0 && fread(to, 1, (size_t)keep, f) != (size_t)keep)
        return false;
    for (int32_t rest = count - keep; rest > 0;) {
        uint8_t scratch[512];
        size_t n = (size_t)(rest < 512 ? rest : 512);
        if (fread(scratch, 1, n, f) != n)
            return false;
        rest -= (int32_t)n;
    }
    return true;
}

static bool ReadRunLengthRow(FILE *f, Packet &p, uint8_t *row, int32_t fit, int32_t width)
{
    int32_t x = 0;
    while (x < width) {
        if (p.left == 0) {
            int h = getc(f);
            if (h == EOF)
                return false;
            p.repeat = (h & 0x80) != 0;
            p.left = (h & 0x7F) + 1;
            if (p.repeat) {
                p.value = getc(f);
                if (p.value == EOF)
                    return false;
            }
        }
        int32_t n = p.left < width - x ? p.left : width - x;
        int32_t keep = fit - x < n ? fit - x : n;
        if (p.repeat) {
            if (keep > 0)
                memset(row + x, p.value, (size_t)keep);
        } else if (!ReadRaw(f, keep > 0 ? row + x : row, keep, n)) {
            return false;
        }
        p.left -= n;
        x += n;
    }
    return true;
}

int LoadTga(const char *name, uint8_t *pixels, int32_t capacity, uint8_t *palette,
            int32_t *widthOut, int32_t *heightOut)
{
    FILE *f = OpenResource(name);
    if (!f)
        return 0;
    int result = 0;
    long start = ftell(f), at;
    uint8_t footer[26], h[18];
    int32_t width, height, mapLength, entrySize, entries;
    Packet packet = {0, false, 0};
    if (capacity < 0)
        capacity = 0;
    if (start < 0)
        goto done;
    at = start + (long)ResourceSize(name) - 26;
    if (at < 0 || fseek(f, at, SEEK_SET) != 0 || fread(footer, 1, 26, f) != 26 ||
        memcmp(footer + 8, "TRUEVISION-XFILE.", 18) != 0)
        goto done;
    if (fseek(f, start, SEEK_SET) != 0 || fread(h, 1, 18, f) != 18)
        goto done;
    width = h[12] | h[13] << 8;
    height = h[14] | h[15] << 8;
    if (widthOut)
        *widthOut = width;
    if (heightOut)
        *heightOut = height;

    if (h[1] != 1)
        goto done;
    memset(palette, 0, 768);
    if (fseek(f, start + 18 + h[0], SEEK_SET) != 0)
        goto done;
    mapLength = h[5] | h[6] << 8;
    entrySize = h[7];
    entries = mapLength < 256 ? mapLength : 256;
    for (int32_t i = 0; i < entries; i++) {
        uint8_t e[4];
        uint8_t *p = palette + 3 * i;
        if (entrySize == 15 || entrySize == 16) {
            if (fread(e, 1, 2, f) != 2)
                goto done;
            int v = e[1] << 8 | e[0];
            p[0] = (uint8_t)(((v >> 10) & 31) * 2);
            p[1] = (uint8_t)(((v >> 5) & 31) * 2);
            p[2] = (uint8_t)((v & 31) * 2);
        } else if (entrySize == 24 || entrySize == 32) {
            size_t n = entrySize / 8;
            if (fread(e, 1, n, f) != n)
                goto done;
            p[0] = e[2] >> 2;
            p[1] = e[1] >> 2;
            p[2] = e[0] >> 2;
        }
    }

    if ((h[2] != 1 && h[2] != 9) || h[16] != 8)
        goto done;
    if (fseek(f, start + 18 + h[0] + (long)((entrySize + 1) / 8) * mapLength, SEEK_SET) != 0)
        goto done;
    // The first row in the file is the bottom row; the origin bits are not consulted.
    for (int32_t r = 0; r < height; r++) {
        int64_t rowStart = (int64_t)(height - 1 - r) * width;
        int64_t room = capacity - rowStart;
        int32_t fit = (int32_t)(room <= 0 ? 0 : room < width ? room : width);
        uint8_t *row = fit > 0 ? pixels + rowStart : pixels;
        bool whole = h[2] == 1 ? ReadRaw(f, row, fit, width)
                               : ReadRunLengthRow(f, packet, row, fit, width);
        if (!whole)
            goto done;  // the data end early
    }
    result = 1;
done:
    CloseResource(f);
    return result;
}
