#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scenes/feedback.h"

namespace {

// Points the row renderer at a fixture source for one test.
struct FeedbackFixture : ::testing::Test {
    std::vector<uint8_t> source = std::vector<uint8_t>(65536);
    uint8_t *saved = nullptr;
    void SetUp() override
    {
        saved = FeedbackSource;
        FeedbackSource = source.data();
    }
    void TearDown() override { FeedbackSource = saved; }
};

}  // namespace

TEST_F(FeedbackFixture, AveragesRoundDown)
{
    struct { uint8_t texel, target, result; } cases[] = {
        {255, 255, 255}, {0, 1, 0}, {1, 0, 0}, {254, 255, 254}, {0, 255, 127}, {100, 51, 75},
    };
    for (auto &c : cases) {
        memset(source.data(), c.texel, source.size());
        uint8_t row[8];
        memset(row, c.target, sizeof row);
        RenderFeedbackRow(row, 8, 0, 0, 0x01000000, 0);
        for (uint8_t b : row)
            ASSERT_EQ(b, c.result) << int(c.texel) << " with " << int(c.target);
    }
}

TEST_F(FeedbackFixture, SamplesTopBytesAndWrapsBothWays)
{
    for (int i = 0; i < 65536; i++)
        source[i] = (uint8_t)(2 * ((i >> 8) * 5 + (i & 255) * 3));  // even: halving is exact
    auto texel = [&](uint32_t row, uint32_t column) { return source[(row & 255) * 256 + (column & 255)]; };

    // Eight pixels stepping one and a half columns and three quarters of a row, starting in
    // the last row and column so that both coordinates wrap past 256.
    const uint32_t du = 0x01800000, dv = 0x00C00000;
    uint32_t u = 0xFE800000, v = 0xFFF00000;
    uint8_t row[8] = {};
    RenderFeedbackRow(row, 8, u, v, du, dv);
    for (int i = 0; i < 8; i++) {
        uint32_t pu = u + i * du, pv = v + i * dv;
        EXPECT_EQ(row[i], texel(pv >> 24, pu >> 24) / 2) << "pixel " << i;
    }
    // Only count pixels are written.
    uint8_t wide[12];
    memset(wide, 0xAA, sizeof wide);
    RenderFeedbackRow(wide, 4, u, v, du, dv);
    for (int i = 4; i < 12; i++)
        EXPECT_EQ(wide[i], 0xAA);
}
