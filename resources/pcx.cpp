// PCX decoder: run-length files of 8 bits in one plane (palette in the last 768 bytes) or of
// 1 bit in four planes (16 colours, palette in the header).
#include "resources/image.h"

#include "resources/archive.h"

#include <cstring>

int LoadPcx(const char *name, uint8_t *pixels, int32_t capacity, uint8_t *palette,
            int32_t *widthOut, int32_t *heightOut)
{
    FILE *f = OpenResource(name);
    if (!f)
        return 0;
    int result = 0;
    long start = ftell(f);
    uint8_t h[128];
    int32_t width, height, bits, planes;
    if (start < 0 || fread(h, 1, 128, f) != 128)
        goto done;
    bits = h[3];
    planes = h[65];
    if (h[0] != 10 || h[1] != 5 || h[2] != 1 || (bits == 8 && planes != 1))
        goto done;
    width = (int32_t)(h[8] | h[9] << 8) - (int32_t)(h[4] | h[5] << 8) + 1;
    height = (int32_t)(h[10] | h[11] << 8) - (int32_t)(h[6] | h[7] << 8) + 1;
    if (widthOut)
        *widthOut = width;
    if (heightOut)
        *heightOut = height;

    if (bits == 1 && planes == 4) {
        memset(palette, 0, 768);
        for (int i = 0; i < 48; i++)
            palette[i] = h[16 + i] >> 2;
    } else if (bits == 8) {
        // The marker byte before the table is not checked.
        uint8_t table[768];
        long at = start + (long)ResourceSize(name) - 768;
        if (at >= 0 && fseek(f, at, SEEK_SET) == 0) {
            size_t got = fread(table, 1, 768, f);
            for (size_t i = 0; i < got; i++)
                palette[i] = table[i] >> 2;
        }
    } else {
        goto done;
    }

    if (fseek(f, start + 128, SEEK_SET) != 0)
        goto done;
    if (width < 0)
        width = 0;
    if (capacity < 0)
        capacity = 0;
    {
        // A plane line is `width` pixels; with one bit per pixel a file byte carries eight.
        const int32_t perByte = bits == 1 ? 8 : 1;
        const int32_t lineBytes = (width + perByte - 1) / perByte;
        for (int32_t y = 0; y < height; y++) {
            // Pixels of this row that fit in the destination; rows past it are still read,
            // so that a file whose data end early is told apart from a whole one.
            int64_t rowStart = (int64_t)y * width;
            int64_t room = capacity - rowStart;
            int32_t fit = (int32_t)(room <= 0 ? 0 : room < width ? room : width);
            uint8_t *row = fit > 0 ? pixels + rowStart : pixels;
            if (fit > 0)
                memset(row, 0, (size_t)fit);
            for (int32_t plane = 0; plane < planes; plane++) {
                int32_t x = 0;  // in file bytes along the plane line
                while (x < lineBytes) {
                    int b = getc(f);
                    if (b == EOF)
                        goto done;  // the data end early
                    int32_t count = 1;
                    if (b >= 0xC0) {
                        count = b & 0x3F;
                        b = getc(f);
                        if (b == EOF)
                            goto done;
                    }
                    // A run is cut at the end of the plane line.
                    if (count > lineBytes - x)
                        count = lineBytes - x;
                    if (bits == 8) {
                        int32_t to = x + count < fit ? x + count : fit;
                        if (to > x)
                            memset(row + x, b, (size_t)(to - x));
                    } else {
                        for (int32_t k = 0; k < count; k++) {
                            int32_t px = (x + k) * 8;
                            for (int bit = 0; bit < 8 && px + bit < fit; bit++)
                                row[px + bit] |= (uint8_t)(((b >> (7 - bit)) & 1) << plane);
                        }
                    }
                    x += count;
                }
            }
        }
    }
    result = 1;
done:
    CloseResource(f);
    return result;
}
