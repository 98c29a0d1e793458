// IFF PBM decoder: a FORM of type "PBM " with BMHD, CMAP and BODY chunks (chunky 8-bit pixels,
// uncompressed or ByteRun1).
#include "resources/image.h"

#include "resources/archive.h"

#include <cstring>

static uint32_t BigEndian32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// A chunk header; an odd length counts its pad byte at once.
static bool ReadChunk(FILE *f, uint8_t id[4], uint32_t *length)
{
    uint8_t h[8];
    if (fread(h, 1, 8, f) != 8)
        return false;
    memcpy(id, h, 4);
    uint32_t n = BigEndian32(h + 4);
    *length = n + (n & 1);  // 0xFFFFFFFF wraps to 0, as a 32-bit field would
    return true;
}

// One row: `encoded` bytes of ByteRun1 output, of which the first `fit` are stored. Bytes past
// the row's width (the pad byte of an odd width, or a packet that runs past the row end) are
// dropped.
static bool ReadByteRunRow(FILE *f, uint8_t *row, int32_t fit, int32_t encoded)
{
    int32_t x = 0;
    while (x < encoded) {
        int c = getc(f);
        if (c == EOF)
            return false;
        int8_t control = (int8_t)c;
        if (control >= 0) {
            int32_t n = control + 1;
            uint8_t literal[128];
            if (fread(literal, 1, (size_t)n, f) != (size_t)n)
                return false;
            int32_t keep = fit - x < n ? fit - x : n;
            if (keep > 0)
                memcpy(row + x, literal, (size_t)keep);
            x += n;
        } else if (control != -128) {
            int32_t n = 1 - control;
            int value = getc(f);
            if (value == EOF)
                return false;
            int32_t keep = fit - x < n ? fit - x : n;
            if (keep > 0)
                memset(row + x, value, (size_t)keep);
            x += n;
        }
    }
    return true;
}

int LoadPbm(const char *name, uint8_t *pixels, int32_t capacity, uint8_t *palette,
            int32_t *widthOut, int32_t *heightOut)
{
    FILE *f = OpenResource(name);
    if (!f)
        return 0;
    int result = 0;
    uint8_t id[4], type[4];
    uint32_t length;
    int64_t left;
    int32_t width = 0, height = 0;
    int compression = 0;
    if (capacity < 0)
        capacity = 0;
    if (!ReadChunk(f, id, &length) || memcmp(id, "FORM", 4) != 0 || length < 808 ||
        fread(type, 1, 4, f) != 4 || memcmp(type, "PBM ", 4) != 0)
        goto done;

    left = (int64_t)length - 4;
    while (left > 0) {
        if (!ReadChunk(f, id, &length))
            goto done;
        left -= (int64_t)length + 8;
        if (memcmp(id, "BMHD", 4) == 0) {
            uint8_t b[20];
            if (length != 20 || fread(b, 1, 20, f) != 20 || b[8] != 8)
                goto done;
            width = b[0] << 8 | b[1];
            height = b[2] << 8 | b[3];
            if (widthOut)
                *widthOut = width;
            if (heightOut)
                *heightOut = height;
            compression = b[10];
        } else if (memcmp(id, "CMAP", 4) == 0) {
            if (length > 768)
                goto done;
            // A table cut short keeps what it had, in the palette's 0..63 range too.
            size_t got = fread(palette, 1, length, f);
            for (size_t i = 0; i < got; i++)
                palette[i] >>= 2;
            if (got != length)
                goto done;
        } else if (memcmp(id, "BODY", 4) == 0) {
            // Rows of no pixels read nothing, however many there are.
            for (int32_t y = 0; width > 0 && y < height; y++) {
                int64_t rowStart = (int64_t)y * width;
                int64_t room = capacity - rowStart;
                int32_t fit = (int32_t)(room <= 0 ? 0 : room < width ? room : width);
                uint8_t *row = fit > 0 ? pixels + rowStart : pixels;
                if (compression) {
                    if (!ReadByteRunRow(f, row, fit, width + (width & 1)))
                        goto done;
                } else {
                    // Read through the destination where it fits, past it otherwise.
                    if (fit > 0 && fread(row, 1, (size_t)fit, f) != (size_t)fit)
                        goto done;
                    for (int32_t rest = width - fit; rest > 0;) {
                        uint8_t scratch[512];
                        size_t n = (size_t)(rest < 512 ? rest : 512);
                        if (fread(scratch, 1, n, f) != n)
                            goto done;
                        rest -= (int32_t)n;
                    }
                    if (width & 1)
                        getc(f);  // the pad byte
                }
            }
        } else if (length > 0 && fseek(f, (long)length, SEEK_CUR) != 0) {
            goto done;
        }
    }
    result = 1;
done:
    CloseResource(f);
    return result;
}
