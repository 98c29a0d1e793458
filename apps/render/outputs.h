// What demo_render writes: PNG frames, a WAV file, and video through the ffmpeg program.
// Every file is written the way core/output_file.h writes outputs: a regular file under a
// temporary name renamed only once it is complete, a device or FIFO directly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/output_file.h"

// PNG: one file per frame, DIR/frame_NNNNNN.png.
bool WritePngFrame(const std::string &directory, uint64_t index, const uint32_t *pixels,
                   int width, int height, std::string *error);

// WAV: 44.1 kHz stereo 16-bit, header completed at the end.
struct WavWriter {
    OutputFile out;
    uint64_t frames = 0;
};
bool OpenWav(WavWriter *wav, const std::string &path, std::string *error);
bool WriteWav(WavWriter *wav, const int16_t *samples, size_t frames);
bool FinishWav(WavWriter *wav, std::string *error);
void AbandonWav(WavWriter *wav);

// Video: raw frames piped to ffmpeg; the audio kept in a WAV beside it and muxed in once the
// run has ended, so neither pipe can stall the other.
struct VideoSettings {
    int width = 640, height = 480;
    uint32_t fpsNum = 70, fpsDen = 1;
    // Lossless: FFV1 in RGB with FLAC audio in Matroska. Otherwise H.264 with AAC audio, in
    // Matroska when the name ends in ".mkv" and in MP4 otherwise.
    bool lossless = false;
    int crf = 16;
    const char *preset = "veryfast";
    // 4:2:0 colour instead of 4:4:4: sharp only when every frame pixel covers a whole 2x2
    // block of the video.
    bool subsampled = false;
};

struct VideoWriter {
    // The work folder is "<video>.partial.d" beside the video, or one in the temporary folder
    // when the video is written directly (a device, a FIFO): ffmpeg writes the encoded frames
    // and the finished video there, which is then moved into place or copied to the device.
    std::string path, workDirectory;
    bool workInTemporary = false;
    FILE *pipe = nullptr;
    int pid = -1;
    WavWriter audio;
    uint64_t frames = 0;
    VideoSettings settings;
};
// Whether name is one of x264's presets (ultrafast to placebo).
bool IsX264Preset(const char *name);
// Starting ffmpeg is the platform's own (posix/, windows/); FfmpegWhere says where to get it.
bool FfmpegAvailable();
extern const char FfmpegWhere[];
bool OpenVideoWriter(VideoWriter *video, const std::string &path, const VideoSettings &settings,
                     std::string *error);
bool WriteVideoFrame(VideoWriter *video, const uint32_t *pixels);
bool WriteVideoAudio(VideoWriter *video, const int16_t *samples, size_t frames);
// A chapter: from the video frame it starts at (counted from 0) to the next one's, the last
// to the end.
struct VideoChapter {
    uint64_t frame;
    std::string name;
};
bool FinishVideoWriter(VideoWriter *video, const std::vector<VideoChapter> &chapters,
                       std::string *error);
void AbandonVideoWriter(VideoWriter *video);

// For the platform's video part: ffmpeg started on the given arguments (after the program's
// name) with a pipe to its input in video->pipe; the pipe closed and ffmpeg waited for, true
// when it succeeded; ffmpeg stopped on an abandoned run (harmless when it is not running); and
// ffmpeg run to its end with no input, true when it succeeded.
bool StartEncoder(VideoWriter *video, const std::vector<std::string> &args);
bool EndEncoder(VideoWriter *video);
void StopEncoder(VideoWriter *video);
bool RunFfmpeg(const std::vector<std::string> &args);
// The number of video frames in a finished file, by ffprobe (0 when it cannot read the file);
// false when there is no ffprobe to ask.
bool CountVideoFrames(const std::string &path, uint64_t *frames);
// For a signal handler: ffmpeg killed and waited for, with only async-signal-safe calls.
void KillEncoderNow();
// rename() that replaces an existing target on every platform (Windows' keeps it).
bool MoveIntoPlace(const std::string &from, const std::string &to);
