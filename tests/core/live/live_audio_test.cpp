// The live position is that of what is heard: chunks mixed minus what the device holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <SDL.h>

#include "platform/sdl/audio.h"
#include "core/music.h"
#include "core/module_file.h"
#include "core/music_output.h"
#include "tests/support/child_run.h"
#include "tools/mkdata/music/s3m.h"

TEST(LiveAudio, ReportsTheChunkLeavingTheDevice)
{
    ResetPositionLog();
    int32_t order, row;
    // Rows 0..9 of order 2, one 64-frame chunk each.
    for (int r = 0; r < 10; r++)
        LogMixedChunk(2, r, LiveChunkFrames);
    PublishAudiblePosition(1000);  // more than was mixed: nothing heard yet
    ReadAudiblePosition(&order, &row);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(row, 0);
    PublishAudiblePosition(512);  // 640 mixed, 512 held: frame 128 is heard, chunk 2
    ReadAudiblePosition(&order, &row);
    EXPECT_EQ(order, 2);
    EXPECT_EQ(row, 2);
    PublishAudiblePosition(500);  // frame 140 lies inside chunk 2 as well
    ReadAudiblePosition(&order, &row);
    EXPECT_EQ(row, 2);
    PublishAudiblePosition(0);
    ReadAudiblePosition(&order, &row);
    EXPECT_EQ(row, 9);
}

// A whole device on SDL's disk driver, which pulls audio at the real-time rate (into
// /dev/null here). SDL's dummy driver would not do: the player takes it for no device.
static int PlayOnDiskDevice(FILE *report)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    StartAudio();
    if (!ReadModuleFile("MUSIC\\VANTREL.S3M") || !PlayModule())
        return 1;
    for (int i = 0; i < 12; i++) {
        SDL_Delay(100);
        int order = MusicOrder(), row = MusicRow();  // before the mix count: never ahead of it
        uint64_t mixed = MixedFrames();
        fprintf(report, "%llu %d %d\n", (unsigned long long)mixed, order, row);
    }
    StopMusic();
    ShutdownAudio();
    return 0;
}

TEST(LiveAudio, PositionLagsTheMixByOneDeviceBuffer)
{
    S3mSong song = MakeSimpleS3m(2, 6, 125);  // a row is 6 x 882 = 5292 frames
    std::vector<uint8_t> module;
    ASSERT_TRUE(WriteS3m(song, module));
    std::string dir = MakeTempDirectory();
    ASSERT_TRUE(WriteBytes(dir + "/MUSIC/VANTREL.S3M", module));
    ChildResult r = RunInChild(dir, PlayOnDiskDevice);
    RunCommand("rm -rf '" + dir + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;

    // A sample is read between two callbacks: the position reported is that of some frame
    // between one and two device buffers (512 frames each, at most a few callbacks of
    // slack for the sampling) behind the mix.
    unsigned long long mixed;
    int order, row, samples = 0;
    FILE *in = fmemopen((void *)r.output.data(), r.output.size(), "r");
    while (fscanf(in, "%llu %d %d", &mixed, &order, &row) == 3) {
        samples++;
        ASSERT_EQ(order, 1);
        if (mixed < 4 * 512 + 5292)
            continue;
        long newest = (long)((mixed - 512) / 5292);
        long oldest = (long)((mixed - 4 * 512) / 5292);
        EXPECT_GE(row - 1, oldest) << "at " << mixed;
        EXPECT_LE(row - 1, newest) << "at " << mixed;
    }
    fclose(in);
    EXPECT_EQ(samples, 12);
}
