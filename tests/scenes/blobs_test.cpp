#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/fader.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/timeline.h"
#include "scenes/blobs.h"
#include "scenes/shake.h"

namespace {

// A fresh 320x200 work buffer of exactly 64000 heap bytes, so a stray write shows under ASan,
// with the blob scene started on it.
void StartBlobScene()
{
    BuildSineTable();
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    StartBlobs(0);
}

TEST(Blobs, SpriteIsARoundBumpPeakingAt40)
{
    BuildBlobSprite();
    EXPECT_EQ(BlobSprite[32 * 64 + 32], 40);
    for (int k = 0; k < 64; k++) {
        EXPECT_EQ(BlobSprite[k], 0) << "row 0, column " << k;
        EXPECT_EQ(BlobSprite[k * 64], 0) << "column 0, row " << k;
    }
    for (int s = 1; s < 64; s++)
        for (int c = 1; c < 64; c++) {
            uint8_t v = BlobSprite[s * 64 + c];
            ASSERT_LE(v, 40);
            // Symmetric about the peak and falling off with the distance from it.
            ASSERT_EQ(v, BlobSprite[(64 - s) * 64 + (64 - c)]);
            ASSERT_EQ(v, BlobSprite[c * 64 + s]);
            if (c < 32) {
                ASSERT_LE(v, BlobSprite[s * 64 + c + 1]) << s << "," << c;
            }
        }
    EXPECT_GT(BlobSprite[32 * 64 + 10], 0);
    EXPECT_EQ(BlobSprite[32 * 64 + 1], 0);  // distance 31 rounds down to 0
}

TEST(Blobs, GradientPaletteRampsThroughTheColourToWhite)
{
    struct Case { int r, g, b; };
    for (Case c : {Case{27, 63, 7}, Case{63, 27, 7}}) {
        uint8_t pal[768];
        memset(pal, 0xEE, sizeof pal);
        BuildGradientPalette(pal, c.r, c.g, c.b);
        const uint8_t black[3] = {0, 0, 0}, white[3] = {63, 63, 63};
        const uint8_t colour[3] = {(uint8_t)c.r, (uint8_t)c.g, (uint8_t)c.b};
        EXPECT_EQ(memcmp(pal, black, 3), 0);
        EXPECT_EQ(memcmp(pal + 3 * 63, colour, 3), 0);
        EXPECT_EQ(memcmp(pal + 3 * 64, colour, 3), 0);
        EXPECT_EQ(memcmp(pal + 3 * 127, white, 3), 0);
        // Halfway up each ramp, rounded down.
        EXPECT_EQ(pal[3 * 32], 32 * c.r / 63);
        EXPECT_EQ(pal[3 * 96 + 2], c.b + 32 * (63 - c.b) / 63);
        for (int i = 128 * 3; i < 768; i++)
            ASSERT_EQ(pal[i], 0xEE) << "entries above 127 are the caller's";
    }
}

TEST(Blobs, SaturatingAddClampsAt127)
{
    // Every count from 1 to 40 at odd offsets, over sums below, at and above 127, and
    // bytes past the count left alone. (The byte sum wraps before the clamp: 200 + 100 is
    // 44, though the scene never gets there.)
    uint8_t dst[48], src[48], want[48];
    for (int count = 1; count <= 40; count++) {
        for (int k = 0; k < 48; k++) {
            dst[k] = (uint8_t)(k * 37 % 128);
            src[k] = (uint8_t)(k * 11 % 41);
            want[k] = dst[k];
        }
        dst[3] = 200;
        src[3] = 100;
        for (int k = 3; k < 3 + count; k++) {
            int s = (dst[k] + src[k]) % 256;
            want[k] = (uint8_t)(s > 127 ? 127 : s);
        }
        SaturatingAdd(dst + 3, src + 3, count);
        ASSERT_EQ(memcmp(dst, want, sizeof dst), 0) << "count " << count;
    }
    uint8_t d[2] = {87, 88}, s[2] = {40, 40};
    SaturatingAdd(d, s, 2);
    EXPECT_TRUE(d[0] == 127 && d[1] == 127);
}

// The expected screen after one DrawBlob on a screen of 100s: the sprite placed with its
// centre on the truncated position, clipped to the screen, saturating at 127.
void ExpectBlobAt(const uint8_t *screen, float x, float y)
{
    // Far-off positions are brought near before truncating; they draw nothing either way.
    int left = (int)fmaxf(-1000, fminf(1000, x)) - 32, top = (int)fmaxf(-1000, fminf(1000, y)) - 32;
    for (int row = 0; row < 200; row++)
        for (int col = 0; col < 320; col++) {
            int s = row - top, c = col - left;
            int add = (s >= 0 && s < 64 && c >= 0 && c < 64) ? BlobSprite[s * 64 + c] : 0;
            int want = 100 + add > 127 ? 127 : 100 + add;
            ASSERT_EQ(screen[row * 320 + col], want) << "blob at " << x << "," << y << ": pixel "
                                                     << col << "," << row;
        }
}

TEST(Blobs, DrawBlobClipsAtEveryEdge)
{
    StartBlobScene();
    const float positions[][2] = {
        {160, 100},    {0, 0},      {319, 199},     {-0.5f, 50},  {-31.9f, 100}, {351.9f, 100},
        {160, -31.9f}, {160, 231.9f}, {-32, 100},   {352, 100},   {160, -32},    {160, 232},
        {-1e30f, 0},   {5e9f, 5e9f}, {10.7f, 190.2f}, {300.3f, 3.9f},
    };
    for (const auto &p : positions) {
        memset(WorkScreen, 100, 64000);
        DrawBlob(p[0], p[1]);
        ExpectBlobAt(WorkScreen, p[0], p[1]);
    }
}

TEST(Blobs, StartPlacesBodiesOnWholePixelsAroundTheHeavyOne)
{
    FadeActive = true;
    StartBlobScene();
    for (int i = 0; i < 31; i++) {
        const Body &b = BlobBodies[i];
        EXPECT_TRUE(b.x >= 80 && b.x <= 239 && b.x == (int)b.x) << b.x;
        EXPECT_TRUE(b.y >= 50 && b.y <= 149 && b.y == (int)b.y) << b.y;
        EXPECT_EQ(b.vx, 0);
        EXPECT_EQ(b.vy, 0);
        EXPECT_EQ(b.mass, 1);
    }
    const Body &heavy = BlobBodies[31];
    EXPECT_TRUE(heavy.x == 160 && heavy.y == 100 && heavy.vx == 0 && heavy.vy == 0 && heavy.mass == 80);
    // The gradient shows at once, white from entry 127 up.
    EXPECT_FALSE(FadeActive);
    EXPECT_EQ(FrameCallback, &BlobsFrame);
    for (int i = 127; i < 256; i++)
        ASSERT_EQ(DisplayPalette[i], 0x00FCFCFCu) << i;
    EXPECT_EQ(DisplayPalette[63], (27u << 16 | 63u << 8 | 7u) * 4);
}

TEST(Blobs, GravityPullsTowardsOthersWithACappedForceAndInIndexOrder)
{
    // A light body 100 pixels from the heavy one feels 80 / r^2.
    Body far[2] = {{0, 0, 0, 0, 1}, {100, 0, 0, 0, 80}};
    GravityStep(far, 2);
    EXPECT_NEAR(far[0].vx, 0.008, 1e-7);
    EXPECT_NEAR(far[0].x, 0.008, 1e-7);
    EXPECT_EQ(far[0].vy, 0);
    EXPECT_TRUE(far[1].x == 100 && far[1].vx == 0) << "the last body never moves";

    // Closer than sqrt(1000), r^2 counts as 1000 in both the strength and the unit vector:
    // the pull then shrinks linearly towards the centre, and coincident bodies feel nothing.
    Body close[3] = {{10, 0, 0, 0, 1}, {10, 0, 0, 0, 1}, {0, 0, 0, 0, 80}};
    GravityStep(close, 3);
    EXPECT_NEAR(close[0].vx, -80.0 / 1000 * 10 / sqrt(1000.0), 1e-6);

    // Body 1 sees where body 0 went in this same step: 100 pixels away, not 200. The last
    // body is massless here, so it pulls nothing.
    Body chain[3] = {{0, 0, 100, 0, 1}, {200, 0, 0, 0, 1}, {0, 1e6f, 0, 0, 0}};
    GravityStep(chain, 3);
    EXPECT_NEAR(chain[1].vx, -1.0 / (100.0 * 100.0), 1e-8);
}

TEST(Blobs, FrameDrawsTheLightBodiesAndCopiesThePage)
{
    StartBlobScene();
    ShakeAmplitude = 0;  // no shake: the page is a plain copy
    for (int i = 0; i < 31; i++)
        BlobBodies[i] = Body{100, 60, 0, 0, 1};
    memset(WorkScreen, 55, 64000);  // the frame starts from a clear screen
    BlobsFrame(1);
    // 31 blobs on one spot clamp at white; the heavy body at (160, 100) is not drawn.
    EXPECT_EQ(WorkScreen[60 * 320 + 100], 127);
    EXPECT_EQ(WorkScreen[100 * 320 + 160], 0);
    EXPECT_EQ(WorkScreen[0], 0);
    EXPECT_EQ(memcmp(DisplayPage, WorkScreen, 64000), 0);
    // One step per call: the bodies moved towards the heavy one.
    EXPECT_GT(BlobBodies[0].vx, 0);
    EXPECT_GT(BlobBodies[0].x, 100);
    EXPECT_TRUE(BlobBodies[31].x == 160 && BlobBodies[31].y == 100);
}

}  // namespace
