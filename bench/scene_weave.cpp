// The weave on the real data set: mean cost of WeaveFrame over a few hundred frames, as a
// multiple of the 64000-byte ShowFrame copy timed in the same run, and the time to compute
// the colour-mixing table from the scene's palette.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/bench_support.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "scenes/weave.h"

namespace {

void Frame(benchmark::State &state)
{
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    StartWeave(0);
    TimeFrames(state, WeaveFrame, 0);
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
    StartBench(&argc, argv, WallClock);
    BuildSineTable();
    OpenBenchArchive("bench_scene_weave", "the pictures are noise");
    if (!EnterScratchDirectory())
        return 1;
    // Start the scene once so that the TargetPalette is the weave's own for the table.
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    StartWeave(0);
    StopWeave(0);
    ShowLogoPicture(0);
    int status = RunBench();
    LeaveScratchDirectory();
    return status;
}
