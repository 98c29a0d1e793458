// The offline music: libopenmpt renders on the main thread, and tick t means exactly t x 630
// stereo frames of 44.1 kHz audio, so position and tick are locked.
#include <cstdlib>
#include <vector>

#include <libopenmpt/libopenmpt.h>

#include "core/music.h"
#include "core/music_output.h"
#include "platform/offline/offline.h"

static openmpt_module *Module;  // the music.cpp's, restarted by an exact seek
static uint32_t RenderedTick;
static std::vector<int16_t> AudioBuffer;
static bool PositionOnly;       // a seek running forward: the position is that of PositionTick
static uint32_t PositionTick;

void StartAudio() {}

bool PlayModule()
{
    Module = CreatePlayableModule();
    RenderedTick = 0;
    PositionOnly = false;
    return Module != nullptr;
}

// The position a seek running forward reports, or the module's own.
static void Position(int32_t *order, int32_t *row)
{
    if (PositionOnly) {
        MusicPositionAtTick(PositionTick, order, row);
        return;
    }
    *order = Module ? openmpt_module_get_current_order(Module) + 1 : 0;
    *row = Module ? openmpt_module_get_current_row(Module) + 1 : 0;
}

int32_t MusicOrder()
{
    int32_t order, row;
    Position(&order, &row);
    return order;
}

int32_t MusicRow()
{
    int32_t order, row;
    Position(&order, &row);
    return row;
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

// The music rendered up to tick, and the audio that follows the frame the last pass wrote
// handed to the sink. Once the module has played to its end the music counts as stopped, and
// the tick moves on over silence; a sink that failed stops it too.
void AdvanceMusic(uint32_t tick)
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
                MusicStopped = true;
                break;
            }
            got += n;
        }
    }
    for (size_t i = got * 2; i < want * 2; i++)
        AudioBuffer[i] = 0;
    if (tick > RenderedTick)
        RenderedTick = tick;
    if (TakeOwedAudio() && want)
        WriteOwedAudio(AudioBuffer.data(), want);
    if (OfflineSinkFailed())
        MusicStopped = true;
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
    if (Module)
        PositionModule(Module, tick, ExactSeeks);
    RenderedTick = tick;
    SetOfflineClock(tick);
}

void StepSeekMusic(uint32_t tick)
{
    MusicStopped = false;
    PositionOnly = true;
    PositionTick = tick;
}

void FinishSeek(uint32_t tick)
{
    SeekMusic(tick);
}
