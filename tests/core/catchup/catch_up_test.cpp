// The main loop on a model of a machine too slow for the demo: a frame call costs 5, 15 or
// 30 ms of the model's time and a present 3 ms, with no sound device (the music mixed by the
// clock). Presents keep a steady rate near one per frame call and compose, no gap is longer
// than about two passes, the script's rows fire in order and on time, and the run ends when
// the music says so. Where the calls fit in a tick, every tick still gets its call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "core/demo.h"
#include "core/timeline.h"
#include "tests/core/catchup/model.h"
#include "tests/support/child_run.h"
#include "tools/mkdata/music/s3m.h"

namespace {

const uint64_t PresentCost = 3000;  // microseconds
uint64_t FrameCost;
std::vector<uint32_t> Calls;
std::vector<std::pair<int, uint64_t>> Fired;  // script row, model time

bool CostlyFrame(uint32_t tick)
{
    Calls.push_back(tick);
    ModelNow += FrameCost;
    return true;
}

bool Arm(uint32_t)
{
    FrameCallback = CostlyFrame;
    return true;
}

int MarkIndex;
bool Mark(uint32_t)
{
    Fired.push_back({++MarkIndex, ModelNow});
    return true;
}

bool End(uint32_t)
{
    Fired.push_back({++MarkIndex, ModelNow});
    FrameCallback = nullptr;  // the music stops and the run ends in this pass
    return true;
}

// Two orders of 64 rows of 0.12 s. A row fires once the music has passed it.
const TimelineEvent Script[] = {
    {1, 1, Arm},   {1, 16, Mark}, {1, 32, Mark}, {1, 48, Mark}, {2, 1, Mark},
    {2, 16, Mark}, {2, 32, Mark}, {2, 48, Mark}, {2, 60, End},  {99, 1, nullptr},
};
const int Rows = sizeof Script / sizeof Script[0];

double SecondsPast(const TimelineEvent &e)
{
    return ((e.order - 1) * 64 + e.row) * 0.12;
}

// Reports: presents, then each present's time, then the calls' ticks, then each fired row
// and its time.
int RunModel(FILE *report)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ModelPresentCost = PresentCost;
    StartDemo(Script, Rows);
    while (RunDemoPass()) {
    }
    EndDemo();
    fprintf(report, "%zu", ModelPresents.size());
    for (uint64_t t : ModelPresents)
        fprintf(report, " %llu", (unsigned long long)t);
    fprintf(report, "\n%zu", Calls.size());
    for (uint32_t t : Calls)
        fprintf(report, " %u", t);
    fprintf(report, "\n%zu", Fired.size());
    for (const auto &[row, t] : Fired)
        fprintf(report, " %d %llu", row, (unsigned long long)t);
    return 0;
}

template <typename T> std::vector<T> ReadList(FILE *in, int perItem = 1)
{
    std::vector<T> out;
    size_t n = 0;
    if (fscanf(in, "%zu", &n) != 1)
        return out;
    for (size_t i = 0; i < n * perItem; i++) {
        unsigned long long v;
        if (fscanf(in, "%llu", &v) != 1)
            break;
        out.push_back(T(v));
    }
    return out;
}

TEST(CatchUp, SlowFrameCallsGiveASteadyPictureAndKeepTheMusicsTime)
{
    std::vector<uint8_t> module;
    ASSERT_TRUE(WriteS3m(MakeSimpleS3m(2, 6, 125), module));
    std::string dir = MakeTempDirectory();
    ASSERT_TRUE(WriteBytes(dir + "/MUSIC/VANTREL.S3M", module));
    for (uint64_t cost : {5000, 15000, 30000}) {
        SCOPED_TRACE(cost);
        FrameCost = cost;
        ChildResult r = RunInChild(dir, RunModel);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        FILE *in = fmemopen((void *)r.output.data(), r.output.size(), "r");
        std::vector<uint64_t> presents = ReadList<uint64_t>(in);
        std::vector<uint32_t> calls = ReadList<uint32_t>(in);
        std::vector<uint64_t> fired = ReadList<uint64_t>(in, 2);
        fclose(in);
        ASSERT_GT(presents.size(), 10u);
        ASSERT_FALSE(calls.empty());

        const double end = presents.back() / 1e6;
        uint64_t gap = presents[0];
        for (size_t i = 1; i < presents.size(); i++)
            gap = std::max(gap, presents[i] - presents[i - 1]);
        const double rate = presents.size() / end, pass = (cost + PresentCost) / 1e6;
        printf("frame call %2llu ms: %.1f presents/s, longest gap %.1f ms, %zu frame calls over %.2f s\n",
               (unsigned long long)(cost / 1000), rate, gap / 1e3, calls.size(), end);

        EXPECT_GE(rate, 0.9 / pass);
        EXPECT_LE(gap / 1e6, 2 * pass + 1.0 / 70);
        for (size_t i = 1; i < calls.size(); i++)
            ASSERT_GT(calls[i], calls[i - 1]) << "call " << i;
        if (cost < 1000000 / 70) {
            // The calls fit in a tick: not one is skipped.
            EXPECT_EQ(calls.back() - calls.front() + 1, calls.size());
        }
        // Every marked row in order, each within 50 ms of the music passing it; the last one
        // ended the run.
        ASSERT_EQ(fired.size(), 2u * (Rows - 2));
        for (int i = 0; i < Rows - 2; i++) {
            EXPECT_EQ(fired[2 * i], uint64_t(i + 1));
            double late = fired[2 * i + 1] / 1e6 - SecondsPast(Script[i + 1]);
            EXPECT_GE(late, 0) << "row " << i + 1;
            EXPECT_LE(late, 0.05) << "row " << i + 1;
        }
        EXPECT_NEAR(end, SecondsPast(Script[Rows - 2]), 0.05);
    }
    RunCommand("rm -rf '" + dir + "'");
}

}  // namespace
