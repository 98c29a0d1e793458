// The firing rules, seen through whole offline runs over a small module whose positions
// are known: every row fires at the first tick whose position has passed it.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "core/demo.h"
#include "core/timeline.h"
#include "platform/offline/offline.h"
#include "tests/support/child_run.h"
#include "tools/mkdata/music/s3m.h"

namespace {

FILE *Report;
int HoldCalls;
uint32_t FramesPerSecond = 70;

bool Record(const char *what, uint32_t tick)
{
    fprintf(Report, "event %s %u\n", what, tick);
    return true;
}

bool LogFrame(uint32_t tick) { return Record("frame", tick); }
bool Arm(uint32_t tick)
{
    FrameCallback = LogFrame;
    return Record("arm", tick);
}
bool A(uint32_t tick) { return Record("A", tick); }
bool B(uint32_t tick) { return Record("B", tick); }
bool C(uint32_t tick) { return Record("C", tick); }
bool D(uint32_t tick) { return Record("D", tick); }
bool E(uint32_t tick) { return Record("E", tick); }
bool Hold(uint32_t tick)
{
    Record("hold-call", tick);
    return ++HoldCalls >= 3 ? Record("hold", tick) : false;
}
bool Clear(uint32_t tick)
{
    FrameCallback = nullptr;
    return Record("clear", tick);
}

const TimelineEvent TestScript[] = {
    {1, 1, Arm},     // row 0: at once
    {1, 1, A},       // waits for row 1 of the first order
    {1, 15, B},      // before the pattern loop jumps back to row 10
    {1, 21, C},      // only after the loop has played twice
    {1, 21, D},      // same position: same pass, table order
    {2, 32, Hold},   // holds two passes
    {2, 32, E},
    {3, 10, Clear},  // empties the slot: the run ends in this pass
    {3, 10, nullptr},
};

bool LogPresented(const uint32_t *, uint32_t tick, int32_t order, int32_t row, void *)
{
    fprintf(Report, "frame %u %d %d\n", tick, order, row);
    return true;
}

int RunTestScript(FILE *report)
{
    Report = report;
    OfflineRun run;
    run.fpsNum = FramesPerSecond;
    run.frame = LogPresented;
    SetOfflineRun(run);
    RunScript(TestScript, sizeof TestScript / sizeof TestScript[0]);
    fprintf(Report, "ended\n");
    return 0;
}

struct Position {
    int order, row;
};

}  // namespace

