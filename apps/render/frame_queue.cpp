#include "apps/render/frame_queue.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

static const size_t FramePixels = 640 * 480;

struct Slot {
    std::vector<uint32_t> pixels;
    uint32_t tick;
    int32_t order, row;
};

// A ring: the engine fills slots at Head, the writer empties them at Tail.
static std::vector<Slot> Slots;
static size_t Head, Tail, Filled;
static size_t WakeAt;  // the writer sleeps until this many frames wait, then takes them all
static bool Closing, Dropping, WriterFailed;
static FrameWriter Writer;
static std::mutex Lock;
static std::condition_variable Changed;
// Never destroyed: a run may end through exit() with the thread still joinable.
static std::thread *WriterThread;

static void WriteFrames()
{
    for (;;) {
        Slot *slot;
        {
            std::unique_lock<std::mutex> hold(Lock);
            if (Filled == 0)
                Changed.wait(hold, [] { return Filled >= WakeAt || Closing; });
            if (Filled == 0 || Dropping)
                return;
            slot = &Slots[Tail];
        }
        bool ok = Writer({slot->pixels.data(), slot->tick, slot->order, slot->row});
        std::lock_guard<std::mutex> hold(Lock);
        Tail = (Tail + 1) % Slots.size();
        bool wasFull = Filled-- == Slots.size();
        if (!ok) {
            WriterFailed = Dropping = true;
            Filled = 0;
        }
        if (wasFull || !ok)
            Changed.notify_all();
        if (!ok)
            return;
    }
}

void StartFrameQueue(int slots, FrameWriter writer)
{
    Slots.assign((size_t)slots, Slot{std::vector<uint32_t>(FramePixels), 0, 0, 0});
    Head = Tail = Filled = 0;
    // Waking the writer for every frame costs about as much as hashing one.
    WakeAt = slots > 1 ? (size_t)slots / 2 : 1;
    Closing = Dropping = WriterFailed = false;
    Writer = writer;
    WriterThread = new std::thread(WriteFrames);
}

bool QueueFrame(const uint32_t *pixels, uint32_t tick, int32_t order, int32_t row)
{
    Slot *slot;
    {
        std::unique_lock<std::mutex> hold(Lock);
        Changed.wait(hold, [] { return Filled < Slots.size() || WriterFailed; });
        if (WriterFailed)
            return false;
        slot = &Slots[Head];
    }
    // The slot is the engine's until it is counted as filled.
    memcpy(slot->pixels.data(), pixels, FramePixels * sizeof(uint32_t));
    slot->tick = tick;
    slot->order = order;
    slot->row = row;
    std::lock_guard<std::mutex> hold(Lock);
    Head = (Head + 1) % Slots.size();
    if (++Filled == WakeAt)
        Changed.notify_all();
    return true;
}

static bool EndWriter(bool drop)
{
    if (!WriterThread)
        return true;
    {
        std::lock_guard<std::mutex> hold(Lock);
        Closing = true;
        Dropping = Dropping || drop;
        Changed.notify_all();
    }
    WriterThread->join();
    delete WriterThread;
    WriterThread = nullptr;
    return !WriterFailed;
}

bool FinishFrameQueue() { return EndWriter(false); }
void AbandonFrameQueue() { EndWriter(true); }
