// The feedback on the real data set: mean cost of FeedbackFrame over a few hundred frames,
// as a multiple of the 64000-byte ShowFrame copy timed in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/demo.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "resources/archive.h"
#include "scenes/feedback.h"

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
    Tick = 0;
    StartFeedback(0);  // draws straight into the DisplayPage
    uint32_t tick = 0;
    double start = Now();
    for (auto _ : state) {
        FeedbackFrame(++tick);
        benchmark::ClobberMemory();
    }
    double frame = (Now() - start) / (double)state.iterations();
    state.counters["ShowFrames"] = frame / ShowFrameSeconds;
    StopFeedback(0);
}

BENCHMARK(ShowFrameCopy);
BENCHMARK(Frame)->Name("FeedbackFrame")->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    BuildSineTable();
    std::string archive = std::string(ExecutableDirectory() ? ExecutableDirectory() : ".") + "/VANTREL.DAT";
    if (!OpenArchive(archive.c_str()))
        fprintf(stderr, "bench_scene_feedback: %s not found; the picture is noise\n", archive.c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