TEST(Timeline, RowsFireAtTheFirstTickThatPassesThem)
{
    // Pattern 0 loops rows 10..20 once (SB0 at row 10, SB1 at row 20).
    S3mSong song = MakeSimpleS3m(4, 6, 125);
    SetS3mCell(song, 0, 10, 1, S3M_NOTE_NONE, 0, S3M_VOLUME_NONE, S3mCommand('S'), 0xB0);
    SetS3mCell(song, 0, 20, 1, S3M_NOTE_NONE, 0, S3M_VOLUME_NONE, S3mCommand('S'), 0xB1);
    std::vector<uint8_t> module;
    ASSERT_TRUE(WriteS3m(song, module));
    std::string dir = MakeTempDirectory();
    ASSERT_TRUE(WriteBytes(dir + "/MUSIC/VANTREL.S3M", module));

    ChildResult r = RunInChild(dir, RunTestScript);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    RunCommand("rm -rf '" + dir + "'");

    std::map<uint32_t, Position> at;  // position of each presented tick
    std::vector<std::pair<std::string, uint32_t>> fired;
    std::vector<uint32_t> frameCalls;
    uint32_t lastPresented = 0;
    bool ended = false;
    std::istringstream in(r.output);
    std::string kind;
    while (in >> kind) {
        if (kind == "frame") {
            uint32_t tick;
            Position p;
            in >> tick >> p.order >> p.row;
            at[tick] = p;
            lastPresented = tick;
        } else if (kind == "event") {
            std::string what;
            uint32_t tick;
            in >> what >> tick;
            if (what == "frame")
                frameCalls.push_back(tick);
            else
                fired.push_back({what, tick});
        } else if (kind == "ended") {
            ended = true;
        }
    }
    ASSERT_TRUE(ended);

    auto passed = [&](uint32_t tick, int order, int row) {
        Position p = at.at(tick);
        return order < p.order || (order == p.order && row < p.row);
    };
    // Each event fired once, in table order, at the first tick whose position passed it.
    std::vector<std::string> expect = {"arm", "A", "B", "C", "D", "hold-call", "hold-call",
                                       "hold-call", "hold", "E", "clear"};
    ASSERT_EQ(fired.size(), expect.size()) << r.output.substr(0, 2000);
    for (size_t i = 0; i < expect.size(); i++)
        EXPECT_EQ(fired[i].first, expect[i]) << i;
    EXPECT_EQ(fired[0].second, 0u);  // row 0 fires in the first pass
    struct { const char *name; int order, row; } rows[] = {
        {"A", 1, 1}, {"B", 1, 15}, {"C", 1, 21}, {"hold-call", 2, 32}, {"clear", 3, 10}};
    for (auto &row : rows) {
        uint32_t tick = 0;
        for (auto &f : fired)
            if (f.first == row.name) {
                tick = f.second;
                break;
            }
        ASSERT_GT(tick, 0u) << row.name;
        if (at.count(tick)) {  // the pass that ends the run presents nothing
            EXPECT_TRUE(passed(tick, row.order, row.row)) << row.name;
        }
        EXPECT_FALSE(passed(tick - 1, row.order, row.row)) << row.name << " fired late";
    }
    // The loop jumped back: C and D wait for rows 10..20 to play twice.
    uint32_t cTick = fired[3].second;
    EXPECT_EQ(fired[4].second, cTick);
    int rowsSeenTwice = 0;
    for (uint32_t t = 1; t < cTick; t++)
        if (at.at(t).row < at.at(t - 1).row)
            rowsSeenTwice++;
    EXPECT_EQ(rowsSeenTwice, 1);
    // The held row is called once per pass and blocks the row after it.
    EXPECT_EQ(fired[6].second, fired[5].second + 1);
    EXPECT_EQ(fired[9].second, fired[8].second);
    // The scene runs once per tick from tick 1 on; the slot emptied in a pass is not called
    // in it, and that pass ends the run without presenting.
    ASSERT_FALSE(frameCalls.empty());
    EXPECT_EQ(frameCalls.front(), 1u);
    for (size_t i = 1; i < frameCalls.size(); i++)
        EXPECT_EQ(frameCalls[i], frameCalls[i - 1] + 1);
    EXPECT_EQ(lastPresented + 1, fired.back().second);
    EXPECT_EQ(frameCalls.back() + 1, fired.back().second);
}

// A script that lacks its terminator row stops at its last row: the sanitizer tree sees any
// read past the exactly sized heap copy.
TEST(Timeline, AScriptWithoutTerminatorEndsAtItsRowCount)
{
    HoldCalls = 0;
    Report = tmpfile();
    ASSERT_NE(Report, nullptr);
    TimelineEvent *script = new TimelineEvent[1]{{1, 1, A}};
    EXPECT_EQ(FireTimeline(script, 1, 0, 0), 1);  // row 0 is due at once, then the end
    EXPECT_EQ(FireTimeline(script, 1, 1, 5), 1);
    delete[] script;
    fclose(Report);
}

// At 30 frames per second a frame shows every second or third tick; the scene is still called
// once for every tick, in order, as at 70.
TEST(Timeline, FewerFramesThanTicksStillCallEveryTick)
{
    std::vector<uint8_t> module;
    ASSERT_TRUE(WriteS3m(MakeSimpleS3m(4, 6, 125), module));
    std::string dir = MakeTempDirectory();
    ASSERT_TRUE(WriteBytes(dir + "/MUSIC/VANTREL.S3M", module));
    FramesPerSecond = 30;
    ChildResult r = RunInChild(dir, RunTestScript);
    FramesPerSecond = 70;
    RunCommand("rm -rf '" + dir + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;

    std::vector<uint32_t> calls, presented;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        unsigned tick;
        if (sscanf(line.c_str(), "event frame %u", &tick) == 1)
            calls.push_back(tick);
        else if (sscanf(line.c_str(), "frame %u", &tick) == 1)
            presented.push_back(tick);
    }
    ASSERT_GT(calls.size(), 100u);
    for (size_t i = 0; i < calls.size(); i++)
        ASSERT_EQ(calls[i], i + 1);
    EXPECT_NEAR(double(presented.size()), calls.size() * 30.0 / 70, 2);
}
