// Live music: an SDL audio device whose callback mixes libopenmpt in small chunks.
#include "core/live/live_audio.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>
#include <libopenmpt/libopenmpt.h>

#include "core/exit.h"
#include "core/music.h"

// Enough chunks to cover any device buffer SDL hands out, twice over.
enum { PositionLogSize = 1024 };

// One log entry per mixed chunk, so that a frame number can be turned back into the order and row
// it was mixed at. A chunk runs until the next entry's start, so no length is kept.
struct ChunkPosition {
    uint64_t start;  // first frame of the chunk
    int32_t order, row;
};

static ChunkPosition PositionLog[PositionLogSize];
static uint32_t PositionLogCount;  // chunks logged, the newest at (count - 1) % size
static std::atomic<uint64_t> Mixed;  // written by the audio thread only
static std::atomic<uint32_t> Audible;  // zero-based order | row << 16
static std::atomic<bool> ModuleFinished;
// The frame count at which the module ran out; UINT64_MAX while it has not, which MixAudio also
// takes as leave to go on reading.
static uint64_t EndFrame = UINT64_MAX;

static SDL_AudioDeviceID Device;
static uint32_t DeviceFrames;
static int DeviceRate = 44100;
static openmpt_module *Module;
static bool AudioStarted;

void ResetPositionLog()
{
    PositionLogCount = 0;
    Mixed.store(0);
    EndFrame = UINT64_MAX;
    Audible.store(0);
    ModuleFinished.store(false);
}

void LogMixedChunk(int32_t order, int32_t row, uint32_t frames)
{
    ChunkPosition &c = PositionLog[PositionLogCount % PositionLogSize];
    // The start is Mixed before this chunk is added to it, so the first chunk after a reset starts
    // at frame 0.
    c.start = Mixed.load();
    c.order = order;
    c.row = row;
    PositionLogCount++;
    Mixed.fetch_add(frames);
}

void PublishAudiblePosition(uint32_t deviceFrames)
{
    uint64_t mixed = Mixed.load();
    if (mixed < deviceFrames || PositionLogCount == 0)
        return;
    // With 1024 frames mixed and 512 in the device, frame 512 is heard: in full 64-frame chunks,
    // the ninth entry.
    uint64_t heard = mixed - deviceFrames;
    if (heard >= EndFrame)
        ModuleFinished.store(true);
    // Newest chunk that starts at or before the frame now heard.
    uint32_t oldest = PositionLogCount > PositionLogSize ? PositionLogCount - PositionLogSize : 0;
    // Counts down from the newest entry and stops at the oldest not yet overwritten. If none fits,
    // the last published position stands.
    for (uint32_t i = PositionLogCount; i-- > oldest;) {
        const ChunkPosition &c = PositionLog[i % PositionLogSize];
        if (c.start <= heard) {
            // Order and row share one atomic word, so a reader never pairs the order of one chunk
            // with the row of another.
            Audible.store((uint32_t)(c.order & 0xFFFF) | ((uint32_t)c.row << 16));
            return;
        }
    }
}

void ReadAudiblePosition(int32_t *order, int32_t *row)
{
    uint32_t p = Audible.load();
    *order = (int32_t)(p & 0xFFFF);
    *row = (int32_t)(p >> 16);
}

uint64_t MixedFrames() { return Mixed.load(); }

static void MixAudio(void *, Uint8 *stream, int length)
{
    int16_t *out = (int16_t *)stream;
    // A frame is 4 bytes: two channels of 16 bits.
    uint32_t frames = (uint32_t)length / 4;
    // What this call mixes is heard after the buffer the device holds now.
    PublishAudiblePosition(DeviceFrames);
    while (frames > 0) {
        uint32_t n = frames < (uint32_t)LiveChunkFrames ? frames : (uint32_t)LiveChunkFrames;
        size_t got = 0;
        if (Module && EndFrame == UINT64_MAX) {
            // Asked before the read, which moves the module on past the chunk's start.
            int32_t order = openmpt_module_get_current_order(Module);
            int32_t row = openmpt_module_get_current_row(Module);
            got = openmpt_module_read_interleaved_stereo(Module, DeviceRate, n, out);
            if (got > 0)
                LogMixedChunk(order, row, (uint32_t)got);
            // A short read means the module is over. If 20 of 64 frames came, EndFrame lies just
            // after those 20.
            if (got < n)
                EndFrame = Mixed.load();
        }
        memset(out + 2 * got, 0, (n - got) * 4);
        // Silence counts as mixed too; otherwise the frame heard would never reach EndFrame and
        // ModuleFinished would stay false.
        if (got < n)
            Mixed.fetch_add(n - got);
        out += 2 * n;
        frames -= n;
    }
}

static SDL_AudioDeviceID OpenDevice(SDL_AudioSpec *have)
{
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = MixAudio;
    // Only rate and buffer size may differ from the request; SDL converts format and channels, so
    // MixAudio's 4-byte frames hold.
    return SDL_OpenAudioDevice(nullptr, 0, &want, have,
                               SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
}

void StartAudio()
{
    SDL_AudioSpec have;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        Device = OpenDevice(&have);
    if (!Device) {
        // Without a sound card the demo still runs in real time, silently.
        fprintf(stderr, "vantrel: no audio device (%s); playing without sound\n", SDL_GetError());
        // SDL picks its driver when the subsystem starts, so it is shut down before the dummy
        // driver is named. That driver still runs the callback, which keeps the position moving.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
            Device = OpenDevice(&have);
        if (!Device) {
            fprintf(stderr, "vantrel: cannot start audio: %s\n", SDL_GetError());
            ExitDemo(1);
        }
    }
    // The device opens paused, so these are set before the first callback, which PlayModule lets
    // run.
    DeviceFrames = have.samples;
    DeviceRate = have.freq;
    AudioStarted = true;
    ResetPositionLog();
}

void PlayModule(const char *name)
{
    openmpt_module *module = LoadModule(name);
    // The lock keeps the callback out while the module and the log, which are not atomic, change
    // together. Loading is done before it, so as not to hold the callback up.
    SDL_LockAudioDevice(Device);
    Module = module;
    ResetPositionLog();
    SDL_UnlockAudioDevice(Device);
    SDL_PauseAudioDevice(Device, 0);
}

int32_t MusicOrder()
{
    int32_t order, row;
    ReadAudiblePosition(&order, &row);
    return order + 1;
}

int32_t MusicRow()
{
    int32_t order, row;
    ReadAudiblePosition(&order, &row);
    return row + 1;
}

static void CloseDevice()
{
    if (Device) {
        SDL_CloseAudioDevice(Device);
        Device = 0;
    }
}

void StopMusic()
{
    CloseDevice();
    MusicStopped = true;
}

void ShutdownAudio()
{
    if (!AudioStarted)
        return;
    // Closed before the module is freed, since the callback reads from it. After StopMusic, Device
    // is already 0 and this does nothing.
    CloseDevice();
    Module = nullptr;
    FreeModule();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    AudioStarted = false;
}

void PollMusicEnd()
{
    if (ModuleFinished.load())
        MusicStopped = true;
}
