// The live clock's main loop through a presenter that presents on the beats of a fixed refresh
// rate, with no sound device (the music mixed by the clock): every tick gets its frame call
// whatever the refresh rate, and the music keeps the clock's time.
#include <gtest/gtest.h>

#include <SDL.h>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <unistd.h>
#include <vector>

#include <libopenmpt/libopenmpt.h>

#include "core/demo.h"
#include "platform/sdl/audio.h"
#include "core/signals.h"
#include "core/timeline.h"
#include "tests/core/live/paced_presenter.h"
#include "tests/support/child_run.h"
#include "tools/mkdata/music/s3m.h"

namespace {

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

// ------------------------------------------------------------------ faults while playing

const char *AudioDriver;
enum Fault { StopAndContinue, DeviceRemoved };
Fault Injected;
const uint32_t FaultTick = 70;

// Stops the whole process for 1.5 s (a helper process continues it), or sends SDL's event for
// the audio device going away.
void InjectFault()
{
    if (Injected == StopAndContinue) {
        pid_t self = getpid();
        if (fork() == 0) {
            timespec t = {1, 500000000};
            nanosleep(&t, nullptr);
            kill(self, SIGCONT);
            _exit(0);
        }
        raise(SIGSTOP);
        return;
    }
    SDL_Event e = {};
    e.type = SDL_AUDIODEVICEREMOVED;
    for (SDL_AudioDeviceID id = 1; id < 16; id++)  // the one device open is ours
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING)
            e.adevice.which = id;
    SDL_PushEvent(&e);
}

bool FaultyFrame(uint32_t tick)
{
    Calls.push_back(tick);
    MixedAtCall.push_back(MixedFrames());
    if (tick == FaultTick)
        InjectFault();
    return true;
}
bool ArmFaulty(uint32_t)
{
    FrameCallback = FaultyFrame;
    return true;
}
const TimelineEvent FaultyScript[] = {
    {1, 1, ArmFaulty},
    {99, 1, nullptr},
};

// Plays the module to its end with the fault at FaultTick. Reports the wall seconds, then the
// calls' ticks and music mixed, then what the player wrote on stderr.
int PlayThroughAFault(FILE *report)
{
    setenv("SDL_AUDIODRIVER", AudioDriver, 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    if (!freopen("err.txt", "w", stderr))
        return 2;
    WatchSignals();
    SetPacedRefresh(60);
    StartDemo(FaultyScript, 2);
    double start = Now();
    while (RunDemoPass()) {
    }
    double seconds = Now() - start;
    EndDemo();
    fflush(stderr);
    fprintf(report, "%.4f %zu", seconds, Calls.size());
    for (size_t i = 0; i < Calls.size(); i++)
        fprintf(report, " %u %llu", Calls[i], (unsigned long long)MixedAtCall[i]);
    FILE *err = fopen("err.txt", "r");
    for (int c; err && (c = fgetc(err)) != EOF;)
        fputc(c, report);
    if (err)
        fclose(err);
    return 0;
}

// Stopped and continued, the demo goes on where its music stands: no burst of catch-up (a
// loaded machine may drop a tick or two, never the time it was stopped), and the tick clock
// leaves the stop out, so the run ends with the module. The audio device going away mid-run
// (SDL's event for it): one line, then the music plays on unheard, by the clock, from where
// it stood, and the run still ends with the module. SDL's disk driver plays some percent off
// real time on a loaded machine, so the run's length is checked against the module's only
// where the clock mixes the music.
TEST(LiveLoop, FaultsWhilePlaying)
{
    std::vector<uint8_t> bytes;
    std::string dir = DirectoryWithModule(MakeSimpleS3m(1, 6, 125), &bytes);  // 7.7 s
    ASSERT_FALSE(dir.empty());
    struct Case {
        const char *what, *driver;
        Fault fault;
    } cases[] = {
        {"stopped, no device", "dummy", StopAndContinue},
        {"stopped, a device's thread", "disk", StopAndContinue},
        {"device removed", "disk", DeviceRemoved},
    };
    const double length = 64 * 0.12;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AudioDriver = c.driver;
        Injected = c.fault;
        ChildResult r = RunInChild(dir, PlayThroughAFault);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        FILE *in = fmemopen((void *)r.output.data(), r.output.size(), "r");
        double seconds;
        size_t count;
        ASSERT_EQ(fscanf(in, "%lf %zu", &seconds, &count), 2);
        std::vector<uint32_t> calls(count);
        std::vector<unsigned long long> mixed(count);
        for (size_t i = 0; i < count; i++)
            ASSERT_EQ(fscanf(in, "%u %llu", &calls[i], &mixed[i]), 2);
        std::string err;
        for (int ch; (ch = fgetc(in)) != EOF;)
            err += char(ch);
        fclose(in);
        ASSERT_GT(count, FaultTick);
        for (size_t i = 1; i < count; i++) {
            ASSERT_GT(calls[i], calls[i - 1]);
            ASSERT_LE(calls[i], calls[i - 1] + 3) << "ticks skipped";
            ASSERT_GE(mixed[i], mixed[i - 1]);
        }
        const double end = calls.back() / 70.0, stop = c.fault == StopAndContinue ? 1.5 : 0;
        printf("%-28s run %.2f s on the wall clock, %.2f s on the tick clock; module %.2f s\n", c.what,
               seconds, end, length);
        EXPECT_NEAR(end, seconds - stop, 0.1);
        if (c.driver == std::string("dummy")) {
            EXPECT_NEAR(end, length, 0.05);
        }
        const char *line = "vantrel: the audio device went away; playing on without sound\n";
        size_t at = err.find(line);
        if (c.fault == DeviceRemoved) {
            EXPECT_NE(at, std::string::npos) << err;
            EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "said twice";
            // From where it stood: the first call after the fault finds the music less than a
            // tenth of a second on; after that it follows the clock.
            EXPECT_LT(mixed[FaultTick] - mixed[FaultTick - 1], 0.1 * 44100);
            double music = (mixed.back() - mixed[FaultTick]) / 44100.0;
            double clock = (calls.back() - calls[FaultTick]) / 70.0;
            EXPECT_NEAR(music, clock, 0.05);
        } else {
            EXPECT_EQ(at, std::string::npos) << err;
        }
    }
    RunCommand("rm -rf '" + dir + "'");
}

}  // namespace
