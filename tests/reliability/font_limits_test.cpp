// A font header may claim a data block of up to 2 GiB whatever the file holds. The font keeps
// what a glyph can reach (the character map and 255 glyphs of 255 x 255 pixels) and no more,
// so a damaged header costs no gigabytes of noise; a shorter claim is kept whole, its missing
// bytes noise as before.
#include <gtest/gtest.h>

#include "endseq/font.h"
#include "tests/endseq/endseq_fixtures.h"
#include "tests/support/child_run.h"

namespace {

const uint32_t Reachable = 256 + 255u * 255u * 255u;

TEST(FontLimits, AClaimedBlockIsKeptToWhatAGlyphCanReach)
{
    const std::string dir = MakeTempDirectory();
    // Fixed-width 255 x 255 glyphs with a map that sends 'A' to the last glyph a map can name.
    std::vector<uint8_t> map(256, 255);
    map['A'] = 254;
    map['B'] = 0;
    struct Case {
        uint32_t claimed, kept;
    };
    for (Case c : {Case{0x7FFFFFFFu, Reachable}, Case{Reachable + 1, Reachable}, Case{Reachable, Reachable},
                   Case{1000, 1000}}) {
        SCOPED_TRACE(c.claimed);
        std::vector<uint8_t> file = FontFile(FontCharacterMap, 255, 255, map);
        for (int k = 0; k < 4; k++)
            file[4 + k] = (uint8_t)(c.claimed >> (8 * k));
        ASSERT_TRUE(WriteBytes(dir + "/big.fnt", file));
        Font font = {};
        ASSERT_TRUE(LoadFont(&font, (dir + "/big.fnt").c_str()));
        EXPECT_EQ(font.length, c.kept);
        int advance;
        // A glyph lies wholly inside the bytes kept, or is not there.
        EXPECT_EQ(FindGlyph(&font, 'B', &advance), c.kept >= 256 + 255 * 255 ? font.data + 256 : nullptr);
        const uint8_t *last = FindGlyph(&font, 'A', &advance);
        EXPECT_EQ(last, c.kept == Reachable ? font.data + 256 + 254u * 255 * 255 : nullptr);
        FreeFont(&font);
    }
    RunCommand("rm -rf '" + dir + "'");
}

}  // namespace
