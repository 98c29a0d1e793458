#include "apps/render/outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <unistd.h>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#endif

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

// The work folder and every file ffmpeg writes in it are registered as unfinished outputs, so
// that an interrupted run removes them.
static const char *const WorkFiles[] = {"/video.mkv", "/audio.wav", "/chapters.txt", "/final.mkv", "/final.mp4"};

static bool MakeVideoWorkDirectory(VideoWriter *video, std::string *error)
{
    video->workInTemporary = WrittenDirectly(video->path);
    if (video->workInTemporary) {
#ifdef _WIN32
        std::error_code ignored;
        video->workDirectory = (std::filesystem::temp_directory_path(ignored) /
                                ("demo_render-" + std::to_string(GetCurrentProcessId()))).string();
        if (!std::filesystem::create_directory(video->workDirectory, ignored)) {
            *error = "cannot make a work folder in the temporary folder";
            return false;
        }
#else
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/demo_render-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (!mkdtemp(name.data())) {
            *error = SystemError("cannot make a work folder in " + std::string(tmp && *tmp ? tmp : "/tmp"));
            return false;
        }
        video->workDirectory = name.data();
#endif
    } else {
        video->workDirectory = OutputTarget(video->path) + ".partial.d";
        std::error_code failed;
        std::filesystem::create_directory(video->workDirectory, failed);
        if (failed) {
            errno = failed.default_error_condition().value();
            *error = SystemError("cannot write " + video->path);
            return false;
        }
    }
    AddPartialOutput(video->workDirectory, true);
    for (const char *f : WorkFiles)
        AddPartialOutput(video->workDirectory + f, false);
    return true;
}

static void RemoveVideoWorkDirectory(VideoWriter *video)
{
    if (video->workDirectory.empty())
        return;
    std::error_code ignored;  // nothing left to tell: the video is finished or abandoned
    for (const char *f : WorkFiles) {
        std::filesystem::remove(video->workDirectory + f, ignored);
        DropPartialOutput(video->workDirectory + f);
    }
    std::filesystem::remove(video->workDirectory, ignored);
    DropPartialOutput(video->workDirectory);
    video->workDirectory.clear();
}

// ---------------------------------------------------------------------------- WAV

static void PutLE(uint8_t *p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

// A header for frames of audio; a stream written directly and never sought back gets the
// largest sizes, which players read as "to the end".
static bool WriteWavHeader(WavWriter *wav, uint64_t frames)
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
    return WriteOutput(&wav->out, h, 44);
}

bool OpenWav(WavWriter *wav, const std::string &path, std::string *error)
{
    wav->frames = 0;
    if (!OpenOutput(&wav->out, path, error))
        return false;
    bool direct = wav->out.temporary.empty();
    if (!WriteWavHeader(wav, direct ? UINT64_MAX / 8 : 0)) {
        *error = SystemError("cannot write " + path);
        AbandonWav(wav);
        return false;
    }
    return true;
}

bool WriteWav(WavWriter *wav, const int16_t *samples, size_t frames)
{
    wav->frames += frames;
    return WriteOutput(&wav->out, samples, frames * 4);  // little-endian host
}

bool FinishWav(WavWriter *wav, std::string *error)
{
    // The sizes go back into the header where the output can seek (a file, /dev/null); a
    // FIFO keeps the streaming header.
    bool direct = wav->out.temporary.empty();
    if (fflush(wav->out.file) == 0 && fseek(wav->out.file, 0, SEEK_SET) == 0)
        WriteWavHeader(wav, wav->frames);
    else if (!direct)
        wav->out.failed = true;
    return FinishOutput(&wav->out, error);
}

void AbandonWav(WavWriter *wav)
{
    AbandonOutput(&wav->out);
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
    std::vector<std::string> args = {"-nostdin", "-y", "-xerror", "-loglevel", "error", "-f", "rawvideo",
                                     "-pix_fmt", "bgr0", "-s", size, "-framerate", rate,
                                     "-i", "pipe:0"};
    for (const std::string &a : EncoderArguments(settings))
        args.push_back(a);
    args.push_back("file:" + output);
    return args;
}

// The chapters as ffmpeg's metadata file, timed in video frames.
static bool WriteChapters(const VideoWriter &video, const std::vector<VideoChapter> &chapters,
                          std::string *error)
{
    std::string path = video.workDirectory + "/chapters.txt";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        *error = SystemError("cannot write " + path);
        return false;
    }
    fprintf(f, ";FFMETADATA1\n");
    for (size_t i = 0; i < chapters.size(); i++) {
        uint64_t end = i + 1 < chapters.size() ? chapters[i + 1].frame : video.frames;
        fprintf(f, "[CHAPTER]\nTIMEBASE=%u/%u\nSTART=%llu\nEND=%llu\ntitle=", video.settings.fpsDen,
                video.settings.fpsNum, (unsigned long long)chapters[i].frame, (unsigned long long)end);
        // The format's special characters are escaped with a backslash.
        for (char c : chapters[i].name) {
            if (strchr("=;#\\\n", c))
                fputc('\\', f);
            fputc(c, f);
        }
        fputc('\n', f);
    }
    bool ok = !ferror(f);
    ok = fclose(f) == 0 && ok;
    if (!ok)
        *error = SystemError("cannot write " + path);
    return ok;
}

