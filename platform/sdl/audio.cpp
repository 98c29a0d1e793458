// Live music: an SDL audio device whose callback mixes libopenmpt in small chunks.
#include "platform/sdl/audio.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>
#include <libopenmpt/libopenmpt.h>

#include "core/music_output.h"
#include "core/music.h"
#include "core/program.h"

// Enough chunks to cover any device buffer SDL hands out, twice over.
enum { PositionLogSize = 1024 };

struct ChunkPosition {
    uint64_t start;  // first frame of the chunk
    int32_t order, row;
};

static ChunkPosition PositionLog[PositionLogSize];
static uint32_t PositionLogCount;  // chunks logged, the newest at (count - 1) % size
static std::atomic<uint64_t> Mixed;  // written by the audio thread only
static std::atomic<uint32_t> Audible;  // zero-based order | row << 16
static std::atomic<bool> ModuleFinished;
static uint64_t EndFrame = UINT64_MAX;

static SDL_AudioDeviceID Device;
static uint32_t DeviceFrames;
static int DeviceRate = 44100;
static openmpt_module *Module;
static bool AudioStarted;
static bool AudioSubsystemOpen;
static std::atomic<bool> DeviceRemoved;  // set by SDL's event, taken by the main thread
static bool ClockPaced;       // no device: the main thread mixes by the clock
static bool PaceSet;          // the pace below holds
static uint64_t PacedFrames;  // frames mixed when the pace was set
static uint32_t PacedFrom;    // the clock's milliseconds then
static bool MusicHeld;        // the viewer's pause, or a fast run: the device takes nothing
static uint64_t FastFrames;   // frames rendered by a fast run, at 44.1 kHz
static std::atomic<int32_t> Level{100};     // the listener's, set by the main thread
static std::atomic<int32_t> Applied{-1};    // what the audio thread applied last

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
    c.start = Mixed.load();
    c.order = order;
    c.row = row;
    PositionLogCount++;
    Mixed.fetch_add(frames);
}

