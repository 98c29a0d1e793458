#include "apps/render/outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <unistd.h>
#include <vector>

static std::string SystemError(const std::string &what)
{
    return what + ": " + strerror(errno);
}

// std::filesystem's rename replaces an existing target on Windows too, where rename() fails.
bool MoveIntoPlace(const std::string &from, const std::string &to)
{
    std::error_code failed;
    std::filesystem::rename(from, to, failed);
    if (failed)
        errno = failed.default_error_condition().value();
    return !failed;
}

static bool MakeVideoWorkDirectory(VideoWriter *video, std::string *error)
{
    video->workDirectory = video->path + ".partial.d";
    std::error_code failed;
    std::filesystem::create_directory(video->workDirectory, failed);
    if (failed) {
        errno = failed.default_error_condition().value();
        *error = SystemError("cannot write " + video->path);
        return false;
    }
    return true;
}

static void RemoveVideoWorkDirectory(VideoWriter *video)
{
    if (video->workDirectory.empty())
        return;
    std::error_code ignored;  // nothing left to tell: the video is finished or abandoned
    std::filesystem::remove(video->workDirectory + "/video.mkv", ignored);
    std::filesystem::remove(video->workDirectory + "/audio.wav", ignored);
    std::filesystem::remove(video->workDirectory, ignored);
}

// ---------------------------------------------------------------------------- WAV

