// Our CRC-32 against zlib's: by every method this processor runs (the tables every platform
// has, and the folding ones), at lengths and alignments around each method's block sizes; the
// appending operator; the vector registers' upper state each method leaves to the engine; and
// the frame hash at every size demo_render writes.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "apps/render/crc32.h"
#include "apps/render/frame_crc.h"
#include "apps/render/picture.h"

static std::vector<uint8_t> Noise(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = 2463534242u;  // xorshift
    for (uint8_t &b : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = (uint8_t)(x >> 7);
    }
    return bytes;
}

TEST(Crc32, EachMethodEqualsZlib)
{
    const std::vector<uint8_t> data = Noise(1 << 20);
    const size_t sizes[] = {0, 1, 3, 15, 16, 17, 63, 64, 65, 127, 128, 255, 256, 257, 319, 320,
                            511, 512, 513, 1000, 2560, 4096 + 48, 65537, 640 * 480 * 4 / 2};
    for (int m = CrcTables; m <= BestCrcMethod(); m++)
        for (size_t offset : {0, 1, 13})
            for (size_t size : sizes)
                for (uint32_t start : {0u, 0xFFFFFFFFu, 0x1234ABCDu}) {
                    uLong expected = crc32(start, data.data() + offset, (uInt)size);
                    ASSERT_EQ(Crc32With((CrcMethod)m, start, data.data() + offset, size), expected)
                        << "method " << m << ", " << size << " bytes at offset " << offset
                        << ", continuing " << std::hex << start;
                }
    std::cout << "fastest method here: " << BestCrcMethod() << "\n";
}

TEST(Crc32, AppendingEqualsZlibsCombine)
{
    const std::vector<uint8_t> data = Noise(300000);
    for (size_t a : {0, 1, 1000})
        for (size_t b : {0, 1, 7, 2560, 299000}) {
            uint32_t crcA = Crc32(0, data.data(), a), crcB = Crc32(0, data.data() + a, b);
            EXPECT_EQ(CrcAppend(crcA, crcB, CrcShiftOperator(b)), crc32(0, data.data(), (uInt)(a + b)))
                << a << " then " << b << " bytes";
            EXPECT_EQ(CrcAppend(crcA, crcB, CrcShiftOperator(b)), crc32_combine(crcA, crcB, (z_off_t)b));
        }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>

// The parts of the extended state the processor marks in use (XGETBV with ECX = 1).
static uint64_t StateInUse()
{
    uint32_t low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return (uint64_t)high << 32 | low;
}

// The upper halves of ymm0-15 and of zmm0-15 in use after a CRC would slow every legacy-SSE
// instruction the engine runs next: each method must leave them as it found them, clean.
TEST(Crc32, LeavesTheUpperHalvesClean)
{
    unsigned a, b, c, d;
    if (!__builtin_cpu_supports("avx") || !__get_cpuid_count(0xD, 1, &a, &b, &c, &d) || !(a & 4))
        GTEST_SKIP() << "this processor does not say which state is in use";
    const uint64_t upperHalves = 1u << 2 | 1u << 6;
    const std::vector<uint8_t> data = Noise(640 * 480 * 4 + 1);
    for (int m = CrcTables; m <= BestCrcMethod(); m++)
        for (size_t size : {64, 255, 256, 319, 640 * 480 * 4 + 1}) {
            __asm__ volatile("vzeroupper");
            if (StateInUse() & upperHalves)
                GTEST_SKIP() << "the upper halves stay marked in use after vzeroupper here";
            uint32_t crc = Crc32With((CrcMethod)m, 0, data.data(), size);
            EXPECT_EQ(StateInUse() & upperHalves, 0u) << "method " << m << ", " << size << " bytes";
            EXPECT_EQ(crc, crc32(0, data.data(), (uInt)size));
        }
}
#endif

TEST(FrameCrc, EqualsZlibOverTheWrittenFrame)
{
    // Noise, where no row repeats, and a low-resolution scene's frame: rows in pairs between
    // black bands, with one pair broken.
    std::vector<uint8_t> noise = Noise(640 * 480 * 4);
    std::vector<uint32_t> noisy(640 * 480), doubled(640 * 480, 0);
    memcpy(noisy.data(), noise.data(), noise.size());
    for (int y = 40; y < 440; y++)
        memcpy(&doubled[y * 640], &noisy[(y & ~1) * 640], 640 * 4);
    doubled[301 * 640 + 17] ^= 1;
    // One process through every size and back: nothing made for one size may leak into another.
    struct Case { const char *name; int scale; } cases[] = {
        {nullptr, 1}, {nullptr, 2}, {nullptr, 3}, {"1080p", 0}, {"1440p", 0}, {"2160p", 0}, {nullptr, 2},
    };
    for (const std::vector<uint32_t> *frame : {&noisy, &doubled})
        for (const Case &c : cases) {
            PictureSize size;
            ASSERT_TRUE(c.name ? PictureForFrame(c.name, &size) : PictureForScale(c.scale, &size));
            std::vector<uint32_t> written((size_t)size.width * size.height);
            EnlargeFrame(frame->data(), size, written.data(), true);
            uint32_t expected = (uint32_t)crc32(0L, (const Bytef *)written.data(), (uInt)(written.size() * 4));
            EXPECT_EQ(FrameCrc(frame->data(), size), expected)
                << size.width << "x" << size.height << " at scale " << size.scale
                << (frame == &doubled ? ", doubled rows" : ", noise");
        }
}
