// The end sequence on the real data set: mean cost of EndSequenceFrame (and of its
// background and blur stages) over a few hundred frames, as a multiple of the 64000-byte
// ShowFrame copy timed in the same run; and the whole demo played offline with no output,
// as a multiple of its real-time length.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>

#include "core/demo.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "endseq/font.h"
#include "endseq/greetings.h"
#include "resources/archive.h"

namespace {

double ShowFrameSeconds;  // one ShowFrame copy
bool DemoHasRun;          // the whole run opened the archive and loaded the font

// Process CPU time: the ratios stay fair when other work shares the machine.
double CpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Plays the whole script once, offline, tick by tick: music rendered, every frame composed,
// nothing written. Runs first, while the engine is as fresh as in a real run.
void WholeDemo(benchmark::State &state)
{
    for (auto _ : state) {
        double start = CpuSeconds();
        RunDemo();
        double seconds = CpuSeconds() - start;
        state.counters["DemoSeconds"] = Tick / 70.0;
        state.counters["RealTimeMultiple"] = Tick / 70.0 / seconds;
    }
    DemoHasRun = true;
}

void ShowFrameCopy(benchmark::State &state)
{
    SetScreenMode(1, 0);
    double start = CpuSeconds();
    for (auto _ : state) {
        ShowFrame();
        benchmark::ClobberMemory();
    }
    ShowFrameSeconds = (CpuSeconds() - start) / (double)state.iterations();
}

void PrepareOnce()
{
    static bool prepared;
    if (prepared)
        return;
    prepared = true;
    if (!DemoHasRun) {
        BuildSineTable();
        std::string archive = std::string(ExecutableDirectory() ? ExecutableDirectory() : ".") + "/VANTREL.DAT";
        if (!OpenArchive(archive.c_str()))
            fprintf(stderr, "bench_endseq: %s not found; the pictures are noise\n", archive.c_str());
        LoadFont(&TextFont, "GFX\\FONT2.FNT");
    }
    PrepareEndSequence(0);
    StartEndSequence(0);
}

// Frames from tick 1400 on: the logo columns are full and the text pages are fading.
void Frame(benchmark::State &state)
{
    PrepareOnce();
    uint32_t tick = 1400;
    double start = CpuSeconds();
    for (auto _ : state) {
        EndSequenceFrame(++tick);
        benchmark::ClobberMemory();
    }
    double frame = (CpuSeconds() - start) / (double)state.iterations();
    state.counters["ShowFrames"] = frame / ShowFrameSeconds;
}

void Background(benchmark::State &state)
{
    PrepareOnce();
    uint32_t tick = 1400;
    double start = CpuSeconds();
    for (auto _ : state) {
        SetBackgroundTime(++tick);
        for (int32_t row = 0; row < TrueColourHeight; row++)
            RenderBackgroundRow(row);
        benchmark::ClobberMemory();
    }
    double frame = (CpuSeconds() - start) / (double)state.iterations();
    state.counters["ShowFrames"] = frame / ShowFrameSeconds;
}

void Blur(benchmark::State &state)
{
    PrepareOnce();
    double start = CpuSeconds();
    for (auto _ : state) {
        BlurTrueColourScreen();
        benchmark::ClobberMemory();
    }
    double frame = (CpuSeconds() - start) / (double)state.iterations();
    state.counters["ShowFrames"] = frame / ShowFrameSeconds;
}

BENCHMARK(WholeDemo)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ShowFrameCopy);
BENCHMARK(Frame)->Name("EndSequenceFrame")->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(Background)->Name("RenderBackgroundRows")->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(Blur)->Name("BlurTrueColourScreen")->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The weave may save its table under the working directory: keep it out of the build.
    // The data set is found beside the program.
    char dir[] = "/tmp/vantrel-bench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0)
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (access("GFX/weave.mix", F_OK) == 0) {
        unlink("GFX/weave.mix");
        rmdir("GFX");
    }
    rmdir(dir);
    return 0;
}
