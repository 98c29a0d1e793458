#include "apps/render/outputs.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

static std::string SystemError(const std::string &what)
{
    return what + ": " + strerror(errno);
}

// Eight bytes a step through eight tables ("slicing by eight"): a frame is 1.2 MB and a
// whole run hashes tens of thousands of them.
static uint32_t CrcTable[8][256];

static void BuildCrcTables()
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        CrcTable[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; i++)
        for (int t = 1; t < 8; t++)
            CrcTable[t][i] = (CrcTable[t - 1][i] >> 8) ^ CrcTable[0][CrcTable[t - 1][i] & 0xFF];
}

uint32_t Crc32(const void *data, size_t size)
{
    if (CrcTable[0][1] == 0)
        BuildCrcTables();
    const uint8_t *p = (const uint8_t *)data;
    uint32_t c = 0xFFFFFFFFu;
    for (; size >= 8; size -= 8, p += 8) {
        uint32_t lo = c ^ ((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
        uint32_t hi = (uint32_t)p[4] | (uint32_t)p[5] << 8 | (uint32_t)p[6] << 16 | (uint32_t)p[7] << 24;
        c = CrcTable[7][lo & 0xFF] ^ CrcTable[6][lo >> 8 & 0xFF] ^ CrcTable[5][lo >> 16 & 0xFF] ^
            CrcTable[4][lo >> 24] ^ CrcTable[3][hi & 0xFF] ^ CrcTable[2][hi >> 8 & 0xFF] ^
            CrcTable[1][hi >> 16 & 0xFF] ^ CrcTable[0][hi >> 24];
    }
    for (; size > 0; size--, p++)
        c = CrcTable[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

const uint32_t *ScaleFrame(const uint32_t *frame, int scale)
{
    static std::vector<uint32_t> doubled;
    if (scale != 2)
        return frame;
    doubled.resize(1280 * 960);
    for (int y = 0; y < 480; y++) {
        uint32_t *out = doubled.data() + (size_t)y * 2 * 1280;
        const uint32_t *in = frame + y * 640;
        for (int x = 0; x < 640; x++)
            out[2 * x] = out[2 * x + 1] = in[x];
        memcpy(out + 1280, out, 1280 * sizeof(uint32_t));
    }
    return doubled.data();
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

bool OpenVideo(VideoWriter *video, const std::string &path, int width, int height,
               uint32_t fpsNum, uint32_t fpsDen, std::string *error)
{
    video->path = path;
    video->frames = 0;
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
    snprintf(size, sizeof size, "%dx%d", width, height);
    snprintf(rate, sizeof rate, "%u/%u", fpsNum, fpsDen);
    video->pid = StartFfmpeg({"-nostdin", "-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt",
                              "bgr0", "-s", size, "-framerate", rate, "-i", "pipe:0", "-c:v",
                              "libx264", "-preset", "veryfast", "-crf", "16", "-pix_fmt", "yuv420p",
                              video->workDirectory + "/video.mkv"},
                             &video->pipe);
    if (video->pid < 0 || !video->pipe) {
        *error = SystemError("cannot start ffmpeg");
        AbandonVideo(video);
        return false;
    }
    return true;
}

bool WriteVideoFrame(VideoWriter *video, const uint32_t *pixels, int width, int height)
{
    size_t count = (size_t)width * height;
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
    std::string temporary = video->path + ".partial.mp4";
    int pid = StartFfmpeg({"-nostdin", "-y", "-loglevel", "error", "-i",
                           video->workDirectory + "/video.mkv", "-i",
                           video->workDirectory + "/audio.wav", "-map", "0:v", "-map", "1:a",
                           "-c:v", "copy", "-c:a", "aac", "-b:a", "192k", "-movflags",
                           "+faststart", "-f", "mp4", temporary},
                          nullptr);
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
