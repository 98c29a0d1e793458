// The clock seam: the demo's time in ticks of 1/70 s. Each program links one clock: SDL's
// (platform/sdl) plays in real time, the offline one (platform/offline) stands at the tick of
// the next output frame. Reading the clock never moves anything: the main loop reads it once
// a pass and hands the reading on (AdvanceMusic).
#pragma once
#include <cstdint>

void ResetClock();
uint32_t ReadClock();
// The clock's time in microseconds, finer than a tick, for the main loop to measure what its
// own work costs. The offline clock's stands still within a pass.
uint64_t ReadClockMicroseconds();

// The viewer's pause: the clock stands still and the music is held where it is, until it is
// released; then both go on from there together. StepClock, while held, moves the clock one
// tick on; the music catches up with the steps when released.
void HoldClock(bool hold);
void StepClock();
// A run that starts further on: from BeginFastRun (called before PlayModule) to EndFastRun the
// clock is a tick of its own that only AdvanceFastRun moves, a pass at a time, and the music is
// rendered in step with it, 1/70 s a tick, unheard; from EndFastRun the clock runs on in real
// time from that tick and the music is heard from where it stands.
void BeginFastRun();
void AdvanceFastRun();
void EndFastRun();
