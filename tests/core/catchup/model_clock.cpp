// The clock seam on the model's time. The music is the live one without a device, mixed by
// this clock, as on a machine with no sound card.
#include "platform/sdl/audio.h"
#include "core/clock.h"
#include "core/music.h"
#include "core/music_output.h"
#include "tests/core/catchup/model.h"

uint64_t ModelNow;

void ResetClock()
{
    ModelNow = 0;
}

uint32_t ReadClock()
{
    return TicksFromMilliseconds((uint32_t)(ModelNow / 1000));
}

void AdvanceMusic(uint32_t)
{
    PaceMusic((uint32_t)(ModelNow / 1000));
    PollMusicEnd();
}

uint64_t ReadClockMicroseconds()
{
    return ModelNow;
}

// Nothing here pauses or starts further on.
void HoldClock(bool) {}
void StepClock() {}
void BeginFastRun() {}
void AdvanceFastRun() {}
void EndFastRun() {}
// The loop under test never seeks.
void SeekMusic(uint32_t) {}
void StepSeekMusic(uint32_t) {}
void FinishSeek(uint32_t) {}