// Every name reaches ffmpeg with "file:" in front, so none is read as a protocol
// ("pipe:1.mp4") or an option ("-x.mp4"); -xerror makes any error end it with a failure.
static std::vector<std::string> MuxArguments(const VideoWriter &video, bool chapters, std::string *finished)
{
    bool matroska = video.settings.lossless || EndsWith(video.path, ".mkv");
    *finished = video.workDirectory + (matroska ? "/final.mkv" : "/final.mp4");
    std::vector<std::string> args = {"-nostdin", "-y", "-xerror", "-loglevel", "error", "-i",
                                     "file:" + video.workDirectory + "/video.mkv", "-i",
                                     "file:" + video.workDirectory + "/audio.wav"};
    if (chapters) {
        std::vector<std::string> more = {"-f", "ffmetadata", "-i", "file:" + video.workDirectory + "/chapters.txt",
                                         "-map_chapters", "2"};
        args.insert(args.end(), more.begin(), more.end());
    }
    std::vector<std::string> streams = {"-map", "0:v", "-map", "1:a", "-c:v", "copy"};
    args.insert(args.end(), streams.begin(), streams.end());
    std::vector<std::string> audio = video.settings.lossless
                                         ? std::vector<std::string>{"-c:a", "flac"}
                                         : std::vector<std::string>{"-c:a", "aac", "-b:a", "192k"};
    std::vector<std::string> container = matroska
                                             ? std::vector<std::string>{"-f", "matroska"}
                                             : std::vector<std::string>{"-movflags", "+faststart", "-f", "mp4"};
    args.insert(args.end(), audio.begin(), audio.end());
    args.insert(args.end(), container.begin(), container.end());
    args.push_back("file:" + *finished);
    return args;
}

// A video written directly (a device, a FIFO) gets the finished file's bytes.
static bool CopyToOutput(const std::string &from, const std::string &to, std::string *error)
{
    FILE *in = fopen(from.c_str(), "rb");
    if (!in) {
        *error = SystemError("cannot read the finished video " + from);
        return false;
    }
    OutputFile out;
    if (!OpenOutput(&out, to, error)) {
        fclose(in);
        return false;
    }
    std::vector<uint8_t> chunk(1 << 20);
    size_t got;
    while ((got = fread(chunk.data(), 1, chunk.size(), in)) > 0)
        WriteOutput(&out, chunk.data(), got);
    if (ferror(in))
        out.failed = true;
    fclose(in);
    return FinishOutput(&out, error);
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
bool OpenVideoWriter(VideoWriter *video, const std::string &path, const VideoSettings &settings,
                     std::string *error)
{
    video->path = path;
    video->frames = 0;
    video->settings = settings;
    if (!MakeVideoWorkDirectory(video, error))
        return false;
    if (!OpenWav(&video->audio, video->workDirectory + "/audio.wav", error)) {
        AbandonVideoWriter(video);
        return false;
    }
    if (!StartEncoder(video, EncodeArguments(settings, video->workDirectory + "/video.mkv"))) {
        *error = SystemError("cannot start ffmpeg");
        AbandonVideoWriter(video);
        return false;
    }
    return true;
}

bool FinishVideoWriter(VideoWriter *video, const std::vector<VideoChapter> &chapters,
                       std::string *error)
{
    if (!EndEncoder(video)) {
        *error = "ffmpeg failed to encode the video";
        AbandonVideoWriter(video);
        return false;
    }
    if (!FinishWav(&video->audio, error)) {
        AbandonVideoWriter(video);
        return false;
    }
    if (!chapters.empty() && !WriteChapters(*video, chapters, error)) {
        AbandonVideoWriter(video);
        return false;
    }
    std::string finished;
    if (!RunFfmpeg(MuxArguments(*video, !chapters.empty(), &finished))) {
        *error = "ffmpeg failed to mux the video and the audio";
        AbandonVideoWriter(video);
        return false;
    }
    // ffmpeg may end with success on a file that lacks frames (a trailer that could not be
    // written): the finished file must hold every frame written to it.
    uint64_t counted = 0;
    if (CountVideoFrames(finished, &counted) && counted != video->frames) {
        *error = "the video holds " + std::to_string(counted) + " frames of the " +
                 std::to_string(video->frames) + " written; removed it";
        AbandonVideoWriter(video);
        return false;
    }
    bool ok = video->workInTemporary ? CopyToOutput(finished, video->path, error)
                                     : MoveIntoPlace(finished, OutputTarget(video->path));
    if (!ok && !video->workInTemporary)
        *error = SystemError("cannot write " + video->path);
    AbandonVideoWriter(video);  // only the work files remain to be removed
    return ok;
}

void AbandonVideoWriter(VideoWriter *video)
{
    StopEncoder(video);
    AbandonWav(&video->audio);
    RemoveVideoWorkDirectory(video);
}
