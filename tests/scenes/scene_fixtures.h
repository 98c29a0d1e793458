// Shared set-up for the scene tests: a 320x200 work screen of the test's own, with the
// engine's screen and frame function put back afterwards.
#pragma once
#include <cstdint>

#include "core/demo.h"
#include "core/screen.h"
#include "core/timeline.h"
#include "core/demo.h"
#include "core/keyframes.h"
#include "platform/offline/offline.h"
#include "script/script.h"
#include "tests/support/pins.h"

struct SavedScreen {
    uint8_t *workScreen;
    int32_t width, height, size, mode;
    EventFunction callback;
};

// Points the engine at work (64000 bytes) as its 320x200 work screen; returns what it
// replaced.
inline SavedScreen UseOwnWorkScreen(uint8_t *work)
{
    SavedScreen saved = {WorkScreen, ScreenWidth, ScreenHeight, ScreenSize, ScreenMode, FrameCallback};
    WorkScreen = work;
    ScreenWidth = 320;
    ScreenHeight = 200;
    ScreenSize = 64000;
    ScreenMode = Screen320x200;
    return saved;
}

inline void RestoreScreen(const SavedScreen &saved)
{
    WorkScreen = saved.workScreen;
    ScreenWidth = saved.width;
    ScreenHeight = saved.height;
    ScreenSize = saved.size;
    ScreenMode = saved.mode;
    FrameCallback = saved.callback;
}

// Plays the script offline from its first note, every frame from the music's passing
// from (0:0 for the start) to its passing to (0:0 for the end) through the sink of `sink`,
// whose user keeps the tally `run`; a pinned tick never presented fails the run.
inline void PlayPinned(PinnedRun *run, const OfflineRun &sink, size_t pinCount, int32_t fromOrder,
                       int32_t fromRow, int32_t toOrder, int32_t toRow)
{
    SetOfflineRun(sink);
    UseKeyframes(false);  // the whole way from the first note, in one run
    SetStartPosition(fromOrder, fromRow, true);
    SetEndPosition(toOrder, toRow);
    RunDemo();
    if (run->pinsSeen != pinCount)
        FailRun(run, 0, "not every pinned tick was presented");
}
