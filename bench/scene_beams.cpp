// The beams: mean cost of BeamsFrame (clear, 15 strips, one simulation step, ShowFrame) over
// a few hundred frames one tick apart, as a multiple of the 64000-byte ShowFrame copy timed
// in the same run.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/numeric.h"
#include "core/screen.h"
#include "scenes/beams.h"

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

void Frame(benchmark::State &state)
{
    SetScreenMode(1, 0);
    StartBeams(0);
    uint32_t tick = 0;
    double start = Now();
    for (auto _ : state) {
        BeamsFrame(++tick);
        benchmark::ClobberMemory();
    }
    double frame = (Now() - start) / (double)state.iterations();
    state.counters["ShowFrames"] = frame / ShowFrameSeconds;
}

BENCHMARK(ShowFrameCopy);
BENCHMARK(Frame)->Name("BeamsFrame")->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    BuildSineTable();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
