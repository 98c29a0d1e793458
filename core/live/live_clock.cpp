// The live clock: SDL's millisecond counter, less any time the process was stopped.
#include <SDL.h>

#include "core/live/live_audio.h"
#include "core/music.h"
#include "core/signals.h"

static uint32_t ClockBase;    // SDL's milliseconds at tick 0, moved on by each stop
static uint32_t LastReading;  // SDL's milliseconds at the previous reading

void ResetClock()
{
    ClockBase = LastReading = SDL_GetTicks();
}

uint32_t ReadClock()
{
    uint32_t now = SDL_GetTicks();
    // Stopped and continued (Ctrl+Z, SIGSTOP): the audio thread stood still with the rest, so
    // the time since the last reading leaves the clock too, and the demo goes on from where
    // its music stands instead of hurrying to catch up. A suspended machine needs nothing:
    // SDL's counter does not run while it sleeps.
    if (TakeContinueSignal())
        ClockBase += now - LastReading;
    LastReading = now;
    uint32_t elapsed = now - ClockBase;  // wraps correctly on 32 bits
    PaceMusic(elapsed);
    PollMusicEnd();
    return TicksFromMilliseconds(elapsed);
}

uint64_t ReadClockMicroseconds()
{
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const uint64_t count = SDL_GetPerformanceCounter();
    return count / frequency * 1000000 + count % frequency * 1000000 / frequency;
}