static void PutLE(uint8_t *p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

static bool WriteWavHeader(FILE *f, uint64_t frames)
{
    uint64_t data = frames * 4;
    if (data > 0xFFFFFFFFull - 36)
        data = 0xFFFFFFFFull - 36;
    uint8_t h[44];
    memcpy(h, "RIFF", 4);
    PutLE(h + 4, (uint32_t)(36 + data), 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    PutLE(h + 16, 16, 4);
    PutLE(h + 20, 1, 2);          // PCM
    PutLE(h + 22, 2, 2);          // stereo
    PutLE(h + 24, 44100, 4);
    PutLE(h + 28, 44100 * 4, 4);  // bytes per second
    PutLE(h + 32, 4, 2);          // bytes per frame
    PutLE(h + 34, 16, 2);
    memcpy(h + 36, "data", 4);
    PutLE(h + 40, (uint32_t)data, 4);
    return fseek(f, 0, SEEK_SET) == 0 && fwrite(h, 1, 44, f) == 44;
}

bool OpenWav(WavWriter *wav, const std::string &path, std::string *error)
{
    wav->path = path;
    wav->temporary = path + ".partial";
    wav->frames = 0;
    wav->file = fopen(wav->temporary.c_str(), "wb");
    if (!wav->file || !WriteWavHeader(wav->file, 0)) {
        *error = SystemError("cannot write " + path);
        AbandonWav(wav);
        return false;
    }
    return true;
}

bool WriteWav(WavWriter *wav, const int16_t *samples, size_t frames)
{
    wav->frames += frames;
    return fwrite(samples, 4, frames, wav->file) == frames;  // little-endian host
}

bool FinishWav(WavWriter *wav, std::string *error)
{
    bool ok = WriteWavHeader(wav->file, wav->frames) && fflush(wav->file) == 0;
    ok = (fclose(wav->file) == 0) && ok;
    wav->file = nullptr;
    if (ok && MoveIntoPlace(wav->temporary, wav->path))
        return true;
    *error = SystemError("cannot write " + wav->path);
    unlink(wav->temporary.c_str());
    return false;
}

void AbandonWav(WavWriter *wav)
{
    if (wav->file)
        fclose(wav->file);
    wav->file = nullptr;
    if (!wav->temporary.empty())
        unlink(wav->temporary.c_str());
}

// ---------------------------------------------------------------------------- video

bool IsX264Preset(const char *name)
{
    static const char *const presets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                          "medium", "slow", "slower", "veryslow", "placebo"};
    for (const char *p : presets)
        if (!strcmp(name, p))
            return true;
    return false;
}

static bool EndsWith(const std::string &text, const char *tail)
{
    size_t n = strlen(tail);
    return text.size() >= n && !strcasecmp(text.c_str() + text.size() - n, tail);
}

// The encoder's arguments: FFV1 keeps the frames' RGB as it is; H.264 gets BT.709 colour,
// tagged as such, and 4:2:0 chroma averaged over exactly the 2x2 block it stands for.
static std::vector<std::string> EncoderArguments(const VideoSettings &s)
{
    if (s.lossless)
        return {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "4", "-slicecrc", "1",
                "-pix_fmt", "bgr0"};
    const char *format = s.subsampled ? "yuv420p" : "yuv444p";
    return {"-vf", std::string("scale=out_color_matrix=bt709:out_range=tv:flags=area,format=") + format,
            "-c:v", "libx264", "-preset", s.preset, "-crf", std::to_string(s.crf),
            "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
            "-color_range", "tv"};
}

static std::vector<std::string> EncodeArguments(const VideoSettings &settings, const std::string &output)
{
    char size[32], rate[32];
    snprintf(size, sizeof size, "%dx%d", settings.width, settings.height);
    snprintf(rate, sizeof rate, "%u/%u", settings.fpsNum, settings.fpsDen);
    std::vector<std::string> args = {"-nostdin", "-y", "-loglevel", "error", "-f", "rawvideo",
                                     "-pix_fmt", "bgr0", "-s", size, "-framerate", rate,
                                     "-i", "pipe:0"};
    for (const std::string &a : EncoderArguments(settings))
        args.push_back(a);
    args.push_back(output);
    return args;
}

static std::vector<std::string> MuxArguments(const VideoWriter &video, std::string *temporary)
{
    bool matroska = video.settings.lossless || EndsWith(video.path, ".mkv");
    *temporary = video.path + (matroska ? ".partial.mkv" : ".partial.mp4");
    std::vector<std::string> args = {"-nostdin", "-y", "-loglevel", "error", "-i",
                                     video.workDirectory + "/video.mkv", "-i",
                                     video.workDirectory + "/audio.wav", "-map", "0:v", "-map",
                                     "1:a", "-c:v", "copy"};
    std::vector<std::string> audio = video.settings.lossless
                                         ? std::vector<std::string>{"-c:a", "flac"}
                                         : std::vector<std::string>{"-c:a", "aac", "-b:a", "192k"};
    std::vector<std::string> container = matroska
                                             ? std::vector<std::string>{"-f", "matroska"}
                                             : std::vector<std::string>{"-movflags", "+faststart", "-f", "mp4"};
    args.insert(args.end(), audio.begin(), audio.end());
    args.insert(args.end(), container.begin(), container.end());
    args.push_back(*temporary);
    return args;
}

bool WriteVideoFrame(VideoWriter *video, const uint32_t *pixels)
{
    size_t count = (size_t)video->settings.width * video->settings.height;
    video->frames++;
    return fwrite(pixels, 4, count, video->pipe) == count;
}

bool WriteVideoAudio(VideoWriter *video, const int16_t *samples, size_t frames)
{
    return WriteWav(&video->audio, samples, frames);
}

// The run's end: the encoder finished, the audio completed, both muxed into a file beside the
// video, and that file moved into its place. The platform's part starts and ends ffmpeg.
bool OpenVideo(VideoWriter *video, const std::string &path, const VideoSettings &settings,
               std::string *error)
{
    video->path = path;
    video->frames = 0;
    video->settings = settings;
    if (!MakeVideoWorkDirectory(video, error))
        return false;
    if (!OpenWav(&video->audio, video->workDirectory + "/audio.wav", error)) {
        AbandonVideo(video);
        return false;
    }
    if (!StartEncoder(video, EncodeArguments(settings, video->workDirectory + "/video.mkv"))) {
        *error = SystemError("cannot start ffmpeg");
        AbandonVideo(video);
        return false;
    }
    return true;
}

bool FinishVideo(VideoWriter *video, std::string *error)
{
    if (!EndEncoder(video)) {
        *error = "ffmpeg failed to encode the video";
        AbandonVideo(video);
        return false;
    }
    if (!FinishWav(&video->audio, error)) {
        AbandonVideo(video);
        return false;
    }
    std::string temporary;
    if (!RunFfmpeg(MuxArguments(*video, &temporary))) {
        *error = "ffmpeg failed to mux the video and the audio";
        remove(temporary.c_str());
        AbandonVideo(video);
        return false;
    }
    if (!MoveIntoPlace(temporary, video->path)) {
        *error = SystemError("cannot write " + video->path);
        remove(temporary.c_str());
        AbandonVideo(video);
        return false;
    }
    AbandonVideo(video);  // only the work files remain to be removed
    return true;
}

void AbandonVideo(VideoWriter *video)
{
    StopEncoder(video);
    AbandonWav(&video->audio);
    RemoveVideoWorkDirectory(video);
}