void PublishAudiblePosition(uint32_t deviceFrames)
{
    uint64_t mixed = Mixed.load();
    if (mixed < deviceFrames)
        return;
    uint64_t heard = mixed - deviceFrames;
    // Also when nothing was ever logged: a module that renders no frames ends at once.
    if (heard >= EndFrame)
        ModuleFinished.store(true);
    if (PositionLogCount == 0)
        return;
    // Newest chunk that starts at or before the frame now heard.
    uint32_t oldest = PositionLogCount > PositionLogSize ? PositionLogCount - PositionLogSize : 0;
    for (uint32_t i = PositionLogCount; i-- > oldest;) {
        const ChunkPosition &c = PositionLog[i % PositionLogSize];
        if (c.start <= heard) {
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
int AudioOutputRate() { return DeviceRate; }

// Mixes frames in chunks of LiveChunkFrames, logging each chunk's position; silence once
// the module has ended.
static void MixFrames(int16_t *out, uint32_t frames)
{
    while (frames > 0) {
        uint32_t n = frames < (uint32_t)LiveChunkFrames ? frames : (uint32_t)LiveChunkFrames;
        size_t got = 0;
        if (Module && EndFrame == UINT64_MAX) {
            int32_t order = openmpt_module_get_current_order(Module);
            int32_t row = openmpt_module_get_current_row(Module);
            got = openmpt_module_read_interleaved_stereo(Module, DeviceRate, n, out);
            if (got > 0)
                LogMixedChunk(order, row, (uint32_t)got);
            if (got < n)
                EndFrame = Mixed.load();
        }
        memset(out + 2 * got, 0, (n - got) * 4);
        if (got < n)
            Mixed.fetch_add(n - got);
        out += 2 * n;
        frames -= n;
    }
}

static void MixAudio(void *, Uint8 *stream, int length)
{
    // What this call mixes is heard after the buffer the device holds now.
    PublishAudiblePosition(DeviceFrames);
    MixFrames((int16_t *)stream, (uint32_t)length / 4);
    // The listener's level, read once a buffer: a change is heard from the next buffer on.
    // Silence is zeros, not a quiet mix.
    int32_t level = Level.load();
    int16_t *samples = (int16_t *)stream;
    size_t count = (size_t)length / 2;
    if (level <= 0)
        memset(stream, 0, (size_t)length);
    else if (level < 100)
        for (size_t i = 0; i < count; i++)
            samples[i] = (int16_t)(samples[i] * level / 100);
    Applied.store(level);
}

void SetListeningLevel(int32_t percent)
{
    Level.store(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}

int32_t AppliedListeningLevel()
{
    return Applied.load();
}

static SDL_AudioDeviceID OpenDevice(SDL_AudioSpec *have)
{
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
#ifdef __EMSCRIPTEN__
    // The browser calls the mixer on the page's main thread, between animation frames; a
    // longer buffer rides out a slow frame. The audible position allows for it.
    want.samples = 2048;
#endif
    want.callback = MixAudio;
    return SDL_OpenAudioDevice(nullptr, 0, &want, have,
                               SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
}

// libasound reports a missing sound card with lines of its own on stderr while SDL probes
// it; our one notice says it all. SDL loads the same library, so its handler is ours to set.
// Where there is no libasound (another system) nothing happens.
static void SilentAlsaError(const char *, int, const char *, int, const char *, ...) {}

static void QuietAlsa()
{
#ifdef __EMSCRIPTEN__
    return;  // a browser has no libasound, and this build's dlopen aborts
#endif
    static void *alsa = SDL_LoadObject("libasound.so.2");
    if (!alsa)
        return;
    typedef int (*SetHandler)(void (*)(const char *, int, const char *, int, const char *, ...));
    if (SetHandler set = (SetHandler)SDL_LoadFunction(alsa, "snd_lib_error_set_handler"))
        set(SilentAlsaError);
}

// SDL reports a device that went away (a headset unplugged) as an event, from whichever thread
// found out; the main thread acts on it at its next pass.
static int WatchDeviceRemoval(void *, SDL_Event *event)
{
    if (event->type == SDL_AUDIODEVICEREMOVED && !event->adevice.iscapture && Device &&
        event->adevice.which == Device)
        DeviceRemoved.store(true);
    return 1;
}

void StartAudio()
{
    SDL_AudioSpec have;
    QuietAlsa();
    const char *reason = "";
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = SDL_GetError();
    } else if (SDL_strcmp(SDL_GetCurrentAudioDriver(), "dummy") == 0) {
        // SDL's stand-in device pulls audio only roughly in real time.
        reason = "SDL's dummy driver";
    } else if (!(Device = OpenDevice(&have))) {
        reason = SDL_GetError();
    }
    if (Device) {
        DeviceFrames = have.samples;
        DeviceRate = have.freq;
        AudioSubsystemOpen = true;
        DeviceRemoved.store(false);
        SDL_AddEventWatch(WatchDeviceRemoval, nullptr);
    } else {
        // Without a sound card the main thread mixes by the clock and nobody hears it, so the
        // demo keeps its true length and its pictures stay in step with the music.
        fprintf(stderr, "%s: no audio device (%s); playing without sound\n", ProgramName, reason);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ClockPaced = true;
        DeviceFrames = 0;
        DeviceRate = 44100;
    }
    PaceSet = false;
    FastFrames = 0;
    AudioStarted = true;
    ResetPositionLog();
}

bool PlayModule()
{
    openmpt_module *module = CreatePlayableModule();
    if (!module)
        return false;
    if (ClockPaced) {
        Module = module;
        ResetPositionLog();
        // The music starts at the clock's tick 0: ResetClock follows at once.
        PacedFrames = 0;
        PacedFrom = 0;
        PaceSet = true;
        return true;
    }
    SDL_LockAudioDevice(Device);
    Module = module;
    ResetPositionLog();
    SDL_UnlockAudioDevice(Device);
    if (!MusicHeld)
        SDL_PauseAudioDevice(Device, 0);
    return true;
}

static void CloseDevice();

// The device went away: its thread is stopped, and the music goes on from what it had mixed,
// by the clock, unheard.
static void PlayOnWithoutDevice()
{
    CloseDevice();
    fprintf(stderr, "%s: the audio device went away; playing on without sound\n", ProgramName);
    ClockPaced = true;
    PaceSet = false;
    DeviceFrames = 0;
}

void PaceMusic(uint32_t now)
{
    if (DeviceRemoved.exchange(false) && Device)
        PlayOnWithoutDevice();
    if (!ClockPaced || !Module)
        return;
    static int16_t scratch[2 * LiveChunkFrames];
    if (!PaceSet) {
        PacedFrames = Mixed.load();
        PacedFrom = now;
        PaceSet = true;
    }
    // However long the pass, the mix catches up all of it, as a sound card would have played
    // it: the music never falls behind the clock.
    uint64_t due = PacedFrames + (uint64_t)(now - PacedFrom) * (uint32_t)DeviceRate / 1000;
    while (Mixed.load() < due) {
        uint64_t left = due - Mixed.load();
        MixFrames(scratch, left < LiveChunkFrames ? (uint32_t)left : (uint32_t)LiveChunkFrames);
    }
    PublishAudiblePosition(0);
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
        SDL_DelEventWatch(WatchDeviceRemoval, nullptr);
        SDL_CloseAudioDevice(Device);
        Device = 0;
    }
}

void StopMusic()
{
    CloseDevice();
    if (ClockPaced)
        Module = nullptr;  // the paced mix stops with it
    MusicStopped = true;
}

void ShutdownAudio()
{
    if (!AudioStarted)
        return;
    CloseDevice();
    Module = nullptr;
    FreeModule();
    if (AudioSubsystemOpen)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    AudioSubsystemOpen = false;
    AudioStarted = false;
    ClockPaced = false;
}

void PollMusicEnd()
{
    if (ModuleFinished.load())
        MusicStopped = true;
}

void HoldMusic(bool hold)
{
    MusicHeld = hold;
    if (Device && Module)
        SDL_PauseAudioDevice(Device, hold ? 1 : 0);
}

void SkipMusic(uint32_t milliseconds)
{
    if (ClockPaced || !Device || !Module)
        return;
    static int16_t scratch[2 * LiveChunkFrames];
    SDL_LockAudioDevice(Device);
    uint64_t due = Mixed.load() + (uint64_t)milliseconds * (uint32_t)DeviceRate / 1000;
    while (Mixed.load() < due && EndFrame == UINT64_MAX) {
        uint64_t left = due - Mixed.load();
        MixFrames(scratch, left < LiveChunkFrames ? (uint32_t)left : (uint32_t)LiveChunkFrames);
    }
    SDL_UnlockAudioDevice(Device);
}

void MixFastTick(uint32_t tick)
{
    enum { FastRate = 44100, FramesPerTick = 630 };
    static int16_t scratch[2 * FramesPerTick];
    if (!Module || EndFrame != UINT64_MAX)
        return;
    // A tick at a time, as the offline back-end renders a frame's worth, so that the position
    // after each tick is the one an offline render reports.
    while (FastFrames < (uint64_t)tick * FramesPerTick) {
        uint64_t left = (uint64_t)tick * FramesPerTick - FastFrames;
        size_t got = openmpt_module_read_interleaved_stereo(
            Module, FastRate, left < FramesPerTick ? (size_t)left : (size_t)FramesPerTick, scratch);
        if (got == 0) {
            EndFrame = Mixed.load();
            ModuleFinished.store(true);
            return;
        }
        FastFrames += got;
        int32_t order = openmpt_module_get_current_order(Module);
        int32_t row = openmpt_module_get_current_row(Module);
        LogMixedChunk(order, row, (uint32_t)got);
        Audible.store((uint32_t)(order & 0xFFFF) | ((uint32_t)row << 16));
    }
}

void PositionLiveMusic(uint32_t tick)
{
    HoldMusic(true);
    if (!Module)
        return;
    if (Device)
        SDL_LockAudioDevice(Device);
    PositionModule(Module, tick, false);
    FastFrames = (uint64_t)tick * MusicFramesPerTick;
    PaceSet = false;  // without a device the pace starts again from the seek
    PositionLogCount = 0;
    EndFrame = UINT64_MAX;
    ModuleFinished.store(false);
    int32_t order = openmpt_module_get_current_order(Module);
    int32_t row = openmpt_module_get_current_row(Module);
    Audible.store((uint32_t)(order & 0xFFFF) | ((uint32_t)row << 16));
    if (Device)
        SDL_UnlockAudioDevice(Device);
}

void ShowAudiblePosition(int32_t order, int32_t row)
{
    HoldMusic(true);
    Audible.store((uint32_t)(order & 0xFFFF) | ((uint32_t)row << 16));
}

void EndFastMix()
{
    PaceSet = false;  // without a device the pace starts again from here
    HoldMusic(false);
}
