/*
 * Runs a script against the music position: the caller keeps the index FireTimeline returns and
 * passes it in next time, while events such as ArmIdleFrame set the frame slot.
 */
#include "core/timeline.h"

#include "core/music.h"
#include "core/music_output.h"
#include "core/state.h"

EventFunction FrameCallback;
KEEP_CALLBACK(FrameCallback);
KEEP_FUNCTION(IdleFrame);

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

bool PositionPassed(int32_t order, int32_t row, int32_t musicOrder, int32_t musicRow)
{
    // With the music at order 3, row 16, a script row at 3/15 or 2/60 has passed, but 3/16 has
    // not.
    return order < musicOrder || (order == musicOrder && row < musicRow);
}

bool MusicPassed(int32_t order, int32_t row)
{
    return PositionPassed(order, row, MusicOrder(), MusicRow());
}

static bool RowIsDue(const TimelineEvent &row, int index)
{
    return index == 0 || MusicPassed(row.order, row.row);
}

int FireTimeline(const TimelineEvent *script, int rows, int index, uint32_t tick)
{
    // A script without its terminator row ends at its last row, not past it.
    while (index < rows) {
        const TimelineEvent &row = script[index];
        if (!RowIsDue(row, index) || !row.event)
            return index;
        // An event returning false holds its row: it runs again on the next call with this index,
        // and later rows wait.
        if (!row.event(tick))
            return index;
        index++;
    }
    return index;
}
