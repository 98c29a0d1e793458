/*
 * Times a whole benchmark loop with one clock reading before it and one after, and divides by the
 * iterations, so each frame figure is a mean. ShowFrameCopy leaves its own mean in
 * ShowFrameSeconds, which ReportShowFrames divides by; that stays zero until the copy has run.
 * StartBench has to pick the clock before RunBench, since both sides of the ratio must come from
 * the same one.
 */
#include "bench/support/bench_support.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ctime>
#include <string>
#include <unistd.h>

#include "core/screen.h"
#include "resources/archive.h"
#include "scenes/shake.h"

BenchClockKind BenchClock = WallClock;
double ShowFrameSeconds;

// A writable array, because mkdtemp replaces the X's in place; from then on it holds the real
// path.
static char ScratchDirectory[] = "/tmp/vantrel-bench-XXXXXX";

double BenchNow()
{
    if (BenchClock == WallClock)
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    timespec now;
    clock_gettime(BenchClock == ThreadCpuClock ? CLOCK_THREAD_CPUTIME_ID : CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

void ShowFrameCopy(benchmark::State &state)
{
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    double start = BenchNow();
    for (auto _ : state) {
        ShowFrame();
        benchmark::ClobberMemory();
    }
    ShowFrameSeconds = (BenchNow() - start) / (double)state.iterations();
}

double ReportShowFrames(benchmark::State &state, double start)
{
    double frame = (BenchNow() - start) / (double)state.iterations();
    // With a copy of 2 us, a frame of 10 us reports 5.
    state.counters["ShowFrames"] = frame / ShowFrameSeconds;
    return frame;
}

double TimeFrames(benchmark::State &state, bool (*frame)(uint32_t tick), uint32_t tick)
{
    double start = BenchNow();
    for (auto _ : state) {
        frame(++tick);
        benchmark::ClobberMemory();
    }
    return ReportShowFrames(state, start);
}

double TimeShakenFrames(benchmark::State &state, bool (*frame)(uint32_t tick), bool shaking)
{
    ShakeAmplitude = 0;
    uint32_t tick = 0;
    double start = BenchNow();
    for (auto _ : state) {
        // 65536 is one pixel; the restart gets the tick before the one drawn next.
        if (shaking && ShakeAmplitude < 65536)
            StartShake(tick);
        frame(++tick);
        benchmark::ClobberMemory();
    }
    return ReportShowFrames(state, start);
}

void OpenBenchArchive(const char *program, const char *without)
{
    std::string archive = std::string(ExecutableDirectory() ? ExecutableDirectory() : ".") + "/VANTREL.DAT";
    if (!OpenArchive(archive.c_str()))
        fprintf(stderr, "%s: %s not found; %s\n", program, archive.c_str(), without);
}

bool EnterScratchDirectory()
{
    // The order matters: the directory must exist before it is entered, and a failure skips the
    // rest.
    return mkdtemp(ScratchDirectory) && chdir(ScratchDirectory) == 0 &&
           setenv("XDG_CACHE_HOME", ScratchDirectory, 1) == 0;
}

void LeaveScratchDirectory()
{
    // A mixing table the weave computed is kept in the cache folder set inside it.
    std::error_code ignored;
    std::filesystem::remove_all(ScratchDirectory, ignored);
}

void StartBench(int *argc, char **argv, BenchClockKind clock)
{
    benchmark::Initialize(argc, argv);
    BenchClock = clock;
}

int RunBench()
{
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

std::vector<uint32_t> NoiseFrame(uint32_t seed)
{
    std::vector<uint32_t> frame(640 * 480);
    for (uint32_t &p : frame) {
        seed = seed * 1103515245u + 12345u;
        // The generator's lowest bits repeat after a few steps, so they are shifted out.
        p = seed >> 8;
    }
    return frame;
}
