// The live clock's main loop through a presenter that presents on the beats of a fixed refresh
// rate, with no sound device (the music mixed by the clock): every tick gets its frame call
// whatever the refresh rate, and the music keeps the clock's time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include <libopenmpt/libopenmpt.h>

#include "core/demo.h"
#include "core/live/live_audio.h"
#include "core/timeline.h"
#include "tests/core/live/paced_presenter.h"
#include "tests/support/child_run.h"
#include "tools/mkdata/music/s3m.h"

namespace {

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A directory whose loose module the run plays; empty on failure.
std::string DirectoryWithModule(const S3mSong &song, std::vector<uint8_t> *bytes = nullptr)
{
    std::vector<uint8_t> module;
    std::string dir = MakeTempDirectory();
    if (dir.empty() || !WriteS3m(song, module) || !WriteBytes(dir + "/MUSIC/VANTREL.S3M", module))
        return "";
    if (bytes)
        *bytes = module;
    return dir;
}

// ------------------------------------------------------------------ every tick gets its call

const uint32_t CountedTicks = 3 * 70;
double Refresh;
std::vector<uint32_t> Calls;

bool CountCall(uint32_t tick)
{
    Calls.push_back(tick);
    return tick < CountedTicks;
}

bool ArmCounter(uint32_t)
{
    FrameCallback = CountCall;
    return true;
}

const TimelineEvent CountingScript[] = {
    {1, 1, ArmCounter},
    {99, 1, nullptr},
};

// Reports: the calls' ticks, the presents, and the seconds the run took.
int CountFrameCalls(FILE *report)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetPacedRefresh(Refresh);
    Calls.reserve(CountedTicks + 100);
    StartDemo(CountingScript, 2);
    double start = Now();
    while (RunDemoPass()) {
    }
    double seconds = Now() - start;
    EndDemo();
    fprintf(report, "%llu %.4f", (unsigned long long)PacedPresents(), seconds);
    for (uint32_t t : Calls)
        fprintf(report, " %u", t);
    return 0;
}

TEST(LiveLoop, EveryTickGetsItsCallAtAnyRefreshRate)
{
    std::string dir = DirectoryWithModule(MakeSimpleS3m(2, 6, 125));  // 15 s of music
    ASSERT_FALSE(dir.empty());
    for (double hz : {60.0, 144.0, 30.0}) {
        SCOPED_TRACE(hz);
        Refresh = hz;
        ChildResult r = RunInChild(dir, CountFrameCalls);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        FILE *in = fmemopen((void *)r.output.data(), r.output.size(), "r");
        unsigned long long presents;
        double seconds;
        ASSERT_EQ(fscanf(in, "%llu %lf", &presents, &seconds), 2);
        std::vector<uint32_t> calls;
        for (unsigned t; fscanf(in, "%u", &t) == 1;)
            calls.push_back(t);
        fclose(in);
        // Each tick once and in order, from the first to the one that ended the run.
        ASSERT_EQ(calls.size(), CountedTicks);
        for (size_t i = 0; i < calls.size(); i++)
            ASSERT_EQ(calls[i], i + 1) << "call " << i;
        // The presenter set the pace of the passes, the clock that of the calls.
        double callRate = calls.size() / seconds, presentRate = presents / seconds;
        printf("%5.0f Hz presenter: %.1f frame calls/s, %.1f presents/s over %.2f s\n", hz, callRate,
               presentRate, seconds);
        EXPECT_NEAR(callRate, 70, 70 * 0.05);
        EXPECT_LT(presentRate, hz * 1.05);
    }
    RunCommand("rm -rf '" + dir + "'");
}

// A frame function that stalls the loop for 1.5 s at tick 35; the music mixed so far at each call.
std::vector<uint64_t> MixedAtCall;
bool StallOnce(uint32_t tick)
{
    Calls.push_back(tick);
    MixedAtCall.push_back(MixedFrames());
    if (tick == 35) {
        timespec t = {1, 500000000};
        nanosleep(&t, nullptr);
    }
    return tick < 35 + 105 + 70;
}
bool ArmStall(uint32_t)
{
    FrameCallback = StallOnce;
    return true;
}
const TimelineEvent StallingScript[] = {
    {1, 1, ArmStall},
    {99, 1, nullptr},
};

