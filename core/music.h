// Music and clock. The live back-end plays through SDL audio; the offline back-end
// renders on the main thread in step with a virtual tick.
#pragma once
#include <cstdint>

extern bool MusicStopped;

void StartAudio();
void PlayModule(const char *name);
int32_t MusicOrder();  // zero-based order + 1
int32_t MusicRow();    // zero-based row + 1
void StopMusic();
void ShutdownAudio();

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
// clock is a tick of its own that only AdvanceFastRun moves, and the music is rendered in step
// with it, 1/70 s a tick, unheard; from EndFastRun the clock runs on in real time from that
// tick and the music is heard from where it stands.
void BeginFastRun();
void AdvanceFastRun();
void EndFastRun();

// Shared by both back-ends: the whole module file, and libopenmpt's module made from it.
struct openmpt_module;
// Reads the module whole; on any failure prints one line naming the file and the reason
// and ends the process with code 1.
openmpt_module *LoadModule(const char *name);
void FreeModule();
// Ticks from elapsed milliseconds: elapsed x 0.07 in single precision, truncated.
uint32_t TicksFromMilliseconds(uint32_t elapsed);
