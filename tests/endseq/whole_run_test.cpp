#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/child_run.h"
#include "tests/support/pins.h"

namespace {

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// End-sequence frames of the demo on our data set, by the CRC-32 of the 640x480 output frame
// as `demo_render --hash` prints it: the first frame (logos not yet in), the heading sliding
// in, full columns over the first pages, the last logos leaving, and the demo's last frame.
// A change to the data set's pictures, font or text changes them.
const FramePin Pins[] = {
    {21773, 0xd4c0a50f}, {21913, 0xf542a59d}, {22473, 0x5e6ef942}, {23173, 0x113a5c07},
    {24573, 0xee97248d}, {25773, 0xa820548b}, {26073, 0x717605af},
};

// Two whole offline runs side by side: both end cleanly at the script's last row, print the
// same lines, and show the pinned end-sequence frames.
TEST(WholeRun, PlaysToTheLastRowTheSameEveryTime)
{
    const std::string build = BuildDirectory();
    if (access((build + "/VANTREL.DAT").c_str(), R_OK) != 0)
        GTEST_FAIL() << "the data set is not built (ninja dataset)";
    const std::string dir = MakeTempDirectory();
    const std::string render = "'" + build + "/demo_render' --hash";
    std::string command = "cd '" + build + "' && "
                          "(" + render + " > '" + dir + "/a.txt' 2>/dev/null; echo $? > '" + dir + "/a.rc') & "
                          "(" + render + " > '" + dir + "/b.txt' 2>/dev/null; echo $? > '" + dir + "/b.rc') & wait";
    RunCommand(command);

    EXPECT_EQ(ReadFile(dir + "/a.rc"), "0\n");
    EXPECT_EQ(ReadFile(dir + "/b.rc"), "0\n");
    std::vector<HashLine> run = ParseHashLines(ReadFile(dir + "/a.txt"));
    ASSERT_FALSE(run.empty());
    EXPECT_TRUE(ReadFile(dir + "/a.txt") == ReadFile(dir + "/b.txt")) << "two runs printed different lines";

    // The pass that fires the last row (49:32, due from row 33 on) stops the music and shows
    // nothing, so no frame is seen past 49:32.
    EXPECT_EQ(run.back().order, 49);
    EXPECT_EQ(run.back().row, 32);
    for (const HashLine &h : run)
        ASSERT_FALSE(h.order > 49 || (h.order == 49 && h.row > 32)) << "frame at tick " << h.tick;

    size_t seen = 0;
    for (const HashLine &h : run)
        for (const FramePin &pin : Pins)
            if (pin.tick == h.tick) {
                seen++;
                EXPECT_EQ(h.crc, pin.crc) << "tick " << h.tick << std::hex << ": crc " << h.crc;
            }
    EXPECT_EQ(seen, sizeof Pins / sizeof Pins[0]);
    RunCommand("rm -rf '" + dir + "'");
}

}  // namespace
