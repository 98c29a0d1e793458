// The live clock: SDL's millisecond counter, less any time the process was stopped.
#include <SDL.h>

#include "platform/sdl/audio.h"
#include "core/clock.h"
#include "core/music.h"
#include "core/music_output.h"
#include "core/signals.h"

static uint32_t ClockBase;    // SDL's milliseconds at tick 0, moved on by each stop
static uint32_t LastReading;  // SDL's milliseconds at the previous reading
static bool Held;             // the viewer's pause
static uint32_t HeldElapsed;  // the clock's milliseconds while held, moved on by steps
static uint32_t HeldFrom;     // the clock's milliseconds when the hold began
static bool Fast;             // a fast run: the clock is FastTick
static uint32_t FastTick;
static uint32_t ReadElapsed;  // the clock's milliseconds at the latest reading

void ResetClock()
{
    ClockBase = LastReading = SDL_GetTicks();
}

// The clock's milliseconds now.
static uint32_t Elapsed()
{
    uint32_t now = SDL_GetTicks();
    // Stopped and continued (Ctrl+Z, SIGSTOP): the audio thread stood still with the rest, so
    // the time since the last reading leaves the clock too, and the demo goes on from where
    // its music stands instead of hurrying to catch up. A suspended machine needs nothing:
    // SDL's counter does not run while it sleeps.
    if (TakeContinueSignal())
        ClockBase += now - LastReading;
    LastReading = now;
    return now - ClockBase;  // wraps correctly on 32 bits
}

// The first millisecond of tick.
static uint32_t MillisecondsOfTick(uint32_t tick)
{
    uint32_t ms = (uint32_t)((uint64_t)tick * 1000 / 70);
    while (TicksFromMilliseconds(ms) < tick)
        ms++;
    while (ms > 0 && TicksFromMilliseconds(ms - 1) >= tick)
        ms--;
    return ms;
}

// The clock runs on from elapsed milliseconds.
static void RunFrom(uint32_t elapsed)
{
    uint32_t now = SDL_GetTicks();
    TakeContinueSignal();
    ClockBase = now - elapsed;
    LastReading = now;
}

uint32_t ReadClock()
{
    if (Fast)
        return FastTick;
    uint32_t elapsed = Elapsed();
    ReadElapsed = elapsed;
    if (Held)
        return TicksFromMilliseconds(HeldElapsed);
    return TicksFromMilliseconds(elapsed);
}

// The music follows the pass's reading: a fast run renders up to its tick; without a sound
// device the music is mixed up to the milliseconds read, so that its position keeps to the
// clock (held, it stands).
void AdvanceMusic(uint32_t tick)
{
    if (Fast)
        MixFastTick(tick);
    else if (!Held)
        PaceMusic(ReadElapsed);
    PollMusicEnd();
}

uint64_t ReadClockMicroseconds()
{
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const uint64_t count = SDL_GetPerformanceCounter();
    return count / frequency * 1000000 + count % frequency * 1000000 / frequency;
}

void HoldClock(bool hold)
{
    if (hold == Held || Fast)
        return;
    if (hold) {
        HeldElapsed = HeldFrom = Elapsed();
        HoldMusic(true);
    } else {
        SkipMusic(HeldElapsed - HeldFrom);
        RunFrom(HeldElapsed);
        HoldMusic(false);
    }
    Held = hold;
}

void StepClock()
{
    if (Held)
        HeldElapsed = MillisecondsOfTick(TicksFromMilliseconds(HeldElapsed) + 1);
}

void SeekMusic(uint32_t tick)
{
    MusicStopped = false;
    PositionLiveMusic(tick);
    if (Fast)
        FastTick = tick;
}

void StepSeekMusic(uint32_t tick)
{
    MusicStopped = false;
    int32_t order, row;
    MusicPositionAtTick(tick, &order, &row);
    ShowAudiblePosition(order - 1, row - 1);
}

// A fast run goes on from tick; otherwise the clock runs (or, paused, stands) at tick and the
// music is heard from there.
void FinishSeek(uint32_t tick)
{
    SeekMusic(tick);
    if (Fast) {
        FastTick = tick;
        return;
    }
    uint32_t ms = MillisecondsOfTick(tick);
    if (Held) {
        HeldElapsed = HeldFrom = ms;
        return;  // the release lets the music go on
    }
    RunFrom(ms);
    EndFastMix();
}

void BeginFastRun()
{
    Fast = true;
    FastTick = 0;
    HoldMusic(true);
}

void AdvanceFastRun()
{
    FastTick++;
}

void EndFastRun()
{
    if (!Fast)
        return;
    Fast = false;
    RunFrom(MillisecondsOfTick(FastTick));
    EndFastMix();
}
