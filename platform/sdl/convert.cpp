// Pixel converters: one output row of 0x00RRGGBB pixels into the display's format.
//
// Each converter handles whole groups of pixels with SSE2 (part of every x86-64) and
// finishes the row with the per-pixel formula, which is also the whole converter on
// other processors. Reductions to fewer bits truncate; nothing rounds or dithers.
#include "platform/sdl/convert.h"

#include <SDL.h>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#define VANTREL_SSE2 1
#else
#define VANTREL_SSE2 0
#endif

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "32-bit rows are copied as they lie in memory");

// ---------------------------------------------------------------------------------------
// Per-pixel formulas

static inline uint32_t SwapRedBlue(uint32_t p)
{
    return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}

static inline uint32_t Pixel565RGB(uint32_t p)
{
    return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F);
}

static inline uint32_t Pixel565BGR(uint32_t p)
{
    return ((p << 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 19) & 0x001F);
}

static inline uint32_t Pixel555RGB(uint32_t p)
{
    return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F);
}

static inline uint32_t Pixel555BGR(uint32_t p)
{
    return ((p << 7) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 19) & 0x001F);
}

static inline void Store16(uint8_t *d, uint32_t v)
{
    d[0] = uint8_t(v);
    d[1] = uint8_t(v >> 8);
}

static inline void Store24(uint8_t *d, uint32_t v)
{
    d[0] = uint8_t(v);
    d[1] = uint8_t(v >> 8);
    d[2] = uint8_t(v >> 16);
}

static inline void Store32(uint8_t *d, uint32_t v)
{
    d[0] = uint8_t(v);
    d[1] = uint8_t(v >> 8);
    d[2] = uint8_t(v >> 16);
    d[3] = uint8_t(v >> 24);
}

// ---------------------------------------------------------------------------------------
// SSE2 groups. Each step function turns four source pixels (one vector) into four
// destination values in 32-bit lanes; the row drivers pack and store them.

#if VANTREL_SSE2

static inline __m128i Load4(const uint32_t *s)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
}

static inline void Store128(uint8_t *d, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), v);
}

static inline __m128i Mask32(uint32_t m)
{
    return _mm_set1_epi32(int32_t(m));
}

static inline __m128i Vector565RGB(__m128i p)
{
    __m128i v = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 8), Mask32(0xF800)),
                                          _mm_and_si128(_mm_srli_epi32(p, 5), Mask32(0x07E0))),
                             _mm_and_si128(_mm_srli_epi32(p, 3), Mask32(0x001F)));
    // Sign-extend the 16-bit result so that the signed saturating pack keeps its bits.
    return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
}

static inline __m128i Vector565BGR(__m128i p)
{
    __m128i v = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi32(p, 8), Mask32(0xF800)),
                                          _mm_and_si128(_mm_srli_epi32(p, 5), Mask32(0x07E0))),
                             _mm_and_si128(_mm_srli_epi32(p, 19), Mask32(0x001F)));
    return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
}

// 15-bit results never reach the sign bit, so they pack as they are.
static inline __m128i Vector555RGB(__m128i p)
{
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 9), Mask32(0x7C00)),
                                     _mm_and_si128(_mm_srli_epi32(p, 6), Mask32(0x03E0))),
                        _mm_and_si128(_mm_srli_epi32(p, 3), Mask32(0x001F)));
}

static inline __m128i Vector555BGR(__m128i p)
{
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi32(p, 7), Mask32(0x7C00)),
                                     _mm_and_si128(_mm_srli_epi32(p, 6), Mask32(0x03E0))),
                        _mm_and_si128(_mm_srli_epi32(p, 19), Mask32(0x001F)));
}

static inline __m128i VectorSwapRedBlue(__m128i p)
{
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi32(p, 16), Mask32(0xFF0000)),
                                     _mm_and_si128(p, Mask32(0xFF00))),
                        _mm_and_si128(_mm_srli_epi32(p, 16), Mask32(0xFF)));
}

static inline __m128i VectorLow24(__m128i p)
{
    return _mm_and_si128(p, Mask32(0xFFFFFF));
}

// Four 24-bit values in 32-bit lanes (top bytes zero) become 12 packed bytes at the
// bottom of the vector; the top 4 bytes are zero.
static inline __m128i Pack24(__m128i q)
{
    const __m128i low = _mm_set1_epi64x(0xFFFFFF);
    const __m128i high = _mm_set1_epi64x(0xFFFFFF000000);
    __m128i pairs = _mm_or_si128(_mm_and_si128(q, low), _mm_and_si128(_mm_srli_epi64(q, 8), high));
    return _mm_or_si128(_mm_move_epi64(pairs), _mm_slli_si128(_mm_srli_si128(pairs, 8), 6));
}

