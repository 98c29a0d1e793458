// GIF decoder: the first image of a GIF87a/GIF89a file with a global colour table.
//
// Rows come out in stream order (an interlaced file keeps its interlace order) and the
// transparent index is an ordinary colour. The decoder does not use the image's size: it stores
// the pixels the stream codes one after the other, and drops those beyond the capacity.
#include "resources/image.h"

#include "resources/archive.h"

#include <cstring>

#ifdef _WIN32
// Windows' C runtime has no unlocked reads; the locked ones read the same bytes.
#define getc_unlocked getc
#define fread_unlocked fread
#endif

namespace {

// Codes come least significant bit first out of data sub-blocks (a size byte, then that many
// bytes). The bit buffer is topped up eight bytes at a time while the sub-block has them.
struct CodeReader {
    FILE *stream;
    uint64_t bits;  // above `held` it may already hold the sub-block's next bytes
    int held;
    int blockPos;
    int blockLength;
    uint8_t block[256 + 8];
};

// Makes at least `need` bits available. False on a failed read or an empty sub-block met
// before the end code.
inline bool Refill(CodeReader &r, int need)
{
    while (r.held < need) {
        if (r.blockLength - r.blockPos >= 8) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            // Eight bytes in one load; the bytes not taken are the same ones the next top-up
            // puts in the same places.
            uint64_t next;
            memcpy(&next, r.block + r.blockPos, 8);
            r.bits |= next << r.held;
            int taken = (63 - r.held) >> 3;
            r.blockPos += taken;
            r.held += taken * 8;
            continue;
#endif
        }
        if (r.blockPos == r.blockLength) {
            int size = getc_unlocked(r.stream);
            if (size == EOF || size == 0)
                return false;
            size_t got = fread_unlocked(r.block, 1, (size_t)size, r.stream);
            if (got == 0)
                return false;
            r.blockPos = 0;
            r.blockLength = (int)got;
        }
        while (r.held <= 56 && r.blockPos < r.blockLength) {
            r.bits |= (uint64_t)r.block[r.blockPos++] << r.held;
            r.held += 8;
        }
    }
    return true;
}

inline int NextCode(CodeReader &r, int size, int mask)
{
    int code = (int)(r.bits & (uint64_t)mask);
    r.bits >>= size;
    r.held -= size;
    return code;
}

// Copies n bytes that end at or before `to` without touching a byte past to + n: strings are
// short, and a call to the library's copy costs more than the copy.
inline void CopyString(uint8_t *to, const uint8_t *from, int32_t n)
{
    if (n >= 8) {
        while (n > 16) {
            memcpy(to, from, 8);
            to += 8, from += 8, n -= 8;
        }
        uint64_t head, tail;
        memcpy(&head, from, 8);
        memcpy(&tail, from + n - 8, 8);
        memcpy(to, &head, 8);
        memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        uint32_t head, tail;
        memcpy(&head, from, 4);
        memcpy(&tail, from + n - 4, 4);
        memcpy(to, &head, 4);
        memcpy(to + n - 4, &tail, 4);
    } else {
        to[0] = from[0];
        if (n > 1) {
            to[1] = from[1];
            to[n - 1] = from[n - 1];
        }
    }
}

// After a clear code: the table back to its roots and the codes to their starting width.
inline void ResetCodes(int m, int &size, int &mask, int &next)
{
    size = m + 1;
    mask = (1 << size) - 1;
    next = (1 << m) + 2;
}

// One more code defined: the codes widen once the next one no longer fits, up to 12 bits.
inline void AddCode(int &size, int &mask, int &next)
{
    next++;
    if (next > mask && size < 12) {
        size++;
        mask = (1 << size) - 1;
    }
}

}  // namespace

