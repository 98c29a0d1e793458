// The demo's module: its shape, its level, and that it strikes where the script fires.
#include "tools/mkdata/music/music.h"

#include "core/timeline.h"
#include "script/script.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// libopenmpt calls this once per message. The user pointer is the string passed at load time, so
// it must stay alive as long as the module can log.
void CollectLog(const char *message, void *user)
{
    static_cast<std::string *>(user)->append(message).append("\n");
}

// Built, loaded and rendered once for the whole suite: six minutes of audio.
class MusicModule : public testing::Test {
protected:
    // gtest builds a new fixture object for each test, so the results shared by the suite have to
    // be static.
    static std::vector<uint8_t> bytes;
    static std::string log;
    static openmpt_module *mod;
    static double peak;
    static std::vector<double> orderRms;  // per order, over both channels

    static void SetUpTestSuite()
    {
        // On failure mod stays null, and the tests that need it stop at their own null check.
        if (!BuildMusicModule(bytes))
            return;
        mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), CollectLog, &log,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
        if (!mod)
            return;
        int orders = openmpt_module_get_num_orders(mod);
        std::vector<double> squares(size_t(orders), 0.0);
        std::vector<double> frames(size_t(orders), 0.0);
        std::vector<float> left(4096), right(4096);
        for (;;) {
            // The order is read before rendering, so a whole block counts towards the order it
            // starts in. A block of 4096 frames is about 0.09 s, so little spills over a boundary.
            int order = openmpt_module_get_current_order(mod);
            size_t n = openmpt_module_read_float_stereo(mod, 44100, left.size(), left.data(), right.data());
            if (n == 0)
                break;
            for (size_t i = 0; i < n; i++) {
                peak = std::max(peak, double(std::max(std::fabs(left[i]), std::fabs(right[i]))));
                if (order >= 0 && order < orders) {
                    // Half the sum of both squares is the mean power of the two channels, so equal
                    // channels give the RMS of either one.
                    squares[size_t(order)] += 0.5 * (double(left[i]) * left[i] + double(right[i]) * right[i]);
                    frames[size_t(order)] += 1;
                }
            }
        }
        for (int o = 0; o < orders; o++)
            orderRms.push_back(frames[size_t(o)] > 0 ? std::sqrt(squares[size_t(o)] / frames[size_t(o)]) : 0.0);
        // Rendering ran to the end of the song. Rewinding makes the current speed and tempo read
        // by the shape test those of the start.
        openmpt_module_set_position_order_row(mod, 0, 0);
    }

    static void TearDownTestSuite()
    {
        if (mod)
            openmpt_module_destroy(mod);
        mod = nullptr;
    }
};

std::vector<uint8_t> MusicModule::bytes;
std::string MusicModule::log;
openmpt_module *MusicModule::mod = nullptr;
double MusicModule::peak = 0;
std::vector<double> MusicModule::orderRms;

TEST_F(MusicModule, LoadsCleanlyWithTheDemoShape)
{
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(log, "");
    EXPECT_GE(openmpt_module_get_num_orders(mod), MUSIC_ORDERS);
    // A row at speed 6 and tempo 125 lasts 6 * 2.5 / 125 = 0.12 s, so 49 orders of 64 rows take
    // about 376 s, inside the 5 to 7 minutes checked below.
    EXPECT_GE(MUSIC_ORDERS, 49);
    EXPECT_EQ(openmpt_module_get_current_speed(mod), 6);
    EXPECT_EQ(openmpt_module_get_current_tempo(mod), 125);
    EXPECT_GE(openmpt_module_get_num_samples(mod), 8);
    double seconds = openmpt_module_get_duration_seconds(mod);
    EXPECT_GE(seconds, 5 * 60.0);
    EXPECT_LE(seconds, 7 * 60.0);
}

TEST_F(MusicModule, NeverClipsAndNoOrderIsSilent)
{
    ASSERT_NE(mod, nullptr);
    // -0.5 dB is a peak of about 0.944 of full scale.
    EXPECT_LT(20 * std::log10(peak), -0.5);
    ASSERT_EQ(orderRms.size(), size_t(openmpt_module_get_num_orders(mod)));
    // An order in which no block started has RMS 0.0 and fails too. The 1e-12 keeps the logarithm
    // finite: silence reads as -240 dB.
    for (size_t o = 0; o < orderRms.size(); o++)
        EXPECT_GT(20 * std::log10(orderRms[o] + 1e-12), -40.0) << "order " << o;
}

// Script order O, row R fires when module order O - 1 reaches row R: something must start
// right there, except at the very end, where the demo stops the music.
TEST_F(MusicModule, StrikesWhereTheScriptFires)
{
    ASSERT_NE(mod, nullptr);
    int lastOrder = 0, lastRow = 0;
    // Entries without an event are passed over, so this ends on the last one that has an event.
    for (const TimelineEvent &e : TimelineScript)
        if (e.event) {
            lastOrder = e.order;
            lastRow = e.row;
        }
    for (const TimelineEvent &e : TimelineScript) {
        // Compares positions, not entries, so several events at the final position are all exempt.
        if (!e.event || (e.order == lastOrder && e.row == lastRow))
            continue;
        int pattern = openmpt_module_get_order_pattern(mod, e.order - 1);
        bool struck = false;
        for (int ch = 0; ch < openmpt_module_get_num_channels(mod); ch++) {
            int note = openmpt_module_get_pattern_row_channel_command(mod, pattern, e.row, ch,
                                                                      OPENMPT_MODULE_COMMAND_NOTE);
            // 1 to 120 are real notes. An empty cell is 0 and a note cut is 254, and neither
            // starts a sound.
            struck = struck || (note >= 1 && note <= 120);
        }
        EXPECT_TRUE(struck) << "script position " << e.order << "/" << e.row;
    }
}

TEST_F(MusicModule, SameBytesEveryBuild)
{
    std::vector<uint8_t> again;
    ASSERT_TRUE(BuildMusicModule(again));
    // Compares with the bytes the suite loaded, so any build-to-build difference, even an
    // inaudible one, fails.
    EXPECT_TRUE(again == bytes);
}

}  // namespace