// With SSSE3 (checked at run time, as it is not part of every x86-64) a byte shuffle
// puts each 24-bit output byte where it belongs: 16 pixels make three 16-byte blocks,
// each taken from two source vectors. Masks: [red/blue swapped][block][first or second
// vector]; 0x80 clears a byte.
struct Shuffles24 {
    uint8_t mask[2][3][2][16];
};

static constexpr Shuffles24 MakeShuffles24()
{
    Shuffles24 s{};
    for (int swap = 0; swap < 2; swap++)
        for (int block = 0; block < 3; block++)
            for (int which = 0; which < 2; which++)
                for (int i = 0; i < 16; i++) {
                    int k = 16 * block + i;
                    int pixel = k / 3;
                    int byte = swap ? 2 - k % 3 : k % 3;
                    s.mask[swap][block][which][i] =
                        pixel / 4 == block + which ? uint8_t(4 * (pixel % 4) + byte) : 0x80;
                }
    return s;
}

static constexpr Shuffles24 Shuffle24 = MakeShuffles24();

// VANTREL_CONVERT_SSE2_ONLY builds the baseline that older processors run.
static const bool HaveSsse3 = [] {
#if defined(VANTREL_CONVERT_SSE2_ONLY)
    return false;
#endif
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();

__attribute__((target("ssse3"))) static void ConvertRow24Ssse3(const uint32_t *source,
                                                               uint8_t *destination,
                                                               int32_t count, int swap)
{
    __m128i m[3][2];
    for (int block = 0; block < 3; block++)
        for (int which = 0; which < 2; which++)
            m[block][which] = _mm_loadu_si128(
                reinterpret_cast<const __m128i *>(Shuffle24.mask[swap][block][which]));
    for (int32_t i = 0; i + 16 <= count; i += 16) {
        __m128i v0 = Load4(source + i), v1 = Load4(source + i + 4);
        __m128i v2 = Load4(source + i + 8), v3 = Load4(source + i + 12);
        uint8_t *d = destination + 3 * i;
        Store128(d, _mm_or_si128(_mm_shuffle_epi8(v0, m[0][0]), _mm_shuffle_epi8(v1, m[0][1])));
        Store128(d + 16,
                 _mm_or_si128(_mm_shuffle_epi8(v1, m[1][0]), _mm_shuffle_epi8(v2, m[1][1])));
        Store128(d + 32,
                 _mm_or_si128(_mm_shuffle_epi8(v2, m[2][0]), _mm_shuffle_epi8(v3, m[2][1])));
    }
}

#endif

// ---------------------------------------------------------------------------------------
// Row drivers

template <uint32_t (*Pixel)(uint32_t)
#if VANTREL_SSE2
          , __m128i (*Vector)(__m128i)
#endif
          >
static inline void ConvertRow16(const uint32_t *source, uint8_t *destination, int32_t count)
{
    int32_t i = 0;
#if VANTREL_SSE2
    for (; i + 8 <= count; i += 8)
        Store128(destination + 2 * i,
                 _mm_packs_epi32(Vector(Load4(source + i)), Vector(Load4(source + i + 4))));
#endif
    for (; i < count; i++)
        Store16(destination + 2 * i, Pixel(source[i]));
}

template <uint32_t (*Pixel)(uint32_t)
#if VANTREL_SSE2
          , __m128i (*Vector)(__m128i)
#endif
          >
static inline void ConvertRow24(const uint32_t *source, uint8_t *destination, int32_t count)
{
    int32_t i = 0;
#if VANTREL_SSE2
    if (HaveSsse3) {
        ConvertRow24Ssse3(source, destination, count, Vector == VectorSwapRedBlue);
        i = count & ~15;
    }
    // 16 pixels make exactly three 16-byte stores.
    for (; i + 16 <= count; i += 16) {
        __m128i r0 = Pack24(Vector(Load4(source + i)));
        __m128i r1 = Pack24(Vector(Load4(source + i + 4)));
        __m128i r2 = Pack24(Vector(Load4(source + i + 8)));
        __m128i r3 = Pack24(Vector(Load4(source + i + 12)));
        uint8_t *d = destination + 3 * i;
        Store128(d, _mm_or_si128(r0, _mm_slli_si128(r1, 12)));
        Store128(d + 16, _mm_or_si128(_mm_srli_si128(r1, 4), _mm_slli_si128(r2, 8)));
        Store128(d + 32, _mm_or_si128(_mm_srli_si128(r2, 8), _mm_slli_si128(r3, 4)));
    }
#endif
    for (; i < count; i++)
        Store24(destination + 3 * i, Pixel(source[i]));
}

#if VANTREL_SSE2
#define VANTREL_STEPS(pixel, vector) pixel, vector
#else
#define VANTREL_STEPS(pixel, vector) pixel
#endif

static inline uint32_t Low24(uint32_t p)
{
    return p & 0xFFFFFF;
}

void ConvertTo32RGB(const uint32_t *source, uint8_t *destination, int32_t count)
{
    if (count > 0)
        memcpy(destination, source, size_t(count) * 4);
}

void ConvertTo32BGR(const uint32_t *source, uint8_t *destination, int32_t count)
{
    int32_t i = 0;
#if VANTREL_SSE2
    for (; i + 8 <= count; i += 8) {
        Store128(destination + 4 * i, VectorSwapRedBlue(Load4(source + i)));
        Store128(destination + 4 * i + 16, VectorSwapRedBlue(Load4(source + i + 4)));
    }
#endif
    for (; i < count; i++)
        Store32(destination + 4 * i, SwapRedBlue(source[i]));
}

void ConvertTo24RGB(const uint32_t *source, uint8_t *destination, int32_t count)
{
    ConvertRow24<VANTREL_STEPS(Low24, VectorLow24)>(source, destination, count);
}

void ConvertTo24BGR(const uint32_t *source, uint8_t *destination, int32_t count)
{
    ConvertRow24<VANTREL_STEPS(SwapRedBlue, VectorSwapRedBlue)>(source, destination, count);
}

void ConvertTo565RGB(const uint32_t *source, uint8_t *destination, int32_t count)
{
    ConvertRow16<VANTREL_STEPS(Pixel565RGB, Vector565RGB)>(source, destination, count);
}

void ConvertTo565BGR(const uint32_t *source, uint8_t *destination, int32_t count)
{
    ConvertRow16<VANTREL_STEPS(Pixel565BGR, Vector565BGR)>(source, destination, count);
}

void ConvertTo555RGB(const uint32_t *source, uint8_t *destination, int32_t count)
{
    ConvertRow16<VANTREL_STEPS(Pixel555RGB, Vector555RGB)>(source, destination, count);
}

void ConvertTo555BGR(const uint32_t *source, uint8_t *destination, int32_t count)
{
    ConvertRow16<VANTREL_STEPS(Pixel555BGR, Vector555BGR)>(source, destination, count);
}

// ---------------------------------------------------------------------------------------
// Selection

struct ConverterChoice {
    int32_t bits;
    uint32_t redMask, greenMask, blueMask;
    PixelConverter convert;
};

// Ordered by depth, as the lookup tests depth first.
static const ConverterChoice ConverterChoices[] = {
    {32, 0xFF0000, 0xFF00, 0xFF, ConvertTo32RGB},
    {32, 0xFF, 0xFF00, 0xFF0000, ConvertTo32BGR},
    {24, 0xFF0000, 0xFF00, 0xFF, ConvertTo24RGB},
    {24, 0xFF, 0xFF00, 0xFF0000, ConvertTo24BGR},
    {16, 0xF800, 0x7E0, 0x1F, ConvertTo565RGB},
    {16, 0x1F, 0x7E0, 0xF800, ConvertTo565BGR},
    {16, 0x7C00, 0x3E0, 0x1F, ConvertTo555RGB},
    {16, 0x1F, 0x3E0, 0x7C00, ConvertTo555BGR},
};

PixelConverter SelectPixelConverter(int32_t bits, uint32_t redMask, uint32_t greenMask,
                                    uint32_t blueMask)
{
    for (const ConverterChoice &c : ConverterChoices)
        if (c.bits == bits && c.redMask == redMask && c.greenMask == greenMask &&
            c.blueMask == blueMask)
            return c.convert;
    return nullptr;
}

PixelConverter SelectPixelConverterForFormat(uint32_t sdlFormat)
{
    if (SDL_ISPIXELFORMAT_FOURCC(sdlFormat) || SDL_ISPIXELFORMAT_INDEXED(sdlFormat))
        return nullptr;
    int bpp;
    Uint32 red, green, blue, alpha;
    if (!SDL_PixelFormatEnumToMasks(sdlFormat, &bpp, &red, &green, &blue, &alpha))
        return nullptr;
    // The depth is the storage size of a pixel: SDL calls 5-5-5 "15 bits", but its pixels
    // take 16, and an X8R8G8B8 pixel takes 32 where SDL may speak of 24.
    return SelectPixelConverter(int32_t(SDL_BYTESPERPIXEL(sdlFormat)) * 8, red, green, blue);
}
