// The live clock: SDL's millisecond counter.
#include <SDL.h>

#include "core/live/live_audio.h"
#include "core/music.h"

static uint32_t ClockBase;

void ResetClock()
{
    ClockBase = SDL_GetTicks();
}

uint32_t ReadClock()
{
    uint32_t now = SDL_GetTicks();
    PaceMusic(now);
    PollMusicEnd();
    return TicksFromMilliseconds(now - ClockBase);  // wraps correctly on 32 bits
}
