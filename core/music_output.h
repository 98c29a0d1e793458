// The music's output seam: where the module is heard. SDL's audio device plays it live
// (platform/sdl); the offline renderer makes it on the main thread in step with the clock and
// hands it to its sinks (platform/offline). What every output shares is in core/music.h.
#pragma once
#include <cstdint>

void StartAudio();
// Plays the module read last (ReadModuleFile); false after printing one line when
// libopenmpt cannot play it.
bool PlayModule();
// Once a pass, with the clock's reading of that pass: the music made up to that time where
// the output makes it on the main thread (no sound device, a fast run, offline), and a module
// that has played out and been heard noted as stopped (MusicStopped).
void AdvanceMusic(uint32_t tick);
int32_t MusicOrder();  // zero-based order + 1
int32_t MusicRow();    // zero-based row + 1
void StopMusic();
void ShutdownAudio();
// The listener's level, 0 to 100 percent of the music's own (0 is silence). The live output
// scales what it mixes for the device by it from the next buffer on; the offline output
// writes the music as made, whatever the level.
void SetListeningLevel(int32_t percent);
// The level the live output applied to the latest buffer it mixed for a device; -1 before
// the first, and offline.
int32_t AppliedListeningLevel();

// A seek. SeekMusic puts the music, unheard, where an uninterrupted run has it at the start of
// tick's pass (tick x 630 frames of 44.1 kHz audio played), and the clock at tick. While a seek
// runs forward through ticks, StepSeekMusic only makes the music report tick's position,
// rendering nothing; FinishSeek then puts the music at tick, makes tick the clock's value and
// lets the music be heard from there (a fast run goes on instead).
void SeekMusic(uint32_t tick);
void StepSeekMusic(uint32_t tick);
void FinishSeek(uint32_t tick);
