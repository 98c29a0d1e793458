#include "apps/render/frame_crc.h"

#include <cstring>
#include <vector>

#include "apps/render/crc32.h"

// What an enlarged frame's CRC needs besides its picture rows, made once per size. Only the
// picture's span of a row is read: the row's CRC is the black on its left, then the span, then
// the black on its right, r = L * x^(8 (span + right bytes)) + s * x^(8 right bytes) + R.
// A row written N times appends r N times, c -> c * S + r with S the one-row shift, which
// comes to c * S^N + r * (1 + S + ... + S^(N-1)): with r put in, two multipliers and a
// constant.
struct EnlargedCrc {
    PictureSize size;
    std::vector<uint32_t> span;  // the picture's part of a row
    CrcMultiplier shiftRows;     // by S^N
    CrcMultiplier repeatSpan;    // by x^(8 right bytes) * (1 + S + ... + S^(N-1))
    uint32_t repeatBlack;        // (L * x^(8 (span + right bytes)) + R) * (1 + S + ... + S^(N-1))
    uint32_t topCrc;             // the black rows above the picture
    uint32_t bottomCrc, appendBottom;
};

static EnlargedCrc Enlarged;

static bool SameSize(const PictureSize &a, const PictureSize &b)
{
    return a.width == b.width && a.height == b.height && a.scale == b.scale && a.left == b.left &&
           a.top == b.top;
}

// The CRC of so many zero bytes.
static uint32_t BlackCrc(size_t bytes)
{
    static const uint8_t zeros[4096] = {};
    uint32_t crc = 0;
    for (size_t n; bytes > 0; bytes -= n) {
        n = bytes < sizeof zeros ? bytes : sizeof zeros;
        crc = Crc32(crc, zeros, n);
    }
    return crc;
}

static void PrepareEnlarged(const PictureSize &size)
{
    EnlargedCrc &e = Enlarged;
    e.size = size;
    e.span.assign((size_t)640 * size.scale, 0);
    const size_t pixel = sizeof(uint32_t), rowBytes = (size_t)size.width * pixel;
    const size_t leftBytes = (size_t)size.left * pixel, spanBytes = e.span.size() * pixel;
    const size_t rightBytes = rowBytes - leftBytes - spanBytes;
    const uint32_t shift = CrcShiftOperator(rowBytes);
    uint32_t power = 1u << 31, sum = 0;  // S^k and 1 + ... + S^(k-1), from k = 0
    for (int k = 0; k < size.scale; k++) {
        sum ^= power;
        power = CrcMultiply(power, shift);
    }
    MakeCrcMultiplier(power, &e.shiftRows);
    MakeCrcMultiplier(CrcMultiply(CrcShiftOperator(rightBytes), sum), &e.repeatSpan);
    const uint32_t black = CrcMultiply(BlackCrc(leftBytes), CrcShiftOperator(spanBytes + rightBytes)) ^
                           BlackCrc(rightBytes);
    e.repeatBlack = CrcMultiply(black, sum);

    const size_t bottomBytes = (size_t)(size.height - size.top - 480 * size.scale) * rowBytes;
    e.topCrc = BlackCrc((size_t)size.top * rowBytes);
    e.bottomCrc = BlackCrc(bottomBytes);
    e.appendBottom = CrcShiftOperator(bottomBytes);
}

uint32_t FrameCrc(const uint32_t *frame, const PictureSize &size)
{
    if (size.width == 640 && size.height == 480)
        return Crc32(0, frame, 640 * 480 * sizeof(uint32_t));
    EnlargedCrc &e = Enlarged;
    if (e.span.empty() || !SameSize(e.size, size))
        PrepareEnlarged(size);
    const size_t spanBytes = e.span.size() * sizeof(uint32_t);
    uint32_t crc = e.topCrc, spanCrc = 0;
    for (int y = 0; y < 480; y++) {
        const uint32_t *line = frame + y * 640;
        // Most scenes double their rows: the same row again costs only the compare.
        if (y == 0 || memcmp(line, line - 640, 640 * sizeof(uint32_t)) != 0) {
            EnlargeLine(line, size.scale, e.span.data());
            spanCrc = Crc32(0, e.span.data(), spanBytes);
        }
        crc = ApplyCrcMultiplier(e.shiftRows, crc) ^ ApplyCrcMultiplier(e.repeatSpan, spanCrc) ^ e.repeatBlack;
    }
    return CrcAppend(crc, e.bottomCrc, e.appendBottom);
}
