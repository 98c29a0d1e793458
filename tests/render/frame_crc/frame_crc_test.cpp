// FrameCrc against zlib's crc32 over the frame as written, at every size demo_render writes.
// Built once with each CRC (libdeflate's and the portable one): hash lines must not depend on
// which one a platform has.
#include <gtest/gtest.h>
#include <vector>
#include <zlib.h>

#include "apps/render/frame_crc.h"
#include "apps/render/picture.h"

// Each build names its own suite (FrameCrc with libdeflate, FrameCrcPortable).

TEST(FRAME_CRC_SUITE, EqualsZlibOverTheWrittenFrame)
{
    std::vector<uint32_t> frame(640 * 480);
    uint32_t x = 2463534242u;  // xorshift: every byte of every pixel varies
    for (uint32_t &p : frame) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        p = x;
    }
    struct Case { const char *name; int scale; } cases[] = {
        {nullptr, 1}, {nullptr, 2}, {nullptr, 3}, {"1080p", 0}, {"1440p", 0}, {"2160p", 0},
    };
    for (const Case &c : cases) {
        PictureSize size;
        ASSERT_TRUE(c.name ? PictureForFrame(c.name, &size) : PictureForScale(c.scale, &size));
        std::vector<uint32_t> written((size_t)size.width * size.height);
        EnlargeFrame(frame.data(), size, written.data(), true);
        uint32_t expected = (uint32_t)crc32(0L, (const Bytef *)written.data(), (uInt)(written.size() * 4));
        EXPECT_EQ(FrameCrc(frame.data(), size), expected)
            << size.width << "x" << size.height << " at scale " << size.scale;
    }
}
