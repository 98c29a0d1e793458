#include "apps/render/crc32.h"

#include <cstring>

static const uint32_t Polynomial = 0xEDB88320u;  // x^32 + ... + 1, bit 31 for x^0

// ---------------------------------------------------------------------------- tables

struct CrcTableSet {
    uint32_t t[8][256];
};

static constexpr CrcTableSet BuildTables()
{
    CrcTableSet s{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? Polynomial ^ (c >> 1) : c >> 1;
        s.t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; i++)
        for (int t = 1; t < 8; t++)
            s.t[t][i] = (s.t[t - 1][i] >> 8) ^ s.t[0][s.t[t - 1][i] & 0xFF];
    return s;
}

static constexpr CrcTableSet Tables = BuildTables();

// The register as the algorithm runs it (the caller's CRC inverted), over size bytes.
static uint32_t UpdateWithTables(uint32_t c, const uint8_t *p, size_t size)
{
    const auto &t = Tables.t;
    for (; size >= 8; size -= 8, p += 8) {
        uint32_t lo = c ^ ((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
        uint32_t hi = (uint32_t)p[4] | (uint32_t)p[5] << 8 | (uint32_t)p[6] << 16 | (uint32_t)p[7] << 24;
        c = t[7][lo & 0xFF] ^ t[6][lo >> 8 & 0xFF] ^ t[5][lo >> 16 & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][hi >> 8 & 0xFF] ^ t[1][hi >> 16 & 0xFF] ^ t[0][hi >> 24];
    }
    for (; size > 0; size--, p++)
        c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c;
}

// ---------------------------------------------------------------------------- appending

// Products of polynomials modulo the CRC's, in its reflected form (bit 31 is x^0).
uint32_t CrcMultiply(uint32_t a, uint32_t b)
{
    uint32_t product = 0;
    for (uint32_t m = 1u << 31; m; m >>= 1) {
        if (a & m)
            product ^= b;
        b = (b & 1) ? (b >> 1) ^ Polynomial : b >> 1;
    }
    return product;
}

// x^(8 * bytes) modulo the polynomial, by squaring.
uint32_t CrcShiftOperator(uint64_t bytes)
{
    uint32_t result = 1u << 31;   // 1
    uint32_t power = 1u << 23;    // x^8
    for (; bytes; bytes >>= 1) {
        if (bytes & 1)
            result = CrcMultiply(power, result);
        power = CrcMultiply(power, power);
    }
    return result;
}

uint32_t CrcAppend(uint32_t crcA, uint32_t crcB, uint32_t shiftOperator)
{
    return CrcMultiply(shiftOperator, crcA) ^ crcB;
}

// The product is linear in the value: the products of each byte's 256 values, added.
void MakeCrcMultiplier(uint32_t polynomial, CrcMultiplier *multiplier)
{
    for (int k = 0; k < 4; k++)
        for (uint32_t v = 0; v < 256; v++)
            multiplier->byByte[k][v] = CrcMultiply(polynomial, v << (8 * k));
}

// ---------------------------------------------------------------------------- folding
// A block of 16 bytes loaded little-endian holds the message's highest powers in its low
// bits. Folding it forward over D bytes multiplies its low and high halves by x^(8D+64) and
// x^(8D) modulo the polynomial; a carry-less product of reflected operands comes out one power
// low, so the constants are those powers less one, reflected into 64 bits. What is left at the
// end is 16 bytes whose CRC is the message's; the tables finish those and the tail.

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

// x^n mod P in plain form (bit k is x^k), then reflected into a 64-bit lane; worked out by the
// compiler.
static constexpr uint64_t FoldConstant(uint32_t n)
{
    uint64_t r = 1;
    for (uint32_t i = 0; i < n; i++) {
        r <<= 1;
        if (r & (1ull << 32))
            r ^= 0x104C11DB7ull;
    }
    uint64_t reflected = 0;
    for (int k = 0; k < 32; k++)
        if (r >> k & 1)
            reflected |= 1ull << (63 - k);
    return reflected;
}

struct FoldPair {
    uint64_t low, high;  // for the block's low and high 64 bits
};

static constexpr FoldPair FoldOver(uint32_t bytes)
{
    return {FoldConstant(8 * bytes + 64 - 1), FoldConstant(8 * bytes - 1)};
}

static constexpr FoldPair Fold16 = FoldOver(16), Fold64 = FoldOver(64), Fold256 = FoldOver(256);

// The 128-bit code in its AVX encoding: the older encoding runs at half the speed on some
// processors that have both.
#define TARGET_128 __attribute__((target("pclmul,avx")))
#define TARGET_512 __attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,avx")))

TARGET_128 static inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    __m128i a = _mm_clmulepi64_si128(x, k, 0x00), b = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(a, b), next);
}

