// The ripple on the real data set: mean cost of RippleFrame over a few hundred frames, with
// the shake idle (a plain copy) and with it running, as multiples of the 64000-byte
// ShowFrame copy timed in the same run.
#include <benchmark/benchmark.h>

#include "bench/support/bench_support.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "scenes/ripple.h"

namespace {

void Frame(benchmark::State &state, bool shaking)
{
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    StartRipple(0);
    TimeShakenFrames(state, RippleFrame, shaking);
    StopRipple(0);
}

BENCHMARK(ShowFrameCopy);
BENCHMARK_CAPTURE(Frame, idle, false)->Name("RippleFrame")->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Frame, shaking, true)->Name("RippleFrame/shaking")->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    StartBench(&argc, argv, WallClock);
    BuildSineTable();
    OpenBenchArchive("bench_scene_ripple", "the picture is blank");
    return RunBench();
}
