// Shared set-up for the scene tests: a 320x200 work screen of the test's own, with the
// engine's screen and frame function put back afterwards.
#pragma once
#include <cstdint>

#include "core/demo.h"
#include "core/screen.h"
#include "core/timeline.h"
#include "display/offline/offline.h"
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

// Plays the script offline over the positions `range` gives, every frame through its frame
// sink, whose user keeps the tally `run`; a pinned tick never presented fails the run.
inline void PlayPinned(PinnedRun *run, const OfflineRun &range, size_t pinCount)
{
    SetOfflineRun(range);
    RunDemo();
    if (run->pinsSeen != pinCount)
        FailRun(run, 0, "not every pinned tick was presented");
}
