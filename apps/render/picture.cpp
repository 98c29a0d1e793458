/*
 * Turns a 640x480 frame of 32-bit pixels into a larger one by repeating pixels, with no blending.
 * PictureForScale and PictureForFrame work out a PictureSize, which EnlargeFrame uses to place the
 * picture; EnlargeLine widens a single row and can be called by itself. With SSE2, scales 2 to 4
 * take specialised row loops that give the same pixels as the generic template.
 */
#include "apps/render/picture.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

static const int SourceWidth = 640, SourceHeight = 480;

bool PictureForScale(int scale, PictureSize *size)
{
    if (scale < 1 || scale > 4)
        return false;
    *size = {SourceWidth * scale, SourceHeight * scale, scale, 0, 0};
    return true;
}

bool PictureForFrame(const char *name, PictureSize *size)
{
    static const struct { const char *name; int width, height; } frames[] = {
        {"1080p", 1920, 1080}, {"1440p", 2560, 1440}, {"2160p", 3840, 2160},
    };
    for (const auto &f : frames) {
        if (strcmp(name, f.name) != 0)
            continue;
        // Integer division rounds down, and the smaller quotient fits both ways: 1080p gives 3
        // across and 2 down, so scale 2, a 1280x960 picture with left 320 and top 60. The three
        // sizes yield scales 2, 3 and 4, within what EnlargeLine handles.
        int across = f.width / SourceWidth, down = f.height / SourceHeight;
        int scale = across < down ? across : down;
        // Even margins keep the picture on the 2x2 grid of subsampled colour.
        *size = {f.width, f.height, scale, (f.width - SourceWidth * scale) / 2 & ~1,
                 (f.height - SourceHeight * scale) / 2 & ~1};
        return true;
    }
    return false;
}

// A constant block width lets the compiler unroll the stores.
template <int N> static void EnlargeRow(const uint32_t *in, uint32_t *out)
{
    for (int x = 0; x < SourceWidth; x++)
        for (int k = 0; k < N; k++)
            out[N * x + k] = in[x];
}

#ifdef __SSE2__
// Four pixels at a time, spread by shuffles: the compiler leaves the loop above scalar, and
// enlarging was most of the time an enlarged frame's hash took.
template <> void EnlargeRow<2>(const uint32_t *in, uint32_t *out)
{
    // 640 is a multiple of 4, so no tail is left over; the unaligned loads and stores spare
    // callers an alignment rule.
    for (int x = 0; x < SourceWidth; x += 4, out += 8) {
        __m128i v = _mm_loadu_si128((const __m128i *)(in + x));
        _mm_storeu_si128((__m128i *)out, _mm_unpacklo_epi32(v, v));
        _mm_storeu_si128((__m128i *)(out + 4), _mm_unpackhi_epi32(v, v));
    }
}

template <> void EnlargeRow<3>(const uint32_t *in, uint32_t *out)
{
    for (int x = 0; x < SourceWidth; x += 4, out += 12) {
        __m128i v = _mm_loadu_si128((const __m128i *)(in + x));
        // _MM_SHUFFLE names the highest lane first, so pixels a b c d come out as aaab, bbcc,
        // cddd.
        _mm_storeu_si128((__m128i *)out, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
        _mm_storeu_si128((__m128i *)(out + 4), _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
        _mm_storeu_si128((__m128i *)(out + 8), _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
    }
}

template <> void EnlargeRow<4>(const uint32_t *in, uint32_t *out)
{
    for (int x = 0; x < SourceWidth; x += 4, out += 16) {
        __m128i v = _mm_loadu_si128((const __m128i *)(in + x));
        _mm_storeu_si128((__m128i *)out, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
        _mm_storeu_si128((__m128i *)(out + 4), _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_storeu_si128((__m128i *)(out + 8), _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
        _mm_storeu_si128((__m128i *)(out + 12), _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
    }
}
#endif

void EnlargeLine(const uint32_t *in, int scale, uint32_t *out)
{
    switch (scale) {
    case 1:
        memcpy(out, in, SourceWidth * sizeof(uint32_t));
        break;
    case 2:
        EnlargeRow<2>(in, out);
        break;
    case 3:
        EnlargeRow<3>(in, out);
        break;
    // Scale 4, and any value not listed above: out then needs room for 2560 pixels.
    default:
        EnlargeRow<4>(in, out);
    }
}

void EnlargeFrame(const uint32_t *frame, const PictureSize &size, uint32_t *out, bool borders)
{
    const int n = size.scale, w = size.width;
    if (borders)
        memset(out, 0, (size_t)w * size.height * sizeof(uint32_t));
    for (int y = 0; y < SourceHeight; y++) {
        const uint32_t *in = frame + (size_t)y * SourceWidth;
        // At 1080p, source row 1 starts at pixel (60 + 1 * 2) * 1920 + 320.
        uint32_t *row = out + ((size_t)size.top + (size_t)y * n) * w + size.left;
        // One enlarged row, then copies of it for the block's other lines.
        EnlargeLine(in, n, row);
        // Copies only the picture's span, so the side margins keep what they held.
        for (int k = 1; k < n; k++)
            memcpy(row + (size_t)k * w, row, (size_t)SourceWidth * n * sizeof(uint32_t));
    }
}
