// The offline back-end: every pass of the main loop becomes one output frame at a fixed frame
// rate; the frames and the audio go to the renderer's sinks instead of a screen and a device.
// Its clock stands at the tick of the next output frame, and its music is made on the main
// thread in step with it.
#pragma once
#include <cstddef>
#include <cstdint>

enum { OfflineSampleRate = 44100, OfflineFramesPerTick = 630 };

struct OfflineRun {
    // Output frame k shows tick floor(k x 70 x fpsDen / fpsNum).
    uint32_t fpsNum = 70;
    uint32_t fpsDen = 1;
    // Each written frame (640x480 0x00RRGGBB) with the tick it shows and the position of
    // its pass; false stops the run.
    bool (*frame)(const uint32_t *pixels, uint32_t tick, int32_t order, int32_t row, void *user) = nullptr;
    // The audio that follows each written frame, interleaved stereo int16 at 44.1 kHz.
    bool (*audio)(const int16_t *samples, size_t frames, void *user) = nullptr;
    void *user = nullptr;
};

void SetOfflineRun(const OfflineRun &run);
// Frames written so far, and whether a sink asked to stop.
uint64_t OfflineFramesWritten();
bool OfflineSinkFailed();
// Tick shown by output frame k.
uint32_t OfflineTickOfFrame(uint64_t k, uint32_t fpsNum, uint32_t fpsDen);
// Seeks render the music from its start, so that the audio after them is the very same as an
// uninterrupted run's (a capture that writes audio asks for it); otherwise from a little before
// the keyframe, which gives the same positions.
void SetExactMusicSeeks(bool exact);

// Within the back-end, between its presenter (which keeps the clock: frames are its time) and
// its music: whether the latest pass wrote a frame with an audio sink to follow it (asked once,
// it is then no longer owed), that audio handed on, and the clock put at tick by a seek.
bool TakeOwedAudio();
void WriteOwedAudio(const int16_t *samples, size_t frames);
void SetOfflineClock(uint32_t tick);
