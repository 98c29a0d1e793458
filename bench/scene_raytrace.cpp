// The ray tracer: mean cost of RaytraceFrame over a few hundred frames one tick apart, early
// (five objects, one light) and after the three steps (eight objects, two lights), as a
// multiple of the 64000-byte ShowFrame copy timed in the same run, and as a fraction of the
// same frame with every one of its 16000 samples traced and none interpolated.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/support/bench_support.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "scenes/raytrace.h"

namespace {

double FullTraceSeconds[2];

void SetSteps(int steps)
{
    TraceObjectCount = 5;
    TraceLightCount = 1;
    TraceObjects[1].size = 1.2f;
    for (int i = 0; i < steps; i++)
        RaytraceStep(0);
}

const uint32_t StartTick = 1000;

// The frame as RaytraceFrame does it, with the five passes replaced by tracing every sample
// of the phase.
void FullTrace(benchmark::State &state, int steps)
{
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    SetSteps(steps);
    StartRaytrace(StartTick);
    uint32_t tick = StartTick, phase = 0;
    double start = BenchNow();
    for (auto _ : state) {
        ComputeSphereConstants();
        const int py = phase & 1, px = (phase >> 1) & 1;
        phase++;
        for (int row = py; row < 200; row += 2)
            for (int col = px; col < 320; col += 2) {
                const int n = row * 320 + col;
                TraceSample(&RayDirections[n], &WorkScreen[n], &SampleRecords[n]);
            }
        memset(WorkScreen + 62400, 0, 1600);
        BoxFilterToDisplayPage(WorkScreen);
        memset(DisplayPage + 62400, 0, 1600);
        AnimateTraceScene(++tick);
        benchmark::ClobberMemory();
    }
    FullTraceSeconds[steps ? 1 : 0] = ReportShowFrames(state, start);
    StopRaytrace(0);
}

void Frame(benchmark::State &state, int steps)
{
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    SetSteps(steps);
    StartRaytrace(StartTick);
    double frame = TimeFrames(state, RaytraceFrame, StartTick);
    state.counters["OfFullTrace"] = frame / FullTraceSeconds[steps ? 1 : 0];
    StopRaytrace(0);
}

BENCHMARK(ShowFrameCopy);
BENCHMARK_CAPTURE(FullTrace, early, 0)->Name("FullTrace/5objects")->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Frame, early, 0)->Name("RaytraceFrame/5objects")->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FullTrace, stepped, 3)->Name("FullTrace/8objects")->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Frame, stepped, 3)->Name("RaytraceFrame/8objects")->Iterations(400)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    // Thread CPU time: the ratios stay meaningful on a machine busy with other work.
    StartBench(&argc, argv, ThreadCpuClock);
    BuildSineTable();
    return RunBench();
}
