// The circler on the real data set: mean cost of CirclerFrame in each of its four stages over
// a few hundred frames, as multiples of the 64000-byte ShowFrame copy timed in the same run
// (the scene itself draws straight into the page, so its own ShowFrame copies nothing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/demo.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "resources/archive.h"
#include "scenes/circler.h"

namespace {

double ShowFrameSeconds;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

void Frame(benchmark::State &state, uint32_t stage)
{
    StartCircler(0);
    CirclerStage = stage;
    uint32_t tick = 2520;  // order 36 of the music, where the scene runs
    double start = Now();
    for (auto _ : state) {
        CirclerFrame(++tick);
        benchmark::ClobberMemory();
    }
    double frame = (Now() - start) / (double)state.iterations();
    state.counters["ShowFrames"] = frame / ShowFrameSeconds;
    StopCircler(0);
}

BENCHMARK(ShowFrameCopy);
BENCHMARK_CAPTURE(Frame, rings, 0u)->Name("CirclerFrame/stage0")->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Frame, tunnel1, 1u)->Name("CirclerFrame/stage1")->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Frame, tunnel2, 2u)->Name("CirclerFrame/stage2")->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Frame, tunnel3, 3u)->Name("CirclerFrame/stage3")->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    BuildSineTable();
    std::string archive = std::string(ExecutableDirectory() ? ExecutableDirectory() : ".") + "/VANTREL.DAT";
    if (!OpenArchive(archive.c_str()))
        fprintf(stderr, "bench_scene_circler: %s not found; the picture is blank\n", archive.c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
