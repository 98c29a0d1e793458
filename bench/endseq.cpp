// The end sequence on the real data set: mean cost of EndSequenceFrame (and of its
// background and blur stages) over a few hundred frames, as a multiple of the 64000-byte
// ShowFrame copy timed in the same run; and the whole demo played offline with no output,
// as a multiple of its real-time length.
#include <benchmark/benchmark.h>

#include "bench/support/bench_support.h"
#include "core/demo.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "endseq/font.h"
#include "endseq/greetings.h"
#include "script/script.h"

namespace {

bool DemoHasRun;  // the whole run opened the archive and loaded the font

// Plays the whole script once, offline, tick by tick: music rendered, every frame composed,
// nothing written. Runs first, while the engine is as fresh as in a real run.
void WholeDemo(benchmark::State &state)
{
    for (auto _ : state) {
        double start = BenchNow();
        RunDemo();
        double seconds = BenchNow() - start;
        state.counters["DemoSeconds"] = Tick / 70.0;
        state.counters["RealTimeMultiple"] = Tick / 70.0 / seconds;
    }
    DemoHasRun = true;
}

void PrepareOnce()
{
    static bool prepared;
    if (prepared)
        return;
    prepared = true;
    if (!DemoHasRun) {
        BuildSineTable();
        OpenBenchArchive("bench_endseq", "the pictures are noise");
        LoadFont(&TextFont, "GFX\\FONT2.FNT");
    }
    PrepareEndSequence(0);
    StartEndSequence(0);
}

// Frames from tick 1400 on: the logo columns are full and the text pages are fading.
void Frame(benchmark::State &state)
{
    PrepareOnce();
    TimeFrames(state, EndSequenceFrame, 1400);
}

void Background(benchmark::State &state)
{
    PrepareOnce();
    uint32_t tick = 1400;
    double start = BenchNow();
    for (auto _ : state) {
        SetBackgroundTime(++tick);
        for (int32_t row = 0; row < TrueColourHeight; row++)
            RenderBackgroundRow(row);
        benchmark::ClobberMemory();
    }
    ReportShowFrames(state, start);
}

void Blur(benchmark::State &state)
{
    PrepareOnce();
    double start = BenchNow();
    for (auto _ : state) {
        BlurTrueColourScreen();
        benchmark::ClobberMemory();
    }
    ReportShowFrames(state, start);
}

BENCHMARK(WholeDemo)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ShowFrameCopy);
BENCHMARK(Frame)->Name("EndSequenceFrame")->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(Background)->Name("RenderBackgroundRows")->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(Blur)->Name("BlurTrueColourScreen")->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    // Process CPU time: the ratios stay fair when other work shares the machine.
    StartBench(&argc, argv, ProcessCpuClock);
    // The data set is found beside the program.
    if (!EnterScratchDirectory())
        return 1;
    int status = RunBench();
    LeaveScratchDirectory();
    return status;
}
