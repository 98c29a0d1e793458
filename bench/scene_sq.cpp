// The sq column on the real data set: mean cost of SqFrame (background copy, 200 slices,
// three spring passes, ShowFrame) over a few hundred frames one tick apart, as a multiple
// of the 64000-byte ShowFrame copy timed in the same run.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <string>

#include "core/demo.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "resources/archive.h"
#include "scenes/sq.h"

namespace {

double ShowFrameSeconds;

// Thread CPU time: the ratios stay meaningful on a machine busy with other work.
double Now()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

void ShowFrameCopy(benchmark::State &state)
{
    SetScreenMode(1, 0);
    double start = Now();
    for (auto _ : state) {
        ShowFrame();
        benchmark::ClobberMemory();
    }
    ShowFrameSeconds = (Now() - start) / (double)state.iterations();
}

void Frame(benchmark::State &state)
{
    SetScreenMode(1, 0);
    uint32_t tick = 1680;  // order 24 of the music, where the scene starts
    StartSq(tick);
    double start = Now();
    for (auto _ : state) {
        SqFrame(++tick);
        benchmark::ClobberMemory();
    }
    double frame = (Now() - start) / (double)state.iterations();
    state.counters["ShowFrames"] = frame / ShowFrameSeconds;
    StopSq(0);
}

BENCHMARK(ShowFrameCopy);
BENCHMARK(Frame)->Name("SqFrame")->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    BuildSineTable();
    std::string archive = std::string(ExecutableDirectory() ? ExecutableDirectory() : ".") + "/VANTREL.DAT";
    if (!OpenArchive(archive.c_str()))
        fprintf(stderr, "bench_scene_sq: %s not found; the pictures are noise\n", archive.c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