TARGET_128 static inline __m128i Pair(const FoldPair &f)
{
    return _mm_set_epi64x((long long)f.high, (long long)f.low);
}

// Folds 16-byte blocks into x from p until fewer than 16 bytes are left, then finishes.
TARGET_128 static uint32_t Finish(__m128i x, const uint8_t *p, size_t size)
{
    const __m128i k16 = Pair(Fold16);
    for (; size >= 16; size -= 16, p += 16)
        x = Fold(x, k16, _mm_loadu_si128((const __m128i *)p));
    uint8_t rest[16];
    _mm_storeu_si128((__m128i *)rest, x);
    return UpdateWithTables(UpdateWithTables(0, rest, 16), p, size);
}

// Four blocks in flight, 64 bytes a step. Needs at least 64 bytes.
TARGET_128 static uint32_t UpdateFold128(uint32_t c, const uint8_t *p, size_t size)
{
    __m128i a0 = _mm_xor_si128(_mm_loadu_si128((const __m128i *)p), _mm_cvtsi32_si128((int)c));
    __m128i a1 = _mm_loadu_si128((const __m128i *)(p + 16));
    __m128i a2 = _mm_loadu_si128((const __m128i *)(p + 32));
    __m128i a3 = _mm_loadu_si128((const __m128i *)(p + 48));
    const __m128i k64 = Pair(Fold64), k16 = Pair(Fold16);
    for (p += 64, size -= 64; size >= 64; p += 64, size -= 64) {
        a0 = Fold(a0, k64, _mm_loadu_si128((const __m128i *)p));
        a1 = Fold(a1, k64, _mm_loadu_si128((const __m128i *)(p + 16)));
        a2 = Fold(a2, k64, _mm_loadu_si128((const __m128i *)(p + 32)));
        a3 = Fold(a3, k64, _mm_loadu_si128((const __m128i *)(p + 48)));
    }
    __m128i x = Fold(Fold(Fold(a0, k16, a1), k16, a2), k16, a3);
    return Finish(x, p, size);
}

TARGET_512 static inline __m512i Fold(__m512i x, __m512i k, __m512i next)
{
    __m512i a = _mm512_clmulepi64_epi128(x, k, 0x00), b = _mm512_clmulepi64_epi128(x, k, 0x11);
    return _mm512_ternarylogic_epi64(a, b, next, 0x96);  // a ^ b ^ next
}

TARGET_512 static inline __m512i Pair512(const FoldPair &f)
{
    return _mm512_set_epi64((long long)f.high, (long long)f.low, (long long)f.high, (long long)f.low,
                            (long long)f.high, (long long)f.low, (long long)f.high, (long long)f.low);
}

// Every vector register zeroed and the upper state clean for the caller's SSE code. A dirty
// upper state slows every legacy-SSE instruction after it, the whole engine, to a half or a
// third of its speed, and any 512-bit instruction after the vzeroupper dirties it again, even
// one that only reads a wide register: an extract from a value the compiler kept in zmm16
// across a vzeroupper written in the code (which clears the upper halves of registers 0-15
// only) did exactly that. 16-31 are zeroed too, for processors that count them in the state.
// The registers are named here, not chosen by the compiler, and all 32 are declared
// overwritten, so no value can be kept in one of them across this point; "memory" makes the
// stores before it complete first, so the result cannot be held back in a register either.
TARGET_512 __attribute__((always_inline)) static inline void CleanVectorState()
{
    __asm__ volatile(
        "vpxord %%xmm16, %%xmm16, %%xmm16\n\t"
        "vpxord %%xmm17, %%xmm17, %%xmm17\n\t"
        "vpxord %%xmm18, %%xmm18, %%xmm18\n\t"
        "vpxord %%xmm19, %%xmm19, %%xmm19\n\t"
        "vpxord %%xmm20, %%xmm20, %%xmm20\n\t"
        "vpxord %%xmm21, %%xmm21, %%xmm21\n\t"
        "vpxord %%xmm22, %%xmm22, %%xmm22\n\t"
        "vpxord %%xmm23, %%xmm23, %%xmm23\n\t"
        "vpxord %%xmm24, %%xmm24, %%xmm24\n\t"
        "vpxord %%xmm25, %%xmm25, %%xmm25\n\t"
        "vpxord %%xmm26, %%xmm26, %%xmm26\n\t"
        "vpxord %%xmm27, %%xmm27, %%xmm27\n\t"
        "vpxord %%xmm28, %%xmm28, %%xmm28\n\t"
        "vpxord %%xmm29, %%xmm29, %%xmm29\n\t"
        "vpxord %%xmm30, %%xmm30, %%xmm30\n\t"
        "vpxord %%xmm31, %%xmm31, %%xmm31\n\t"
        "vzeroupper"
        :
        :
        : "memory", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
          "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21",
          "xmm22", "xmm23", "xmm24", "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31");
}

