#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core/numeric.h"
#include "core/state.h"

TEST(SineTable, KnownEntriesAndSymmetry)
{
    BuildSineTable();
    EXPECT_EQ(SineTable[0], 1073741824);
    EXPECT_EQ(SineTable[512], 759250125);
    EXPECT_EQ(SineTable[1024], 0);
    EXPECT_EQ(SineTable[2048], -1073741824);
    EXPECT_EQ(SineTable[4095], SineTable[1]);
    // Every entry is the cosine rounded to the nearest integer (the long double value is far
    // enough from every tie) but for the four entries kept from the original table.
    for (int i = 0; i < 4096; i++) {
        int64_t rounded = llroundl(0x1p30L * cosl(2.0L * 3.14159265358979323846264338327950288L * i / 4096.0L));
        int64_t expect = rounded + (i == 1178 || i == 3921) - (i == 1187 || i == 2223);
        ASSERT_EQ(SineTable[i], expect) << "entry " << i;
    }
}

TEST(FixMul30, RoundsTowardMinusInfinity)
{
    struct { int32_t a, b, product; } cases[] = {
        {1 << 30, 12345, 12345}, {-(1 << 30), 12345, -12345}, {3, 1, 0}, {-1, 1, -1},
        {INT32_MIN, INT32_MIN, (int32_t)(uint32_t)(((int64_t)INT32_MIN * INT32_MIN) >> 30)},
    };
    for (auto &c : cases)
        EXPECT_EQ(FixMul30(c.a, c.b), c.product) << c.a << " x " << c.b;
}

// The generators are shared module state: one test walks them in the order a run would.
TEST(Generators, FirstValuesOfARun)
{
    EXPECT_EQ(NoiseRandom(), 0x0039F812u);
    EXPECT_EQ(NoiseRandom(), 0x8CDB66D1u);
    EXPECT_EQ(NoiseRandom(), 0x6FE48531u);

    uint8_t *empty = AllocNoise(0);  // draws nothing
    EngineFree(empty);
    uint8_t *p = AllocNoise(4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0x29);
    EXPECT_EQ(p[1], 0x23);
    EXPECT_EQ(p[2], 0xBE);
    EXPECT_EQ(p[3], 0x84);
    EngineFree(p);
    // The C library's rand sequence from seed 1 goes on: 41, 18467, 6334, 26500, then 19169.
    EXPECT_EQ(LibraryRandom(), 19169);
    EXPECT_EQ(AllocNoise(-1), nullptr);
}
