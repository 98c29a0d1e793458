// What every music output shares: the module file, libopenmpt's module made from it, where
// the music stands at a tick. The outputs themselves are behind core/music_output.h.
#pragma once
#include <cstddef>
#include <cstdint>

extern bool MusicStopped;

// The position, counted from 1 as MusicOrder and MusicRow count, that the music reports at the
// start of tick's pass: the row of the last frame played (a row is 8.4 ticks).
void MusicPositionAtTick(uint32_t tick, int32_t *order, int32_t *row);

struct openmpt_module;
// The one line for music that cannot be played: "cannot play music "NAME": REASON".
void ReportMusicFailure(const char *name, const char *reason);
// Keeps the module file's bytes (taken over: freed by FreeModule), name for the messages.
void KeepModuleImage(uint8_t *image, size_t size, const char *name);
// libopenmpt's module from the kept image, set up as every run plays it; null after printing
// "cannot play music" and the reason when there is none or libopenmpt cannot play it.
openmpt_module *CreatePlayableModule();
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