// Every defined code's string already lies in the output: it is the previous string followed
// by the first value of the string after it, and those were stored one after the other. So a
// code is kept as the position and length of its string, and decoding it is a copy from
// earlier output rather than a walk down a prefix chain.
static int DecodeLzw(FILE *stream, uint8_t *pixels, int32_t capacity)
{
    int m = getc(stream);
    if (m == EOF)
        return 0;
    // A wider minimum code size would put the clear code outside the 4096-entry table.
    if (m > 11)
        return 0;
    const int clear = 1 << m, end = clear + 1;

    int32_t position[4096];
    int32_t length[4096];

    CodeReader r;
    r.stream = stream;
    r.bits = 0;
    r.held = 0;
    r.blockPos = r.blockLength = 0;

    int size, mask, next;
    ResetCodes(m, size, mask, next);
    bool hasPrev = false;  // the previous code is "none" after a clear
    int32_t out = 0;       // next pixel to store
    int32_t prevPos = 0, prevLength = 0;
    if (capacity < 0)
        capacity = 0;

    // The very first code counts as a clear code, whatever it is.
    if (!Refill(r, size))
        return 0;
    NextCode(r, size, mask);

    // Decoding proper, while pixels still fit.
    while (out < capacity) {
        if (r.held < size && !Refill(r, size))
            return 0;
        int code = NextCode(r, size, mask);

        if (code < clear) {
            pixels[out] = (uint8_t)code;
            if (hasPrev && next < 4096) {
                position[next] = prevPos;
                length[next] = prevLength + 1;
                AddCode(size, mask, next);
            }
            hasPrev = true;
            prevPos = out++;
            prevLength = 1;
            continue;
        }
        if (code == clear) {
            ResetCodes(m, size, mask, next);
            hasPrev = false;
            continue;
        }
        if (code == end)
            return 1;
        if (!hasPrev) {
            // Stored as it is, whatever its value; a code above the roots keeps its low byte.
            pixels[out] = (uint8_t)code;
            prevPos = out++;
            prevLength = 1;
            hasPrev = true;
            continue;
        }

        int32_t start = out, n, room = capacity - out;
        if (code < next) {
            n = length[code];
            if (n <= room) {
                CopyString(pixels + out, pixels + position[code], n);
                out += n;
            } else {
                CopyString(pixels + out, pixels + position[code], room);
                out = capacity;
            }
        } else {
            // The code being defined by this very code: the previous string and its first
            // value. The previous string ends right where this one starts.
            // When the destination fills first, its last byte still gets the string's value.
            n = prevLength + 1;
            int32_t copy = n <= room ? n : room;
            CopyString(pixels + out, pixels + prevPos, copy < prevLength ? copy : prevLength);
            if (copy == n)
                pixels[out + n - 1] = pixels[prevPos];
            out += copy;
        }
        if (next < 4096) {
            position[next] = prevPos;
            length[next] = prevLength + 1;
            AddCode(size, mask, next);
        }
        prevPos = start;
        prevLength = n;
    }

    // The destination is full: the rest of the stream is only followed to its end code, so that
    // a picture too large for its buffer still reports whether its data were whole.
    for (;;) {
        if (r.held < size && !Refill(r, size))
            return 0;
        int code = NextCode(r, size, mask);
        if (code == clear) {
            ResetCodes(m, size, mask, next);
            hasPrev = false;
            continue;
        }
        if (code == end)
            return 1;
        if (!hasPrev) {
            hasPrev = true;
            continue;
        }
        if (next < 4096)
            AddCode(size, mask, next);
    }
}

static bool SkipBytes(FILE *stream, int count)
{
    uint8_t scratch[256];
    return count == 0 || fread(scratch, 1, (size_t)count, stream) == (size_t)count;
}

int DecodeGif(FILE *stream, uint8_t *pixels, int32_t capacity, uint8_t *palette,
              int32_t *widthOut, int32_t *heightOut, int fullRange)
{
    uint8_t header[13];
    if (fread(header, 1, 13, stream) != 13)
        return 0;
    if (memcmp(header, "GIF87a", 6) != 0 && memcmp(header, "GIF89a", 6) != 0)
        return 0;
    // The table is read whether or not the packed field announces it.
    size_t tableBytes = (size_t)3 << ((header[10] & 7) + 1);
    // A table cut short keeps what it had, in the palette's 0..63 range too.
    size_t got = fread(palette, 1, tableBytes, stream);
    if (!fullRange)
        for (size_t i = 0; i < got; i++)
            palette[i] >>= 2;
    if (got != tableBytes)
        return 0;

    for (;;) {
        int introducer = getc(stream);
        if (introducer == 0x21) {
            int label = getc(stream);
            if (label == EOF)
                return 0;
            if (label == 0xF9) {
                if (!SkipBytes(stream, 6))
                    return 0;
                continue;
            }
            for (;;) {
                int size = getc(stream);
                if (size == EOF)
                    return 0;
                if (size == 0)
                    break;
                if (!SkipBytes(stream, size))
                    return 0;
            }
        } else if (introducer == 0x2C) {
            uint8_t d[9];
            if (fread(d, 1, 9, stream) != 9)
                return 0;
            if (widthOut)
                *widthOut = d[4] | d[5] << 8;
            if (heightOut)
                *heightOut = d[6] | d[7] << 8;
            if (d[8] & 0x80)
                return 0;  // local colour tables are not supported
            return DecodeLzw(stream, pixels, capacity);
        } else {
            return 0;  // the trailer, end of file, or anything else before an image
        }
    }
}

int LoadGif(const char *name, uint8_t *pixels, int32_t capacity, uint8_t *palette,
            int32_t *widthOut, int32_t *heightOut, int fullRange)
{
    FILE *stream = OpenResource(name);
    if (!stream)
        return 0;
    int result = DecodeGif(stream, pixels, capacity, palette, widthOut, heightOut, fullRange);
    CloseResource(stream);
    return result;
}
