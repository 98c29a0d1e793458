#include "core/offline/offline_music.h"

#include <cstdlib>
#include <vector>

#include <libopenmpt/libopenmpt.h>

#include "core/music.h"

static openmpt_module *Module;  // the music.cpp's, restarted by an exact seek
static uint32_t VirtualTick;
static uint32_t RenderedTick;
static std::vector<int16_t> AudioBuffer;

void StartAudio() {}

void PlayModule(const char *name)
{
    Module = LoadModule(name);
    VirtualTick = 0;
    RenderedTick = 0;
}

static bool PositionOnly;  // a seek running forward: the position is that of VirtualTick

int32_t MusicOrder()
{
    int32_t order, row;
    if (PositionOnly) {
        MusicPositionAtTick(VirtualTick, &order, &row);
        return order;
    }
    return Module ? openmpt_module_get_current_order(Module) + 1 : 0;
}

int32_t MusicRow()
{
    int32_t order, row;
    if (PositionOnly) {
        MusicPositionAtTick(VirtualTick, &order, &row);
        return row;
    }
    return Module ? openmpt_module_get_current_row(Module) + 1 : 0;
}

// Renders are the music as made: the listener's level is the players' and the page's.
void SetListeningLevel(int32_t) {}
int32_t AppliedListeningLevel()
{
    return -1;
}

void StopMusic()
{
    MusicStopped = true;
}

void ShutdownAudio()
{
    FreeModule();
    Module = nullptr;
}

void ResetClock()
{
    VirtualTick = 0;
    RenderedTick = 0;
}

uint32_t ReadClock()
{
    return VirtualTick;
}

// Time moves only between passes here, so the loop never finds its work too costly and
// every render gives every tick its call.
uint64_t ReadClockMicroseconds()
{
    return (uint64_t)VirtualTick * 1000000 / 70;
}

size_t AdvanceOfflineClock(uint32_t tick, const int16_t **audio)
{
    size_t want = 0;
    if (tick > RenderedTick)
        want = (size_t)(tick - RenderedTick) * OfflineFramesPerTick;
    if (AudioBuffer.size() < want * 2)
        AudioBuffer.resize(want * 2);
    size_t got = 0;
    if (Module && !MusicStopped) {
        while (got < want) {
            size_t n = openmpt_module_read_interleaved_stereo(Module, OfflineSampleRate, want - got,
                                                              AudioBuffer.data() + 2 * got);
            if (n == 0) {
                MusicStopped = true;  // the module has played to its end
                break;
            }
            got += n;
        }
    }
    // Past the end the tick still moves on, over silence.
    for (size_t i = got * 2; i < want * 2; i++)
        AudioBuffer[i] = 0;
    if (tick > RenderedTick)
        RenderedTick = tick;
    VirtualTick = tick;
    *audio = AudioBuffer.data();
    return want;
}

// Audio written from here on must be that of an uninterrupted run.
static bool ExactSeeks;

void SetExactMusicSeeks(bool exact)
{
    ExactSeeks = exact;
}

void SeekMusic(uint32_t tick)
{
    if (!Module)
        return;
    if (ExactSeeks)
        Module = RestartModule();
    MusicStopped = false;
    PositionOnly = false;
    PositionModule(Module, tick, ExactSeeks);
    VirtualTick = RenderedTick = tick;
}

void StepSeekMusic(uint32_t tick)
{
    MusicStopped = false;
    PositionOnly = true;
    VirtualTick = tick;
}

void FinishSeek(uint32_t tick)
{
    SeekMusic(tick);
}

// Nothing here pauses or starts further on.
void HoldClock(bool) {}
void StepClock() {}
void BeginFastRun() {}
void AdvanceFastRun() {}
void EndFastRun() {}
