// Under node the engine's thread writes each frame itself: this build has one thread.
#include "apps/render/frame_queue.h"

static FrameWriter Writer;
static bool Failed;

void StartFrameQueue(int, FrameWriter writer)
{
    Writer = writer;
    Failed = false;
}

bool QueueFrame(const uint32_t *pixels, uint32_t tick, int32_t order, int32_t row)
{
    if (!Failed && !Writer({pixels, tick, order, row}))
        Failed = true;
    return !Failed;
}

bool FinishFrameQueue()
{
    return !Failed;
}

void AbandonFrameQueue() {}
