#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/maths.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/timeline.h"
#include "scenes/sq.h"
#include "tests/scenes/scene_fixtures.h"

namespace {

struct SpanRow {
    uint8_t pixels[320];
    uint8_t texels[256];
    SpanRow()
    {
        memset(pixels, 0xEE, sizeof pixels);
        for (int i = 0; i < 256; i++)
            texels[i] = (uint8_t)i;  // each texel shows its own column
        memset(SqDepthRow, 0x80, sizeof SqDepthRow);
    }
};

TEST(SqSpans, TextureAndClippingOfOneFace)
{
    struct Case {
        const char *what;
        int32_t x0, x1;
        uint32_t u0, u1;
        std::vector<int> drawn;  // texels from the first drawn pixel on; empty: nothing
        int32_t firstX;
    } cases[] = {
        // The face from vertex 15 back to vertex 0 runs on to the end of the texture row.
        {"closing face", 100, 116, 15 * 4096, 0,
         {240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255}, 100},
        {"plain face", 10, 14, 4096, 8192, {16, 20, 24, 28}, 10},
        // Clipped at the left edge, the whole face is squeezed into the visible part.
        {"clipped left", -50, 10, 0, 4096, {0, 1, 3, 4, 6, 7, 9, 11, 12, 14}, 0},
        {"clipped right", 315, 400, 0, 4096, {0, 4, 8, 12}, 315},
        {"turned away", 50, 40, 0, 4096, {}, 0},
        {"off the left", -30, -1, 0, 4096, {}, 0},
        {"off the right", 320, 330, 0, 4096, {}, 0},
    };
    for (const Case &c : cases) {
        SpanRow row;
        DrawTexturedSpan(row.pixels, row.texels, c.x0, c.x1, c.u0, c.u1, 400, 400);
        int written = 0;
        for (int x = 0; x < 320; x++)
            written += row.pixels[x] != 0xEE;
        ASSERT_EQ(written, (int)c.drawn.size()) << c.what;
        for (size_t i = 0; i < c.drawn.size(); i++)
            EXPECT_EQ(row.pixels[c.firstX + i], c.drawn[i]) << c.what << " pixel " << i;
    }
}

TEST(SqSpans, NearestFaceWins)
{
    SpanRow row;
    DrawTexturedSpan(row.pixels, row.texels, 0, 10, 0, 2560, 400, 400);  // texels 0..9
    DrawTexturedSpan(row.pixels, row.texels, 0, 10, 25600, 28160, 300, 300);  // farther
    EXPECT_EQ(row.pixels[5], 5);
    DrawTexturedSpan(row.pixels, row.texels, 0, 10, 25600, 28160, 400, 400);  // same depth
    EXPECT_EQ(row.pixels[5], 5);
    // A face sloping towards the viewer wins only where it has come nearer.
    DrawTexturedSpan(row.pixels, row.texels, 0, 10, 25600, 28160, 390, 410);
    EXPECT_EQ(row.pixels[2], 2);
    EXPECT_EQ(row.pixels[8], 108);
}

// The scene on a 320x200 work screen of the test's own. Without a data set the pictures
// stay noise, which is as good a texture as any here.
struct SqScene : ::testing::Test {
    std::vector<uint8_t> work = std::vector<uint8_t>(64000);
    SavedScreen saved;
    void SetUp() override
    {
        BuildSineTable();
        saved = UseOwnWorkScreen(work.data());
    }
    void TearDown() override
    {
        StopSq(0);
        RestoreScreen(saved);
    }
};

double Drive(uint32_t t)
{
    return (float)(25424.0 * MathCos(t * 0.0059839860066666665) +
                   73424.0 * MathSin(t * 0.007570102779518073));
}

TEST_F(SqScene, FirstFramesDrawAStraightColumnThenTheDrivenBottom)
{
    ASSERT_TRUE(StartSq(500));
    EXPECT_EQ(FrameCallback, &SqFrame);
    memset(DisplayPage, 0x5A, sizeof DisplayPage);
    // No time has passed: nothing is drawn onto the page.
    ASSERT_TRUE(SqFrame(500));
    for (int n = 0; n < 64000; n += 97)
        ASSERT_EQ(DisplayPage[n], 0x5A);

    ASSERT_TRUE(SqFrame(501));
    std::vector<uint8_t> first(DisplayPage, DisplayPage + 64000);
    EXPECT_EQ(memcmp(first.data(), work.data(), 64000), 0);
    // Every slice straight; only the bottom slice has a drive value for the next frame.
    for (int i = 0; i < 199; i++)
        ASSERT_EQ(TwistAngles[i], 0.0f) << i;
    EXPECT_EQ(TwistAngles[199], Drive(1));

    // The second frame draws with those angles: the bottom row turns, the rest stays.
    ASSERT_TRUE(SqFrame(502));
    EXPECT_EQ(memcmp(first.data(), DisplayPage, 199 * 320), 0);
    EXPECT_NE(memcmp(first.data() + 199 * 320, DisplayPage + 199 * 320, 320), 0);
    // Its relaxation pulled the slices next to the bottom along.
    EXPECT_NE(TwistAngles[198], 0.0f);
    EXPECT_EQ(TwistAngles[150], 0.0f);
}

TEST_F(SqScene, KickMovesTheTimeButNotTheRelaxation)
{
    ASSERT_TRUE(StartSq(700));
    SqFrame(701);
    const double bottom = TwistAngles[199];
    ASSERT_TRUE(KickSq(701));
    SqFrame(702);
    // The scene time jumped to 52...
    EXPECT_EQ(TwistAngles[199], Drive(52));
    // ...but only one tick's three passes ran: slice 198 went 1 - 0.8^3 of the way.
    EXPECT_NEAR(TwistAngles[198], bottom * (1 - 0.8 * 0.8 * 0.8), std::fabs(bottom) * 1e-5);

    // A long stall runs all its passes before the drive moves on.
    SqFrame(902);
    EXPECT_EQ(TwistAngles[199], Drive(252));
    EXPECT_NEAR(TwistAngles[198], Drive(52), std::fabs(Drive(52)) * 1e-3);
}

}  // namespace
