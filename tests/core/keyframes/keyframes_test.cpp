// Keyframes: given back and run on, every frame is the uninterrupted run's, and the music's
// position too. One straight offline run records each tick's frame CRC and position; then the
// run seeks to every keyframe and to ticks between them, forward and back, and plays a stretch
// from each. A sanitizer build checks the first part of the demo the same way.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "core/demo.h"
#include "core/fader.h"
#include "core/keyframes.h"
#include "core/music.h"
#include "core/state.h"
#include "platform/offline/offline.h"
#include "script/script.h"
#include "tests/support/child_run.h"
#include "tests/support/pins.h"

namespace {

struct Seen {
    uint32_t crc;
    int32_t order, row;
};

std::map<uint32_t, Seen> Straight;   // tick -> the uninterrupted run's frame
std::vector<std::string> Mismatches;
uint32_t Checked;
bool Recording;

bool TakeFrame(const uint32_t *pixels, uint32_t tick, int32_t order, int32_t row, void *)
{
    Seen seen = {OutputFrameCrc(pixels), order, row};
    if (Recording) {
        Straight[tick] = seen;
        return true;
    }
    auto at = Straight.find(tick);
    Checked++;
    if (at == Straight.end() || at->second.crc != seen.crc || at->second.order != order ||
        at->second.row != row) {
        char line[160];
        snprintf(line, sizeof line, "tick %u: %08x at %d:%d, straight %08x at %d:%d", (unsigned)tick,
                 (unsigned)seen.crc, (int)order, (int)row,
                 at == Straight.end() ? 0u : (unsigned)at->second.crc,
                 at == Straight.end() ? 0 : (int)at->second.order,
                 at == Straight.end() ? 0 : (int)at->second.row);
        Mismatches.push_back(line);
    }
    return true;
}

// Plays passes until the frames of `count` ticks have gone by, or the demo ends.
void PlayTicks(uint32_t count)
{
    for (uint32_t i = 0; i < count; i++)
        if (!RunDemoPass())
            return;
}

// The straight run, up to last (or the end), and the keyframes it holds.
void RunStraight(bool remake, uint32_t last)
{
    OfflineRun run;
    run.frame = TakeFrame;
    SetOfflineRun(run);
    if (remake)
        RemakeKeyframes();
    StartDemo(TimelineScript, TimelineScriptRows, PrepareTimelineScript);
    SetSceneNames(TimelineSceneName);
    Recording = true;
    while (RunDemoPass() && (last == 0 || Tick < last)) {
    }
    Recording = false;
}

// Seeks to each target and plays a stretch of ticks from it.
void SeekAndCompare(const std::vector<uint32_t> &targets, uint32_t stretch)
{
    for (uint32_t target : targets) {
        SeekDemo(target);
        PlayTicks(stretch);
    }
}

// Every keyframe up to last, a tick between each pair, and some far jumps backward.
std::vector<uint32_t> Targets(uint32_t last)
{
    std::vector<uint32_t> targets;
    uint32_t seed = 2024;
    for (uint32_t k = 0; k + KeyframeInterval <= last; k += KeyframeInterval) {
        targets.push_back(k);
        seed = seed * 1103515245u + 12345u;
        targets.push_back(k + 1 + (seed >> 8) % (KeyframeInterval - 1));
    }
    // Backward, in a stride that crosses scenes.
    for (uint32_t t = last; t > 2000; t -= 1997)
        targets.push_back(t - 2000);
    return targets;
}

TEST(Keyframes, EveryKeyframeGivesTheStraightRunsFrames)
{
    // The whole demo from the build's store; the sanitizers' tree, slower, the first scenes.
    const uint32_t last = SanitizedBuild() ? 6000 : 0;
    RunStraight(false, last);
    ASSERT_FALSE(Straight.empty());
    uint32_t end = last ? last : DemoEndTick();
    ASSERT_GT(DemoEndTick(), 20000u) << "the store tells where the demo ends";
    EXPECT_GE((uint32_t)KeyframeCount(), end / KeyframeInterval) << "a keyframe every interval at least";
    SeekAndCompare(Targets(end - 40), 24);
    EXPECT_GT(Checked, end / KeyframeInterval * 40);
    EXPECT_TRUE(Mismatches.empty()) << Mismatches.size() << " frames differ, first: " << Mismatches[0];
}

TEST(Keyframes, MadeWhilePlayingGiveTheSameFrames)
{
    // No store: the keyframes come from the run itself, and seeks past them run forward.
    const uint32_t last = SanitizedBuild() ? 3000 : 9000;
    RunStraight(true, last);
    SeekAndCompare({last - 40, 5, last / 2 + 77, 1, last - 300}, 12);
    EXPECT_GT(Checked, 50u);
    EXPECT_TRUE(Mismatches.empty()) << Mismatches.size() << " frames differ, first: " << Mismatches[0];
}

// Gentle mode softens the flashes where the fader builds the palette for display, from the same
// engine state: the build's store, made without it, gives an uninterrupted gentle run's frames
// (through the white and inverse flashes of the opening and the beams').
TEST(Keyframes, AStoreMadeWithoutGentleModeGivesTheGentleFrames)
{
    const uint32_t last = SanitizedBuild() ? 3000 : 7000;
    Straight.clear();
    Mismatches.clear();
    Checked = 0;
    SetGentleFlashes(true);
    RunStraight(false, last);
    SeekAndCompare(Targets(last - 40), 24);
    SetGentleFlashes(false);
    EXPECT_GT(Checked, last / KeyframeInterval * 40);
    EXPECT_TRUE(Mismatches.empty()) << Mismatches.size() << " frames differ, first: " << Mismatches[0];
}

// What a snapshot holds: every block of the engine's allocator, in place when it lives on, and
// the pointers into them. A block freed since comes back; one made since goes.
TEST(Keyframes, SnapshotsFollowBlocksAndPointers)
{
    static uint8_t *First, *Second;
    static int32_t Counter;
    KEEP_POINTER(First);
    KEEP_POINTER(Second);
    KEEP_STATE(Counter);
    First = (uint8_t *)EngineAlloc(100);
    memset(First, 7, 100);
    Second = First + 40;
    Counter = 3;
    std::vector<uint8_t> snapshot;
    CaptureState(&snapshot);

    uint8_t *kept = First;
    memset(First, 9, 100);
    EngineFree(First);
    First = (uint8_t *)EngineAlloc(50);
    Second = nullptr;
    Counter = 4;
    ASSERT_TRUE(RestoreState(snapshot.data(), snapshot.size()));
    EXPECT_EQ(Counter, 3);
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(First[99], 7);
    EXPECT_EQ(Second, First + 40);
    (void)kept;

    // Damaged snapshots are refused whole: cut short, or a pointer past its block.
    EXPECT_FALSE(RestoreState(snapshot.data(), snapshot.size() / 2));
    std::vector<uint8_t> bad = snapshot;
    bad[0] ^= 1;
    EXPECT_FALSE(RestoreState(bad.data(), bad.size()));
    EXPECT_EQ(Counter, 3);
}

// The region and offset a snapshot holds for a kept pointer, walking its items as it lays them.
void HeldPointer(const std::vector<uint8_t> &snapshot, const char *name, uint32_t *region, uint32_t *offset)
{
    size_t at = 16;
    for (const StateItem *it : StateItems()) {
        if (it->kind == StatePointer && strcmp(it->name, name) == 0) {
            memcpy(region, &snapshot[at], 4);
            memcpy(offset, &snapshot[at + 4], 4);
            return;
        }
        at += it->kind == StatePlain ? it->size : it->kind == StatePointer ? it->size * 8 : it->kind == StateCallback ? 4 : 0;
    }
    FAIL() << name << " is not kept";
}

// Which modules a program links decides which variables it leaves alone (an output file's, a
// player's settings): a snapshot made by one program is given back to another with more of them.
TEST(Keyframes, ASnapshotIsGivenBackWhateverTheProgramLeavesAlone)
{
    static int32_t Held;
    KEEP_STATE(Held);
    Held = 5;
    std::vector<uint8_t> snapshot;
    ASSERT_TRUE(CaptureState(&snapshot));
    static uint8_t LeftByThisProgramOnly[4];
    STATE_ITEM("ALeftItemSortedAmongTheKeptOnes", LeftByThisProgramOnly, 4, StateLeft);
    Held = 6;
    ASSERT_TRUE(RestoreState(snapshot.data(), snapshot.size()));
    EXPECT_EQ(Held, 5);
}

// A pointer to where one variable ends and the next begins is held as the next one's start:
// another platform lays the two out apart, and its snapshot given back must still point there.
// (Registered in the test, as above, so that the other tests' registry is the engine's own.)
TEST(Keyframes, APointerBetweenTwoVariablesIsHeldByTheOneItPointsInto)
{
    static uint8_t Pair[8];
    static uint8_t *IntoPair;
    STATE_ITEM("PairLower", Pair, 4, StatePlain);
    STATE_ITEM("PairUpper", Pair + 4, 4, StatePlain);
    KEEP_POINTER(IntoPair);
    IntoPair = Pair + 4;
    std::vector<uint8_t> snapshot;
    ASSERT_TRUE(CaptureState(&snapshot));
    uint32_t region = 0, offset = 99;
    HeldPointer(snapshot, "IntoPair", &region, &offset);
    ASSERT_GT(region, 0u);
    ASSERT_LE(region, SnapshotItems().size());
    EXPECT_STREQ(SnapshotItems()[region - 1]->name, "PairUpper");
    EXPECT_EQ(offset, 0u);
    IntoPair = Pair + 8;  // one past the end of both: the upper one's end
    ASSERT_TRUE(CaptureState(&snapshot));
    HeldPointer(snapshot, "IntoPair", &region, &offset);
    EXPECT_STREQ(SnapshotItems()[region - 1]->name, "PairUpper");
    EXPECT_EQ(offset, 4u);
    IntoPair = nullptr;
}

}  // namespace
