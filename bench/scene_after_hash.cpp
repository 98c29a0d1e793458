// The engine's SSE code right after demo_render hashes a frame: the ray tracer's frame (the
// most SSE-heavy scene) timed alone and right after the CRC of a 640x480 frame, by each CRC
// method this processor runs, in the same run.
//
// Goal: "OfAlone" within a few percent of 1. A wide CRC that leaves the vector registers' upper
// state dirty makes every legacy-SSE instruction after it slower, and this frame two to three
// times slower with it.
//
// Frames alone and frames after a hash alternate four at a time (the tracer's passes repeat
// every four frames), so both see the same passes and nearly the same scene, and a machine
// busy with other work slows both alike. The frames alone start from a clean upper state, so
// that nothing run before them can slow them. Times are the thread's CPU time.
#include <benchmark/benchmark.h>

#include <vector>

#include "apps/render/crc32.h"
#include "bench/support/bench_support.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "scenes/raytrace.h"

namespace {

const std::vector<uint32_t> &Frame()
{
    static std::vector<uint32_t> frame = NoiseFrame(3);
    return frame;
}

void CleanUpperState()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("avx"))
        __asm__ volatile("vzeroupper");
#endif
}

// Seconds of one RaytraceFrame.
double TimedFrame(uint32_t tick)
{
    double start = BenchNow();
    RaytraceFrame(tick);
    benchmark::ClobberMemory();
    return BenchNow() - start;
}

// Reported time: the mean frame right after a hash; "AloneUs": the mean frame alone.
void AfterHash(benchmark::State &state)
{
    const CrcMethod method = (CrcMethod)state.range(0);
    if (method > BestCrcMethod()) {
        state.SkipWithError("not on this processor");
        return;
    }
    const std::vector<uint32_t> &frame = Frame();
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    StartRaytrace(0);
    uint32_t tick = 0;
    double alone = 0, after = 0;
    for (auto _ : state) {
        CleanUpperState();
        double aloneNow = 0, afterNow = 0;
        for (int i = 0; i < 4; i++)
            aloneNow += TimedFrame(++tick);
        for (int i = 0; i < 4; i++) {
            benchmark::DoNotOptimize(Crc32With(method, 0, frame.data(), frame.size() * sizeof(uint32_t)));
            afterNow += TimedFrame(++tick);
        }
        state.SetIterationTime(afterNow / 4);
        alone += aloneNow;
        after += afterNow;
    }
    StopRaytrace(0);
    const double frames = 4.0 * (double)state.iterations();
    state.counters["AloneUs"] = benchmark::Counter(alone / frames * 1e6);
    state.counters["OfAlone"] = after / alone;
}

BENCHMARK(AfterHash)
    ->Name("RaytraceFrame/after hash/method")
    ->DenseRange(CrcTables, CrcFold512)
    ->Iterations(150)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    StartBench(&argc, argv, ThreadCpuClock);
    BuildSineTable();
    return RunBench();
}
