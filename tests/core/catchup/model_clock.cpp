// The clock seam on the model's time. The music is the live one without a device, mixed by
// this clock, as on a machine with no sound card.
#include "core/live/live_audio.h"
#include "core/music.h"
#include "tests/core/catchup/model.h"

uint64_t ModelNow;

void ResetClock()
{
    ModelNow = 0;
}

uint32_t ReadClock()
{
    uint32_t ms = (uint32_t)(ModelNow / 1000);
    PaceMusic(ms);
    PollMusicEnd();
    return TicksFromMilliseconds(ms);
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
