// The blobs: mean cost of BlobsFrame (clear, 31 sprites, one gravity step, the shake's copy)
// over a few hundred frames, with the shake idle and running, as multiples of the
// 64000-byte ShowFrame copy timed in the same run.
#include <benchmark/benchmark.h>

#include "bench/support/bench_support.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "scenes/blobs.h"

namespace {

void Frame(benchmark::State &state, bool shaking)
{
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    StartBlobs(0);
    TimeShakenFrames(state, BlobsFrame, shaking);
}

BENCHMARK(ShowFrameCopy);
BENCHMARK_CAPTURE(Frame, idle, false)->Name("BlobsFrame")->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Frame, shaking, true)->Name("BlobsFrame/shaking")->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    StartBench(&argc, argv, WallClock);
    BuildSineTable();
    return RunBench();
}
