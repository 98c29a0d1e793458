// The timeline: script rows fired at music positions, and the one frame slot.
#pragma once
#include <cstdint>

// Receives the tick; true when done (events) or to go on (frame functions).
typedef bool (*EventFunction)(uint32_t tick);

struct TimelineEvent {
    int32_t order;  // compared with MusicOrder()
    int32_t row;    // compared with MusicRow()
    EventFunction event;  // none terminates the script
};

// The current scene's frame function, or none.
extern EventFunction FrameCallback;

bool ArmIdleFrame(uint32_t tick);
bool IdleFrame(uint32_t tick);
bool ClearFrameCallback(uint32_t tick);

// The script's rule for a position: passed once the music is strictly beyond it; the same rule
// for a music position given (a keyframe's, a frame's).
bool MusicPassed(int32_t order, int32_t row);
bool PositionPassed(int32_t order, int32_t row, int32_t musicOrder, int32_t musicRow);

// Fires every due row from index on, in table order; returns the index of the next row
// to test (rows when the script has run out). Row 0 is due at once; the others once the
// music has strictly passed them.
int FireTimeline(const TimelineEvent *script, int rows, int index, uint32_t tick);
