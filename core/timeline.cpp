#include "core/timeline.h"

#include "core/music.h"

EventFunction FrameCallback;

bool IdleFrame(uint32_t) { return true; }

bool ArmIdleFrame(uint32_t)
{
    FrameCallback = IdleFrame;
    return true;
}

bool ClearFrameCallback(uint32_t)
{
    FrameCallback = nullptr;
    return true;
}

static bool RowIsDue(const TimelineEvent &row, int index)
{
    if (index == 0)
        return true;
    int32_t order = MusicOrder();
    if (row.order < order)
        return true;
    return row.order == order && row.row < MusicRow();
}

int FireTimeline(const TimelineEvent *script, int rows, int index, uint32_t tick)
{
    // A script without its terminator row ends at its last row, not past it.
    while (index < rows) {
        const TimelineEvent &row = script[index];
        if (!RowIsDue(row, index) || !row.event)
            return index;
        if (!row.event(tick))
            return index;
        index++;
    }
    return index;
}
