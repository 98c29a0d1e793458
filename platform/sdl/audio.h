// The live music's position bookkeeping: the audio thread mixes ahead of what is heard,
// so the position reported is that of the chunk now leaving the device.
#pragma once
#include <cstdint>

enum { LiveChunkFrames = 64 };

// Audio thread: forget everything (start of playback).
void ResetPositionLog();
// Audio thread: a chunk of frames mixed at zero-based order and row.
void LogMixedChunk(int32_t order, int32_t row, uint32_t frames);
// Audio thread: the device still holds deviceFrames of what was mixed; publish the
// position now audible. Before anything is audible the position is order 0, row 0.
void PublishAudiblePosition(uint32_t deviceFrames);
// Any thread: the published zero-based position.
void ReadAudiblePosition(int32_t *order, int32_t *row);
// Frames mixed so far, and the device's rate in frames per second.
uint64_t MixedFrames();
int AudioOutputRate();
// Main thread, once per pass, with the clock's milliseconds since it was reset: without a
// sound device (none at the start, or it went away) the music is mixed here, up to that time
// (and thrown away), so that its position keeps to the clock. The music starts at the
// clock's 0; after the device went away, the next call sets where the two meet again.
void PaceMusic(uint32_t now);
// Main thread, once per pass: a module that has played out and been heard ends the demo.
void PollMusicEnd();

// Main thread, for the viewer's pause: the device stops taking music (or starts, when hold
// is false); a device still to be started by PlayModule stays stopped while held.
void HoldMusic(bool hold);
// Main thread, while held: the music moves on by milliseconds, unheard (the steps taken while
// paused). Without a device the clock's pace does it.
void SkipMusic(uint32_t milliseconds);
// Main thread, in a fast run: the music rendered up to tick x 630 frames at 44.1 kHz (as the
// offline back-end renders it), its position then the audible one.
void MixFastTick(uint32_t tick);
// Main thread, at the end of a fast run: the music goes on from where it stands, heard.
void EndFastMix();
// Main thread, a seek: the music put at tick x 630 frames of 44.1 kHz audio and held, as a
// fast run at that tick has it; its position is the audible one at once. MixFastTick renders
// on from there.
void PositionLiveMusic(uint32_t tick);
// Main thread, a seek running forward: the zero-based position reported, the music untouched.
void ShowAudiblePosition(int32_t order, int32_t row);
