// What demo_render writes: PNG frames, a WAV file, and video through the ffmpeg program.
// Every file is written under a temporary name and renamed only once it is complete.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Doubles each pixel when scale is 2; returns the frame to write (the input at scale 1).
const uint32_t *ScaleFrame(const uint32_t *frame, int scale);

// PNG: one file per frame, DIR/frame_NNNNNN.png.
bool WritePngFrame(const std::string &directory, uint64_t index, const uint32_t *pixels,
                   int width, int height, std::string *error);

// WAV: 44.1 kHz stereo 16-bit, header completed at the end.
struct WavWriter {
    std::string path, temporary;
    FILE *file = nullptr;
    uint64_t frames = 0;
};
bool OpenWav(WavWriter *wav, const std::string &path, std::string *error);
bool WriteWav(WavWriter *wav, const int16_t *samples, size_t frames);
bool FinishWav(WavWriter *wav, std::string *error);
void AbandonWav(WavWriter *wav);

// Video: raw frames piped to ffmpeg (H.264); the audio kept in a WAV beside it and muxed
// in (AAC) once the run has ended, so neither pipe can stall the other.
struct VideoWriter {
    std::string path, workDirectory;
    FILE *pipe = nullptr;
    int pid = -1;
    WavWriter audio;
    uint64_t frames = 0;
};
// The video back-end is the platform's own (posix/, windows/); FfmpegWhere says where to get ffmpeg.
bool FfmpegAvailable();
extern const char FfmpegWhere[];
bool OpenVideo(VideoWriter *video, const std::string &path, int width, int height,
               uint32_t fpsNum, uint32_t fpsDen, std::string *error);
bool WriteVideoFrame(VideoWriter *video, const uint32_t *pixels, int width, int height);
bool WriteVideoAudio(VideoWriter *video, const int16_t *samples, size_t frames);
bool FinishVideo(VideoWriter *video, std::string *error);
void AbandonVideo(VideoWriter *video);
