// The ray tracer: mean cost of RaytraceFrame over a few hundred frames one tick apart, early
// (five objects, one light) and after the three steps (eight objects, two lights), as a
// multiple of the 64000-byte ShowFrame copy timed in the same run, and as a fraction of the
// same frame with every one of its 16000 samples traced and none interpolated.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstring>

#include "core/numeric.h"
#include "core/screen.h"
#include "scenes/raytrace.h"

namespace {

double ShowFrameSeconds;
double FullTraceSeconds[2];

// Thread CPU time: the ratios stay meaningful on a machine busy with other work.
double Now()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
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
    SetScreenMode(1, 0);
    SetSteps(steps);
    StartRaytrace(StartTick);
    uint32_t tick = StartTick, phase = 0;
    double start = Now();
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
    FullTraceSeconds[steps ? 1 : 0] = (Now() - start) / (double)state.iterations();
    state.counters["ShowFrames"] = FullTraceSeconds[steps ? 1 : 0] / ShowFrameSeconds;
    StopRaytrace(0);
}

void Frame(benchmark::State &state, int steps)
{
    SetScreenMode(1, 0);
    SetSteps(steps);
    StartRaytrace(StartTick);
    uint32_t tick = StartTick;
    double start = Now();
    for (auto _ : state) {
        RaytraceFrame(++tick);
        benchmark::ClobberMemory();
    }
    double frame = (Now() - start) / (double)state.iterations();
    state.counters["ShowFrames"] = frame / ShowFrameSeconds;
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
    benchmark::Initialize(&argc, argv);
    BuildSineTable();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
