// The sq column on the real data set: mean cost of SqFrame (background copy, 200 slices,
// three spring passes, ShowFrame) over a few hundred frames one tick apart, as a multiple
// of the 64000-byte ShowFrame copy timed in the same run.
#include <benchmark/benchmark.h>

#include "bench/support/bench_support.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "scenes/sq.h"

namespace {

void Frame(benchmark::State &state)
{
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    const uint32_t tick = 1680;  // order 24 of the music, where the scene starts
    StartSq(tick);
    TimeFrames(state, SqFrame, tick);
    StopSq(0);
}

BENCHMARK(ShowFrameCopy);
BENCHMARK(Frame)->Name("SqFrame")->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    // Thread CPU time: the ratios stay meaningful on a machine busy with other work.
    StartBench(&argc, argv, ThreadCpuClock);
    BuildSineTable();
    OpenBenchArchive("bench_scene_sq", "the pictures are noise");
    return RunBench();
}
