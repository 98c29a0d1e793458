#include "apps/render/outputs.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <png.h>

static std::string SystemError(const std::string &what)
{
    return what + ": " + strerror(errno);
}

// ---------------------------------------------------------------------------- PNG

static bool WritePngFile(FILE *f, const uint32_t *pixels, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 1);  // speed over size: thousands of frames
    // Doubled pixels repeat whole byte runs that deflate finds unfiltered; choosing a filter
    // per row costs more than half of the write and rarely pays here.
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The frame's bytes are B, G, R, 0 on this little-endian host: libpng drops the fourth.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < height; y++)
        png_write_row(png, (png_const_bytep)(pixels + (size_t)y * width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePngFrame(const std::string &directory, uint64_t index, const uint32_t *pixels,
                   int width, int height, std::string *error)
{
    char name[64];
    snprintf(name, sizeof name, "/frame_%06llu.png", (unsigned long long)index);
    std::string path = directory + name;
    std::string temporary = path + ".partial";
    FILE *f = fopen(temporary.c_str(), "wb");
    if (!f) {
        *error = SystemError("cannot write " + temporary);
        return false;
    }
    bool ok = WritePngFile(f, pixels, width, height);
    ok = (fflush(f) == 0) && ok;
    int saved = errno;
    ok = (fclose(f) == 0) && ok;
    if (ok && rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    errno = saved ? saved : errno;
    *error = SystemError("cannot write " + path);
    unlink(temporary.c_str());
    return false;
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
    if (ok && rename(wav->temporary.c_str(), wav->path.c_str()) == 0)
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

bool FfmpegAvailable()
{
    return system("command -v ffmpeg >/dev/null 2>&1") == 0;
}

// Runs ffmpeg with the given arguments; with input, returns a pipe to its standard input.
static int StartFfmpeg(const std::vector<std::string> &args, FILE **input)
{
    int fds[2] = {-1, -1};
    if (input && pipe(fds) != 0)
        return -1;
    // A pipe as large as Linux allows by default (1 MiB) moves a frame in a few writes
    // instead of dozens, each of which may switch between us and ffmpeg; a refusal is harmless.
    if (input)
        fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (input) {
            dup2(fds[0], 0);
            close(fds[0]);
            close(fds[1]);
        }
        std::vector<char *> argv;
        argv.push_back((char *)"ffmpeg");
        for (const std::string &a : args)
            argv.push_back((char *)a.c_str());
        argv.push_back(nullptr);
        execvp("ffmpeg", argv.data());
        _exit(127);
    }
    if (input) {
        close(fds[0]);
        *input = fdopen(fds[1], "wb");
    }
    return pid;
}

static bool WaitFfmpeg(int pid)
{
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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

bool OpenVideo(VideoWriter *video, const std::string &path, const VideoSettings &settings,
               std::string *error)
{
    video->path = path;
    video->frames = 0;
    video->settings = settings;
    video->workDirectory = path + ".partial.d";
    if (mkdir(video->workDirectory.c_str(), 0755) != 0 && errno != EEXIST) {
        *error = SystemError("cannot write " + path);
        return false;
    }
    if (!OpenWav(&video->audio, video->workDirectory + "/audio.wav", error)) {
        AbandonVideo(video);
        return false;
    }
    signal(SIGPIPE, SIG_IGN);  // a dead ffmpeg shows as a failed write, not a killed renderer
    char size[32], rate[32];
    snprintf(size, sizeof size, "%dx%d", settings.width, settings.height);
    snprintf(rate, sizeof rate, "%u/%u", settings.fpsNum, settings.fpsDen);
    std::vector<std::string> args = {"-nostdin", "-y", "-loglevel", "error", "-f", "rawvideo",
                                     "-pix_fmt", "bgr0", "-s", size, "-framerate", rate,
                                     "-i", "pipe:0"};
    for (const std::string &a : EncoderArguments(settings))
        args.push_back(a);
    args.push_back(video->workDirectory + "/video.mkv");
    video->pid = StartFfmpeg(args, &video->pipe);
    if (video->pid < 0 || !video->pipe) {
        *error = SystemError("cannot start ffmpeg");
        AbandonVideo(video);
        return false;
    }
    return true;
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

bool FinishVideo(VideoWriter *video, std::string *error)
{
    bool ok = fclose(video->pipe) == 0;
    video->pipe = nullptr;
    ok = WaitFfmpeg(video->pid) && ok;
    video->pid = -1;
    if (!ok) {
        *error = "ffmpeg failed to encode the video";
        AbandonVideo(video);
        return false;
    }
    if (!FinishWav(&video->audio, error)) {
        AbandonVideo(video);
        return false;
    }
    bool matroska = video->settings.lossless || EndsWith(video->path, ".mkv");
    std::string temporary = video->path + (matroska ? ".partial.mkv" : ".partial.mp4");
    std::vector<std::string> args = {"-nostdin", "-y", "-loglevel", "error", "-i",
                                     video->workDirectory + "/video.mkv", "-i",
                                     video->workDirectory + "/audio.wav", "-map", "0:v", "-map",
                                     "1:a", "-c:v", "copy"};
    std::vector<std::string> audio = video->settings.lossless
                                         ? std::vector<std::string>{"-c:a", "flac"}
                                         : std::vector<std::string>{"-c:a", "aac", "-b:a", "192k"};
    std::vector<std::string> container = matroska
                                             ? std::vector<std::string>{"-f", "matroska"}
                                             : std::vector<std::string>{"-movflags", "+faststart", "-f", "mp4"};
    args.insert(args.end(), audio.begin(), audio.end());
    args.insert(args.end(), container.begin(), container.end());
    args.push_back(temporary);
    int pid = StartFfmpeg(args, nullptr);
    if (pid < 0 || !WaitFfmpeg(pid)) {
        *error = "ffmpeg failed to mux the video and the audio";
        unlink(temporary.c_str());
        AbandonVideo(video);
        return false;
    }
    if (rename(temporary.c_str(), video->path.c_str()) != 0) {
        *error = SystemError("cannot write " + video->path);
        unlink(temporary.c_str());
        AbandonVideo(video);
        return false;
    }
    AbandonVideo(video);  // only the work files remain to be removed
    return true;
}

void AbandonVideo(VideoWriter *video)
{
    if (video->pipe) {
        fclose(video->pipe);
        video->pipe = nullptr;
    }
    if (video->pid > 0) {
        kill(video->pid, SIGTERM);
        WaitFfmpeg(video->pid);
        video->pid = -1;
    }
    AbandonWav(&video->audio);
    if (!video->workDirectory.empty()) {
        unlink((video->workDirectory + "/video.mkv").c_str());
        unlink((video->workDirectory + "/audio.wav").c_str());
        rmdir(video->workDirectory.c_str());
    }
}
