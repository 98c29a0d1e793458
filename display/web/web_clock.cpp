// The browser's clock: the page's high-resolution time, read at each pass of the loop.
#include <emscripten.h>

#include "core/live/live_audio.h"
#include "core/music.h"

static double ClockBase;

void ResetClock()
{
    ClockBase = emscripten_get_now();
}

uint32_t ReadClock()
{
    PollMusicEnd();
    // Milliseconds since the reset, on 32 bits like the other clocks.
    return TicksFromMilliseconds((uint32_t)(uint64_t)(emscripten_get_now() - ClockBase));
}
