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
// The listener's level, 0 to 100 percent of the music's own (0 is silence). The live back-end
// scales what it mixes for the device by it from the next buffer on; the offline back-end
// writes the music as made, whatever the level.
void SetListeningLevel(int32_t percent);
// The level the live back-end applied to the latest buffer it mixed for a device; -1 before
// the first, and offline.
int32_t AppliedListeningLevel();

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

// A seek. SeekMusic puts the music, unheard, where an uninterrupted run has it at the start of
// tick's pass (tick x 630 frames of 44.1 kHz audio played), and the clock at tick. While a seek
// runs forward through ticks, StepSeekMusic only makes the music report tick's position,
// rendering nothing; FinishSeek then puts the music at tick, makes tick the clock's value and
// lets the music be heard from there (a fast run goes on instead).
void SeekMusic(uint32_t tick);
void StepSeekMusic(uint32_t tick);
void FinishSeek(uint32_t tick);
// The position, counted from 1 as MusicOrder and MusicRow count, that the music reports at the
// start of tick's pass: the row of the last frame played (a row is 8.4 ticks).
void MusicPositionAtTick(uint32_t tick, int32_t *order, int32_t *row);

// Shared by both back-ends: the whole module file, and libopenmpt's module made from it.
struct openmpt_module;
// Reads the module whole; on any failure prints one line naming the file and the reason
// and ends the process with code 1.
openmpt_module *LoadModule(const char *name);
void FreeModule();
// The module made anew from its file, as at its start.
openmpt_module *RestartModule();
// Puts the module at tick x 630 frames of 44.1 kHz audio from its start, rendering the rows
// before that point from a little earlier (preRollRows) so that notes struck there sound on.
// The order and row it then reports are those of an uninterrupted run; the sound is that of
// one only when exact is set, which renders from the very start.
void PositionModule(openmpt_module *module, uint32_t tick, bool exact);
enum { MusicFramesPerTick = 630, MusicRate = 44100 };
// Ticks from elapsed milliseconds: elapsed x 0.07 in single precision, truncated.
uint32_t TicksFromMilliseconds(uint32_t elapsed);
