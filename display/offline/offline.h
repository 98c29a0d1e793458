// The offline presenter: every pass of the main loop becomes one output frame at a fixed
// frame rate; the frames and the audio go to the renderer's sinks instead of a screen.
#pragma once
#include <cstddef>
#include <cstdint>

struct OfflineRun {
    // Output frame k shows tick floor(k x 70 x fpsDen / fpsNum).
    uint32_t fpsNum = 70;
    uint32_t fpsDen = 1;
    // Output starts once the music has passed this position and stops once it has passed
    // the second; positions in the script's 1-based convention, 0:0 for none.
    int32_t fromOrder = 0, fromRow = 0;
    int32_t toOrder = 0, toRow = 0;
    // Each written frame (640x480 0x00RRGGBB) with the tick it shows and the position of
    // its pass; false stops the run.
    bool (*frame)(const uint32_t *pixels, uint32_t tick, int32_t order, int32_t row, void *user) = nullptr;
    // The audio that follows the last written frame, interleaved stereo int16 at 44.1 kHz.
    bool (*audio)(const int16_t *samples, size_t frames, void *user) = nullptr;
    void *user = nullptr;
};

void SetOfflineRun(const OfflineRun &run);
// Frames written so far, and whether a sink asked to stop.
uint64_t OfflineFramesWritten();
bool OfflineSinkFailed();
// Tick shown by output frame k.
uint32_t OfflineTickOfFrame(uint64_t k, uint32_t fpsNum, uint32_t fpsDen);
