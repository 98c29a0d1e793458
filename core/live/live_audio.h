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
// Frames mixed so far.
uint64_t MixedFrames();
// Main thread, once per pass, with the clock's milliseconds: without a sound device the
// music is mixed here, up to that time (and thrown away), so that its position keeps to the
// clock.
void PaceMusic(uint32_t now);
// Main thread, once per pass: a module that has played out and been heard ends the demo.
void PollMusicEnd();
