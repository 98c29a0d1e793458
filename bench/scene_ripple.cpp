// The ripple on the real data set: mean cost of RippleFrame over a few hundred frames, with
// the shake idle (a plain copy) and with it running, as multiples of the 64000-byte
// ShowFrame copy timed in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/demo.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "resources/archive.h"
#include "scenes/ripple.h"
#include "scenes/shake.h"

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

void Frame(benchmark::State &state, bool shaking)
{
    SetScreenMode(1, 0);
    StartRipple(0);
    ShakeAmplitude = 0;
    uint32_t tick = 0;
    double start = Now();
    for (auto _ : state) {
        if (shaking && ShakeAmplitude < 65536)
            StartShake(tick);
        RippleFrame(++tick);
        benchmark::ClobberMemory();
    }
    double frame = (Now() - start) / (double)state.iterations();
    state.counters["ShowFrames"] = frame / ShowFrameSeconds;
    StopRipple(0);
}

BENCHMARK(ShowFrameCopy);
BENCHMARK_CAPTURE(Frame, idle, false)->Name("RippleFrame")->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Frame, shaking, true)->Name("RippleFrame/shaking")->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    BuildSineTable();
    std::string archive = std::string(ExecutableDirectory() ? ExecutableDirectory() : ".") + "/VANTREL.DAT";
    if (!OpenArchive(archive.c_str()))
        fprintf(stderr, "bench_scene_ripple: %s not found; the picture is blank\n", archive.c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
