// The feedback on the real data set: mean cost of FeedbackFrame over a few hundred frames,
// as a multiple of the 64000-byte ShowFrame copy timed in the same run.
#include <benchmark/benchmark.h>

#include "bench/support/bench_support.h"
#include "core/demo.h"
#include "core/numeric.h"
#include "scenes/feedback.h"

namespace {

void Frame(benchmark::State &state)
{
    StartFeedback(0);  // draws straight into the DisplayPage
    TimeFrames(state, FeedbackFrame, 0);
    StopFeedback(0);
}

BENCHMARK(ShowFrameCopy);
BENCHMARK(Frame)->Name("FeedbackFrame")->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    StartBench(&argc, argv, WallClock);
    BuildSineTable();
    OpenBenchArchive("bench_scene_feedback", "the picture is noise");
    return RunBench();
}
