// The beams: mean cost of BeamsFrame (clear, 15 strips, one simulation step, ShowFrame) over
// a few hundred frames one tick apart, as a multiple of the 64000-byte ShowFrame copy timed
// in the same run.
#include <benchmark/benchmark.h>

#include "bench/support/bench_support.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "scenes/beams.h"

namespace {

void Frame(benchmark::State &state)
{
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    StartBeams(0);
    TimeFrames(state, BeamsFrame, 0);
}

BENCHMARK(ShowFrameCopy);
BENCHMARK(Frame)->Name("BeamsFrame")->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    StartBench(&argc, argv, WallClock);
    BuildSineTable();
    return RunBench();
}
