// The weave on the real data set: mean cost of WeaveFrame over a few hundred frames, as a
// multiple of the 64000-byte ShowFrame copy timed in the same run, and the time to compute
// the colour-mixing table from the scene's palette.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/demo.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "resources/archive.h"
#include "scenes/weave.h"

namespace {

double ShowFrameSeconds;  // one ShowFrame copy, from the first benchmark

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

void Frame(benchmark::State &state)
{
    SetScreenMode(1, 0);
    StartWeave(0);
    uint32_t tick = 0;
    double start = Now();
    for (auto _ : state) {
        WeaveFrame(++tick);
        benchmark::ClobberMemory();
    }
    double frame = (Now() - start) / (double)state.iterations();
    state.counters["ShowFrames"] = frame / ShowFrameSeconds;
    StopWeave(0);
    ShowLogoPicture(0);
}

void MixTable(benchmark::State &state)
{
    std::vector<uint8_t> table(65536);
    for (auto _ : state) {
        ComputeMixTable(TargetPalette, table.data());
        benchmark::DoNotOptimize(table.data());
    }
}

BENCHMARK(ShowFrameCopy);
BENCHMARK(Frame)->Name("WeaveFrame")->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(MixTable)->Name("ComputeMixTable")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    BuildSineTable();
    std::string archive = std::string(ExecutableDirectory() ? ExecutableDirectory() : ".") + "/VANTREL.DAT";
    if (!OpenArchive(archive.c_str()))
        fprintf(stderr, "bench_scene_weave: %s not found; the pictures are noise\n", archive.c_str());
    // The scene may save its table under the working directory: keep it out of the build.
    char dir[] = "/tmp/vantrel-bench-XXXXXX";
    if (mkdtemp(dir) && chdir(dir) != 0)
        return 1;
    // Start the scene once so that the TargetPalette is the weave's own for the table.
    SetScreenMode(1, 0);
    StartWeave(0);
    StopWeave(0);
    ShowLogoPicture(0);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rmdir(dir);
    return 0;
}
