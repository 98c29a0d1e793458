// A few frames in flight between the engine and the writers: the engine copies each frame
// into a free slot and goes on composing the next while a second thread hashes, enlarges,
// encodes or writes it. Frames reach the writer in the order they were queued.
#pragma once
#include <cstddef>
#include <cstdint>

struct QueuedFrame {
    const uint32_t *pixels;  // 640x480 0x00RRGGBB
    uint32_t tick;
    int32_t order, row;
};

// The writer returns false to stop: later frames are refused and dropped.
typedef bool (*FrameWriter)(const QueuedFrame &frame);

void StartFrameQueue(int slots, FrameWriter writer);
// Waits for a free slot when all are taken; false once the writer has failed.
bool QueueFrame(const uint32_t *pixels, uint32_t tick, int32_t order, int32_t row);
// Lets the writer take every queued frame, then ends its thread; false if it failed.
bool FinishFrameQueue();
// Ends the writer's thread after the frame in hand, dropping the rest (for a run that
// ends early). Harmless when the queue was never started or has finished.
void AbandonFrameQueue();
