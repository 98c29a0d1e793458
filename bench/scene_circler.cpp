// The circler on the real data set: mean cost of CirclerFrame in each of its four stages over
// a few hundred frames, as multiples of the 64000-byte ShowFrame copy timed in the same run
// (the scene itself draws straight into the page, so its own ShowFrame copies nothing).
#include <benchmark/benchmark.h>

#include "bench/support/bench_support.h"
#include "core/numeric.h"
#include "scenes/circler.h"

namespace {

void Frame(benchmark::State &state, uint32_t stage)
{
    StartCircler(0);
    CirclerStage = stage;
    TimeFrames(state, CirclerFrame, 2520);  // order 36 of the music, where the scene runs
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
    StartBench(&argc, argv, WallClock);
    BuildSineTable();
    OpenBenchArchive("bench_scene_circler", "the picture is blank");
    return RunBench();
}