// Four 64-byte registers in flight, 256 bytes a step, then one at a time: folds at least 256
// bytes into four blocks that lie one after another, stored in blocks; returns how many bytes
// are left (fewer than 64). The only function with 512-bit code, never inlined, and its result
// leaves through memory before the registers are cleaned: no wide value outlives it, whatever
// registers the compiler picked.
TARGET_512 __attribute__((noinline)) static size_t FoldWide(uint32_t c, const uint8_t *p, size_t size,
                                                           uint8_t *blocks)
{
    __m512i a0 = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128((int)c)));
    __m512i a1 = _mm512_loadu_si512(p + 64);
    __m512i a2 = _mm512_loadu_si512(p + 128);
    __m512i a3 = _mm512_loadu_si512(p + 192);
    const __m512i k256 = Pair512(Fold256), k64 = Pair512(Fold64);
    for (p += 256, size -= 256; size >= 256; p += 256, size -= 256) {
        a0 = Fold(a0, k256, _mm512_loadu_si512(p));
        a1 = Fold(a1, k256, _mm512_loadu_si512(p + 64));
        a2 = Fold(a2, k256, _mm512_loadu_si512(p + 128));
        a3 = Fold(a3, k256, _mm512_loadu_si512(p + 192));
    }
    __m512i x = Fold(Fold(Fold(a0, k64, a1), k64, a2), k64, a3);
    for (; size >= 64; p += 64, size -= 64)
        x = Fold(x, k64, _mm512_loadu_si512(p));
    _mm512_storeu_si512(blocks, x);
    CleanVectorState();
    return size;
}

// Needs at least 256 bytes. The four blocks are folded into the last one with 128-bit code,
// built without AVX-512: nothing here can be a 512-bit instruction after the clean-up. (Where
// the whole program is built for AVX-512, any wide code the compiler makes of its own accord
// ends with a vzeroupper it places itself, after the last such instruction.)
TARGET_128 static uint32_t UpdateFold512(uint32_t c, const uint8_t *p, size_t size)
{
    alignas(64) uint8_t blocks[64];
    const size_t rest = FoldWide(c, p, size, blocks);
    const __m128i k16 = Pair(Fold16);
    __m128i y = _mm_load_si128((const __m128i *)blocks);
    for (int i = 1; i < 4; i++)
        y = Fold(y, k16, _mm_load_si128((const __m128i *)(blocks + 16 * i)));
    return Finish(y, p + size - rest, rest);
}

CrcMethod BestCrcMethod()
{
    static const CrcMethod best = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("pclmul"))
            return CrcFold512;
        if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("avx"))
            return CrcFold128;
        return CrcTables;
    }();
    return best;
}

static uint32_t Update(CrcMethod method, uint32_t c, const uint8_t *p, size_t size)
{
    if (method == CrcFold512 && size >= 256)
        return UpdateFold512(c, p, size);
    if (method >= CrcFold128 && size >= 64)
        return UpdateFold128(c, p, size);
    return UpdateWithTables(c, p, size);
}

#else
// Other processors (WebAssembly among them) take the tables.
CrcMethod BestCrcMethod() { return CrcTables; }

static uint32_t Update(CrcMethod, uint32_t c, const uint8_t *p, size_t size)
{
    return UpdateWithTables(c, p, size);
}
#endif

uint32_t Crc32With(CrcMethod method, uint32_t crc, const void *data, size_t size)
{
    if (method > BestCrcMethod())
        method = BestCrcMethod();
    return ~Update(method, ~crc, (const uint8_t *)data, size);
}

uint32_t Crc32(uint32_t crc, const void *data, size_t size)
{
    return Crc32With(BestCrcMethod(), crc, data, size);
}
