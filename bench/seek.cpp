// Seeking: from the call to the first picture (the frame composed), for 100 targets spread at
// random over the whole demo, forward and back, with the keyframes of VANTREL.KEY beside the
// program; the median and the worst, and the memory the keyframes hold; with SEEK_TRACE set,
// each target's tick and time on stderr (to see which scenes are slow to reach). Also one
// snapshot of the whole state taken and given back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/support/bench_support.h"
#include "core/demo.h"
#include "core/keyframes.h"
#include "core/screen.h"
#include "core/state.h"
#include "script/script.h"

namespace {

bool Started;

void StartOnce()
{
    if (Started)
        return;
    Started = true;
    StartDemo(TimelineScript, TimelineScriptRows, PrepareTimelineScript);
    SetSceneNames(TimelineSceneName);
}

// The targets: the same 100 every run.
std::vector<uint32_t> Targets()
{
    std::vector<uint32_t> targets;
    uint32_t end = DemoEndTick() ? DemoEndTick() : 26000, seed = 12345;
    for (int i = 0; i < 100; i++) {
        seed = seed * 1103515245u + 12345u;
        targets.push_back((seed >> 8) % end);
    }
    return targets;
}

void SeekAnywhere(benchmark::State &state)
{
    StartOnce();
    std::vector<uint32_t> targets = Targets();
    std::vector<double> times;
    size_t next = 0;
    for (auto _ : state) {
        double start = BenchNow();
        SeekDemo(targets[next % targets.size()]);
        ComposeOutputFrame();
        times.push_back(BenchNow() - start);
        if (getenv("SEEK_TRACE"))
            fprintf(stderr, "%u %.1f\n", targets[next % targets.size()], times.back() * 1000);
        next++;
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1000;
    state.counters["worst_ms"] = times.back() * 1000;
    state.counters["keyframes"] = KeyframeCount();
    state.counters["keyframe_MB"] = KeyframeMemory() / 1e6;
}

// One snapshot of the state as it stands after the seeks (a keyframe's capture, before its
// pages are shared), and one given back.
void CaptureAndRestore(benchmark::State &state)
{
    StartOnce();
    std::vector<uint8_t> snapshot;
    for (auto _ : state) {
        CaptureState(&snapshot);
        RestoreState(snapshot.data(), snapshot.size());
    }
    state.counters["snapshot_KB"] = snapshot.size() / 1e3;
}

}  // namespace

BENCHMARK(SeekAnywhere)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(CaptureAndRestore)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    StartBench(&argc, argv, WallClock);
    return RunBench();
}