int RunWithAStall(FILE *report)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetPacedRefresh(60);
    StartDemo(StallingScript, 2);
    while (RunDemoPass()) {
    }
    EndDemo();
    for (size_t i = 0; i < Calls.size(); i++)
        fprintf(report, "%u %llu ", Calls[i], (unsigned long long)MixedAtCall[i]);
    return 0;
}

// After a pass that took 1.5 s the loop skips to the newest tick instead of calling every
// missed one; and the music, mixed by the clock without a device, has kept the clock's time
// throughout, as a sound card would have played on: never behind the tick being called, and
// at the end within a tick of it.
TEST(LiveLoop, AfterAStallTheLoopSkipsAheadAndTheMusicKeepsTime)
{
    std::string dir = DirectoryWithModule(MakeSimpleS3m(2, 6, 125));
    ASSERT_FALSE(dir.empty());
    ChildResult r = RunInChild(dir, RunWithAStall);
    RunCommand("rm -rf '" + dir + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<uint32_t> calls;
    std::vector<double> music;  // seconds mixed
    FILE *in = fmemopen((void *)r.output.data(), r.output.size(), "r");
    unsigned long long mixed;
    for (unsigned t; fscanf(in, "%u %llu", &t, &mixed) == 2;) {
        calls.push_back(t);
        music.push_back(mixed / 44100.0);
    }
    fclose(in);
    ASSERT_GT(calls.size(), 36u);
    for (size_t i = 0; i < calls.size(); i++)
        ASSERT_GE(music[i], calls[i] / 70.0 - 0.002) << "the music fell behind at tick " << calls[i];
    EXPECT_NEAR(music.back(), calls.back() / 70.0, 1.0 / 70 + 0.002);
    for (size_t i = 0; i < 35; i++)
        ASSERT_EQ(calls[i], i + 1);
    // One jump of at least 1.5 s of ticks, once the pass that stalled has called the ticks it
    // had already read; one call per tick on either side of it.
    size_t jumps = 0;
    for (size_t i = 35; i < calls.size(); i++) {
        if (calls[i] == calls[i - 1] + 1)
            continue;
        jumps++;
        EXPECT_LE(calls[i - 1], 35u + 70) << "the jump comes late";
        EXPECT_GE(calls[i], 35u + 100) << "too few ticks skipped";
    }
    EXPECT_EQ(jumps, 1u);
}

// ------------------------------------------------------------------ the music keeps the clock

bool IdleUntilTheMusicEnds(uint32_t) { return true; }
bool ArmIdle(uint32_t)
{
    FrameCallback = IdleUntilTheMusicEnds;
    return true;
}
const TimelineEvent IdleScript[] = {
    {1, 1, ArmIdle},
    {99, 1, nullptr},
};

int PlayToTheEnd(FILE *report)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetPacedRefresh(60);
    StartDemo(IdleScript, 2);
    double start = Now();
    while (RunDemoPass()) {
    }
    double seconds = Now() - start;
    EndDemo();
    fprintf(report, "%.4f %u", seconds, Tick);
    return 0;
}

// Without a sound device the demo lasts as long as its music: a module of 7.7 s ends the run
// within 1% of that, on the wall clock and on the tick clock.
TEST(LiveLoop, WithoutADeviceTheRunLastsAsLongAsTheModule)
{
    std::vector<uint8_t> bytes;
    std::string dir = DirectoryWithModule(MakeSimpleS3m(1, 6, 125), &bytes);
    ASSERT_FALSE(dir.empty());
    openmpt_module *m = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    const double length = openmpt_module_get_duration_seconds(m);
    openmpt_module_destroy(m);

    ChildResult r = RunInChild(dir, PlayToTheEnd);
    RunCommand("rm -rf '" + dir + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    double seconds;
    unsigned tick;
    ASSERT_EQ(sscanf(r.output.c_str(), "%lf %u", &seconds, &tick), 2) << r.output;
    printf("module %.3f s; run %.3f s on the wall clock, %.3f s on the tick clock\n", length, seconds,
           tick / 70.0);
    EXPECT_NEAR(seconds, length, length * 0.01);
    EXPECT_NEAR(tick / 70.0, length, length * 0.01);
}

}  // namespace
