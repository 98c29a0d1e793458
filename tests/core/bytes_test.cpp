#include <gtest/gtest.h>

#include "core/bytes.h"

// A keyframe store ends with this hash and the data set's is kept in it: values a store made by
// an earlier build holds, so they must come out the same. Lengths around the word size, where
// the word loop hands over to the byte loop.
TEST(HashBytes, KnownValues)
{
    uint8_t bytes[4096];
    for (int i = 0; i < 4096; i++)
        bytes[i] = (uint8_t)(i * 37 + 11);
    struct { size_t size; uint64_t hash; } cases[] = {
        {0, 0xCBF29CE484222325ull},    {1, 0xAF63C64C8601C72Bull},
        {7, 0xFCF25E868166B7AEull},    {8, 0x648A88B24001D2A9ull},
        {9, 0xD938D8E2C318CE1Full},    {16, 0xDA9646490D2D4478ull},
        {4096, 0x26E94B1AA101D50Full},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HashBytes(bytes, c.size), c.hash) << c.size << " bytes";
}

TEST(ByteReader, ReadsLittleEndianAndStopsAtTheEnd)
{
    std::vector<uint8_t> out;
    Put32(&out, 0x04030201u);
    Put64(&out, 0x0C0B0A0908070605ull);
    out.push_back(0xEE);
    ASSERT_EQ(out.size(), 13u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[11], 12);

    ByteReader r = {out.data(), out.data() + out.size(), true};
    EXPECT_EQ(Take32(&r), 0x04030201u);
    EXPECT_EQ(Take64(&r), 0x0C0B0A0908070605ull);
    EXPECT_EQ(BytesLeft(&r), 1u);
    EXPECT_EQ(TakeBytes(&r, 0), out.data() + 12);  // nothing taken is no fault, even at the end
    EXPECT_TRUE(r.ok);
    // Four bytes asked for, one left: nothing is taken, and nothing after it either, though
    // the one byte is there.
    EXPECT_EQ(Take32(&r), 0u);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(BytesLeft(&r), 1u);
    EXPECT_EQ(TakeBytes(&r, 1), nullptr);
    EXPECT_EQ(TakeBytes(&r, 0), nullptr);

    // A 64-bit read with only its low half there fails.
    ByteReader half = {out.data(), out.data() + 4, true};
    Take64(&half);
    EXPECT_FALSE(half.ok);
}
