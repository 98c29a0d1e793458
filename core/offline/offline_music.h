// Offline music and clock: libopenmpt renders on the main thread, and tick t means
// exactly t x 630 stereo frames of 44.1 kHz audio, so position and tick are locked.
#pragma once
#include <cstddef>
#include <cstdint>

enum { OfflineSampleRate = 44100, OfflineFramesPerTick = 630 };

// Renders the music up to tick x 630 frames and makes tick the clock's value. Returns the
// stereo frames rendered by this call (interleaved int16 in *audio, valid until the next
// call). When the module has played to its end the music counts as stopped.
size_t AdvanceOfflineClock(uint32_t tick, const int16_t **audio);
// Seeks render the music from its start, so that the audio after them is the very same as an
// uninterrupted run's (a capture that writes audio asks for it); otherwise from a little before
// the keyframe, which gives the same positions.
void SetExactMusicSeeks(bool exact);
