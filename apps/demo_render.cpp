// demo_render: plays the demo offline, tick by tick, with no display or audio device, and
// writes what it shows and plays: frame hashes, PNG frames, a WAV file, or a video (its scenes
// as chapters), at the frame's own size or enlarged for video sites; or the list of its scenes.
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <sched.h>
#endif
#include <unistd.h>

#include "apps/render/frame_crc.h"
#include "apps/render/frame_queue.h"
#include "apps/render/outputs.h"
#include "apps/render/picture.h"
#include "core/demo.h"
#include "core/fader.h"
#include "core/keyframes.h"
#include "core/music.h"
#include "core/output_file.h"
#include "core/program.h"
#include "core/version.h"
#include "platform/offline/offline.h"
#include "resources/archive.h"
#include "script/script.h"

// Printed with the program's name in front.
static const char UsageText[] =
    " [options]\n"
    "  --hash              print TICK ORDER ROW CRC32 for every frame (the CRC-32 of the\n"
    "                      written frame: width x height pixels of bytes B, G, R, 0)\n"
    "  --luminance         print TICK ORDER ROW LUMINANCE for every frame: its mean\n"
    "                      relative luminance, 0 to 1 (sRGB made linear, weighted\n"
    "                      0.2126 red, 0.7152 green, 0.0722 blue), to measure flashes\n"
    "  --png DIR           every frame as DIR/frame_NNNNNN.png\n"
    "  --video OUT         H.264 video with AAC audio, in MP4 (Matroska for OUT.mkv),\n"
    "                      the scenes as chapters\n"
    "  --lossless          with --video OUT.mkv: FFV1 video (RGB) with FLAC audio\n"
    "  --crf N             H.264 quality, 0 (best) to 51 (default 16)\n"
    "  --preset NAME       H.264 speed, ultrafast to placebo (default veryfast)\n"
    "  --wav OUT.wav       the audio alone\n"
    "  --chapters          print the scenes as M:SS NAME lines, timed from the start\n"
    "                      of the output (--from), as video sites take them\n"
    "  --fps N[/D]         output frame rate, 1 to 1000 (default 70; e.g. 60, 60000/1001)\n"
    "  --scale N           N = 1 to 4: every pixel an NxN block, 640N x 480N (default 1)\n"
    "  --frame SIZE        1080p, 1440p or 2160p: the largest whole scale that fits,\n"
    "                      centred on black\n"
    "  --from ORDER:ROW    start output once the music has passed this position\n"
    "  --to ORDER:ROW      stop once the music has passed this position\n"
    "  --gentle            the flashes of light shown soft (gentle mode, as the players\n"
    "                      have it); the keyframes are the same either way\n"
    "  --keyframes OUT     run the whole demo and write its keyframes (the build's\n"
    "                      VANTREL.KEY, which starts and seeks use)\n"
    "  --help, --version   this text, or the program's version\n"
    "Positions are the script's: order and row counted from 1.\n";

struct Options {
    bool hash = false;
    bool luminance = false;
    bool chapters = false;
    const char *video = nullptr;
    const char *png = nullptr;
    const char *wav = nullptr;
    PictureSize picture = {640, 480, 1, 0, 0};
    bool sized = false;  // --scale or --frame given
    VideoSettings encoding;
    bool crfOrPreset = false;
    OfflineRun run;
    // Output from once the music has passed the first position to once it has passed the
    // second, the script's positions counted from 1; 0:0 for none.
    int32_t fromOrder = 0, fromRow = 0;
    int32_t toOrder = 0, toRow = 0;
    const char *keyframes = nullptr;
};

static Options Opt;
static VideoWriter Video;
static WavWriter Wav;
static std::string Failure;       // the engine thread's
static std::string FrameFailure;  // the frame writer's

static bool ParseNumber(const char *text, long low, long high, long *value, char stop)
{
    char *end;
    long v = strtol(text, &end, 10);
    if (end == text || *end != stop || v < low || v > high)
        return false;
    *value = v;
    return true;
}

[[noreturn]] static void BadPosition(const char *option, const char *text)
{
    int32_t lastOrder, lastRow;
    ScriptEndPosition(&lastOrder, &lastRow);
    fprintf(stderr, "%s: %s wants ORDER:ROW from 1:1 to the demo's end at %d:%d (rows 1 to 64), "
                    "not \"%s\"\n", ProgramName, option, (int)lastOrder, (int)lastRow, text);
    exit(1);
}

// Rates from 1 to 1000 frames per second: a frame's audio and the hashes stay small, and no
// frame is asked for more often than the music can tell apart.
static bool ParseRate(const char *text, uint32_t *num, uint32_t *den)
{
    long n, d = 1;
    const char *slash = strchr(text, '/');
    if (!ParseNumber(text, 1, 1000000, &n, slash ? '/' : 0))
        return false;
    if (slash && !ParseNumber(slash + 1, 1, 1000000, &d, 0))
        return false;
    if (n < d || n > 1000 * d)
        return false;
    *num = (uint32_t)n;
    *den = (uint32_t)d;
    return true;
}

// One line on what is wrong and how to get the options; an unknown option also gets the usage.
[[noreturn]] static void BadArguments(const char *format, const char *what)
{
    fprintf(stderr, "%s: ", ProgramName);
    fprintf(stderr, format, what);
    fprintf(stderr, "\n");
    exit(1);
}

static bool IsOption(const char *a, const char *const *names)
{
    for (; *names; names++)
        if (!strcmp(a, *names))
            return true;
    return false;
}

static bool EndsWithMkv(const char *path)
{
    size_t n = strlen(path);
    return n >= 4 && !strcasecmp(path + n - 4, ".mkv");
}

static void ParseArguments(int argc, char **argv)
{
    static const char *const flags[] = {"--hash", "--luminance", "--chapters", "--lossless", "--gentle", "--help", "--version", nullptr};
    static const char *const valued[] = {"--video", "--png", "--wav", "--fps", "--scale", "--frame",
                                         "--crf", "--preset", "--from", "--to", "--keyframes", nullptr};
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char *v = "";
        if (IsOption(a, valued)) {
            if (i + 1 >= argc)
                BadArguments("%s needs a value (--help for the options)", a);
            v = argv[++i];
        } else if (!IsOption(a, flags)) {
            fprintf(stderr, "%s: unknown option \"%s\"\nusage: %s%s", ProgramName, a, ProgramName, UsageText);
            exit(1);
        }
        if (!strcmp(a, "--help")) {
            printf("usage: %s%s", ProgramName, UsageText);
            exit(FinishStandardOutput(ProgramName) ? 0 : 1);
        } else if (!strcmp(a, "--version")) {
            printf("%s " VANTREL_VERSION "\n", ProgramName);
            exit(FinishStandardOutput(ProgramName) ? 0 : 1);
        } else if (!strcmp(a, "--hash"))
            Opt.hash = true;
        else if (!strcmp(a, "--luminance"))
            Opt.luminance = true;
        else if (!strcmp(a, "--chapters"))
            Opt.chapters = true;
        else if (!strcmp(a, "--lossless"))
            Opt.encoding.lossless = true;
        else if (!strcmp(a, "--gentle"))
            SetGentleFlashes(true);
        else if (!strcmp(a, "--video"))
            Opt.video = v;
        else if (!strcmp(a, "--png"))
            Opt.png = v;
        else if (!strcmp(a, "--wav"))
            Opt.wav = v;
        else if (!strcmp(a, "--fps")) {
            if (!ParseRate(v, &Opt.run.fpsNum, &Opt.run.fpsDen))
                BadArguments("--fps wants N or N/D from 1 to 1000 frames per second, not \"%s\"", v);
        } else if (!strcmp(a, "--scale") || !strcmp(a, "--frame")) {
            long n;
            if (Opt.sized)
                BadArguments("%s: give one --scale or --frame", a);
            Opt.sized = true;
            if (!strcmp(a, "--scale") && !(ParseNumber(v, 1, 4, &n, 0) && PictureForScale((int)n, &Opt.picture)))
                BadArguments("--scale wants 1, 2, 3 or 4, not \"%s\"", v);
            if (!strcmp(a, "--frame") && !PictureForFrame(v, &Opt.picture))
                BadArguments("--frame wants 1080p, 1440p or 2160p, not \"%s\"", v);
        } else if (!strcmp(a, "--crf")) {
            long n;
            if (!ParseNumber(v, 0, 51, &n, 0))
                BadArguments("--crf wants a number from 0 to 51, not \"%s\"", v);
            Opt.encoding.crf = (int)n;
            Opt.crfOrPreset = true;
        } else if (!strcmp(a, "--preset")) {
            if (!IsX264Preset(v))
                BadArguments("--preset wants one of x264's presets (ultrafast ... placebo), not \"%s\"", v);
            Opt.encoding.preset = v;
            Opt.crfOrPreset = true;
        } else if (!strcmp(a, "--from")) {
            if (!ParseScriptPosition(v, &Opt.fromOrder, &Opt.fromRow))
                BadPosition("--from", v);
        } else if (!strcmp(a, "--keyframes")) {
            Opt.keyframes = v;
        } else if (!strcmp(a, "--to")) {
            if (!ParseScriptPosition(v, &Opt.toOrder, &Opt.toRow))
                BadPosition("--to", v);
        }
    }
    bool hasFrom = Opt.fromOrder || Opt.fromRow;
    bool hasTo = Opt.toOrder || Opt.toRow;
    if (hasFrom && hasTo &&
        (Opt.toOrder < Opt.fromOrder ||
         (Opt.toOrder == Opt.fromOrder && Opt.toRow <= Opt.fromRow)))
        BadArguments("%s: --to must come after --from", "positions");
    if (Opt.hash + Opt.luminance + Opt.chapters > 1)
        BadArguments("%s: --hash, --luminance and --chapters each print on standard output; give one", "outputs");
    if ((Opt.encoding.lossless || Opt.crfOrPreset) && !Opt.video)
        BadArguments("%s: --lossless, --crf and --preset go with --video", "encoding");
    if (Opt.encoding.lossless && Opt.video && !EndsWithMkv(Opt.video))
        BadArguments("--lossless writes Matroska: name the video .mkv, not \"%s\"", Opt.video);
    if (Opt.encoding.lossless && Opt.crfOrPreset)
        BadArguments("%s: --crf and --preset set the H.264 encoder, not the lossless one", "encoding");
}

// ---------------------------------------------------------------------------- progress

static bool ShowProgress;
static std::chrono::steady_clock::time_point StartClock;
static uint32_t LastTick;
static int32_t LastOrder, LastRow;  // the last frame's position (the music stops before the end's line)
static double LastShown;

static double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - StartClock).count();
}

static void Progress(uint32_t tick, int32_t order, int32_t row, bool last)
{
    double now = Seconds();
    if (!last && now - LastShown < 0.25)
        return;
    LastShown = now;
    double demoSeconds = tick / 70.0;
    double speed = now > 0 ? demoSeconds / now : 0;
    // Rows still to play up to --to or the script's end, at the rate seen so far.
    int32_t endOrder = Opt.toOrder, endRow = Opt.toRow;
    if (!Opt.toOrder)
        ScriptEndPosition(&endOrder, &endRow);
    double rowsDone = (order - 1) * 64.0 + (row - 1);
    double rowsLeft = (endOrder - 1) * 64.0 + endRow - rowsDone;
    double secondsPerRow = rowsDone > 0 ? demoSeconds / rowsDone : 0.12;
    double left = speed > 0 && rowsLeft > 0 ? rowsLeft * secondsPerRow / speed : 0;
    fprintf(stderr, "\r%2d:%02d  %-12s  %7llu frames  %5.1fx real time  %4.0f s left ", order, row,
            TimelineSceneAt(order, row), (unsigned long long)OfflineFramesWritten(), speed, left);
    if (last)
        fprintf(stderr, "\n");
}

// ---------------------------------------------------------------------------- sinks

static bool WritesFrames() { return Opt.hash || Opt.luminance || Opt.png || Opt.video; }
// With a second CPU the frames are written on a thread of their own. With one, or when the
// only output is the hash of an unenlarged frame (it costs less than the copy that hands a
// frame over), the engine's thread writes each frame in place.
static bool InPlace;

static int CpusAllowed()
{
#if defined(__EMSCRIPTEN__)
    return 1;  // under node the build has one thread and no affinity call
#elif defined(_WIN32)
    return (int)std::thread::hardware_concurrency();  // Windows has no sched_getaffinity
#else
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return CPU_COUNT(&set);
#endif
}

// The frame writer (on its own thread, or in place): hashes the frame, enlarges it, and hands
// it to the PNG and video writers, while the engine composes the next one.
static std::vector<uint32_t> Enlarged;  // black borders written once
static uint64_t FramesOut;

// The mean relative luminance of a 640x480 frame, 0 to 1, as the photosensitivity guidelines
// weigh light: each sRGB channel made linear, then 0.2126 red, 0.7152 green, 0.0722 blue.
static double MeanLuminance(const uint32_t *frame)
{
    static double linear[256];
    if (linear[255] == 0)
        for (int i = 0; i < 256; i++) {
            double c = i / 255.0;
            linear[i] = c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
        }
    double sum = 0;
    for (int i = 0; i < 640 * 480; i++) {
        uint32_t p = frame[i];
        sum += 0.2126 * linear[p >> 16 & 255] + 0.7152 * linear[p >> 8 & 255] + 0.0722 * linear[p & 255];
    }
    return sum / (640 * 480);
}

static bool WriteFrame(const QueuedFrame &frame)
{
    const PictureSize &p = Opt.picture;
    if (Opt.luminance && printf("%u %d %d %.6f\n", frame.tick, frame.order, frame.row, MeanLuminance(frame.pixels)) < 0) {
        FrameFailure = "cannot write the luminances";
        return false;
    }
    if (Opt.hash) {
        uint32_t crc = FrameCrc(frame.pixels, p);
        if (printf("%u %d %d %08x\n", frame.tick, frame.order, frame.row, crc) < 0) {
            FrameFailure = "cannot write the hashes";
            return false;
        }
    }
    const uint32_t *out = frame.pixels;
    if ((Opt.png || Opt.video) && (p.width != 640 || p.height != 480)) {
        EnlargeFrame(frame.pixels, p, Enlarged.data(), false);
        out = Enlarged.data();
    }
    if (Opt.png && !WritePngFrame(Opt.png, FramesOut, out, p.width, p.height, &FrameFailure))
        return false;
    if (Opt.video && !WriteVideoFrame(&Video, out)) {
        FrameFailure = "ffmpeg stopped taking frames";
        return false;
    }
    FramesOut++;
    return true;
}

// ---------------------------------------------------------------------------- chapters

// The scenes of the output, each from the written frame that first shows it.
static std::vector<VideoChapter> Chapters;

static void NoteScene(uint64_t frame, int32_t order, int32_t row)
{
    const char *name = TimelineSceneAt(order, row);
    if (!Chapters.empty() && Chapters.back().name == name)
        return;
    // The first chapter begins with the output, whatever the script calls what shows first.
    if (Chapters.size() == 1 && OpensBeforeFirstScene(Chapters[0].name.c_str())) {
        Chapters[0].name = name;
        return;
    }
    Chapters.push_back({frame, name});
}

// M:SS NAME for each scene, its time that of its first frame in the output (a failed write
// shows in the check of standard output).
static void PrintChapters()
{
    for (const VideoChapter &c : Chapters) {
        uint64_t seconds = c.frame * Opt.run.fpsDen / Opt.run.fpsNum;
        printf("%u:%02u %s\n", (unsigned)(seconds / 60), (unsigned)(seconds % 60), c.name.c_str());
    }
}

static bool TakeFrame(const uint32_t *pixels, uint32_t tick, int32_t order, int32_t row, void *)
{
    LastTick = tick;
    LastOrder = order;
    LastRow = row;
    NoteScene(OfflineFramesWritten(), order, row);
    if (WritesFrames() && !(InPlace ? WriteFrame({pixels, tick, order, row}) : QueueFrame(pixels, tick, order, row)))
        return false;
    if (ShowProgress)
        Progress(tick, order, row, false);
    return true;
}

static bool TakeAudio(const int16_t *samples, size_t frames, void *)
{
    if (Opt.wav && !WriteWav(&Wav, samples, frames)) {
        Failure = "cannot write " + std::string(Opt.wav);
        return false;
    }
    if (Opt.video && !WriteVideoAudio(&Video, samples, frames)) {
        Failure = "cannot write the video's audio";
        return false;
    }
    return true;
}

// The data set the demo will read: here, else beside the program; empty when there is none.
static std::string DataSetPath()
{
    char path[4096];
    for (int i = 0; StartupArchivePath(i, "VANTREL.DAT", path, sizeof path); i++)
        if (access(path, R_OK) == 0)
            return path;
    return std::string();
}

[[noreturn]] static void Refuse(const std::string &line)
{
    fprintf(stderr, "%s: %s\n", ProgramName, line.c_str());
    exit(1);
}

// Whether path lies in (or is) the folder of the working directory named folder.
static bool InsideFolder(const std::string &path, const char *folder)
{
    std::error_code ignored;
    std::filesystem::path base = std::filesystem::weakly_canonical(folder, ignored);
    std::filesystem::path p = std::filesystem::weakly_canonical(OutputTarget(path), ignored);
    if (base.empty() || p.empty())
        return false;
    auto b = base.begin(), q = p.begin();
    for (; b != base.end(); ++b, ++q)
        if (q == p.end() || *b != *q)
            return false;
    return true;
}

// Before anything is written: no output may be the data set or a loose file the demo reads
// (they all live under GFX/ and MUSIC/ of the working directory), and no two outputs the same.
static void CheckOutputs(const std::string &dataSet)
{
    struct { const char *option, *path; } outputs[] = {{"--wav", Opt.wav}, {"--video", Opt.video}, {"--png", Opt.png}};
    for (auto &o : outputs) {
        if (!o.path)
            continue;
        if (!*o.path)
            Refuse(std::string(o.option) + " needs a file name, not an empty one");
        if (!dataSet.empty() && SameFile(o.path, dataSet))
            Refuse(std::string(o.option) + " " + o.path + " is the data set the demo reads; choose another name");
        std::error_code ignored;
        for (const char *folder : {"GFX", "MUSIC"})
            if (std::filesystem::exists(OutputTarget(o.path), ignored) && InsideFolder(o.path, folder))
                Refuse(std::string(o.option) + " " + o.path + " is one of the files the demo reads; choose another name");
        for (auto &other : outputs)
            if (&other < &o && other.path && SameFile(o.path, other.path))
                Refuse(std::string(other.option) + " and " + o.option + " name the same file " + o.path);
    }
}

static bool MadePngFolder;

static void OpenOutputs()
{
    std::string error;
    // What can be checked before anything is made: a missing ffmpeg leaves nothing behind.
    if (Opt.video && !FfmpegAvailable())
        Refuse(std::string("--video needs the ffmpeg program (") + FfmpegWhere + ")");
    if (Opt.png) {
        std::error_code ignored;  // a folder that cannot be made shows in the probe below
        MadePngFolder = std::filesystem::create_directory(Opt.png, ignored);
        if (MadePngFolder)
            AddPartialOutput(Opt.png, true);  // removed again only while it is empty
        std::string probe = std::string(Opt.png) + "/.demo_render-probe";
        FILE *f = fopen(probe.c_str(), "wb");
        if (!f) {
            RemovePartialOutputs();
            Refuse(std::string("cannot write into \"") + Opt.png + "\"");
        }
        fclose(f);
        unlink(probe.c_str());
    }
    if (Opt.wav && !OpenWav(&Wav, Opt.wav, &error)) {
        RemovePartialOutputs();
        Refuse(error);
    }
    if (Opt.video) {
        VideoSettings &v = Opt.encoding;
        v.width = Opt.picture.width;
        v.height = Opt.picture.height;
        v.fpsNum = Opt.run.fpsNum;
        v.fpsDen = Opt.run.fpsDen;
        // Subsampled colour stays sharp when each pixel is a whole number of 2x2 blocks.
        const PictureSize &p = Opt.picture;
        v.subsampled = p.scale % 2 == 0 && p.left % 2 == 0 && p.top % 2 == 0;
        if (!OpenVideoWriter(&Video, Opt.video, v, &error)) {
            AbandonWav(&Wav);
            RemovePartialOutputs();
            Refuse(error);
        }
    }
    if (Opt.png || Opt.video)
        Enlarged.assign((size_t)Opt.picture.width * Opt.picture.height, 0);
    if (WritesFrames() && !InPlace)
        StartFrameQueue(8, WriteFrame);
}

static void AbandonOutputs()
{
    // The writer's thread first: it may be inside a PNG or a write to ffmpeg.
    AbandonFrameQueue();
    if (Opt.wav)
        AbandonWav(&Wav);
    if (Opt.video)
        AbandonVideoWriter(&Video);
    RemovePartialOutputs();
}

// SIGINT, SIGTERM, SIGHUP: ffmpeg stopped, every unfinished file and folder removed, one
// line, and the signal's conventional exit code. Only async-signal-safe calls here.
static void Interrupted(int signo)
{
    KillEncoderNow();
    RemovePartialOutputs();
    static const char line[] = ": interrupted; removed the unfinished outputs\n";
    ssize_t ignored = write(2, ProgramName, strlen(ProgramName));
    ignored = write(2, line, sizeof line - 1);
    (void)ignored;
    _exit(128 + signo);
}

// A signal ignored when the run started (nohup, a background job of a script) stays ignored.
static void CatchInterruption(int signo)
{
    if (signal(signo, Interrupted) == SIG_IGN)
        signal(signo, SIG_IGN);
}

static void CatchInterruptions()
{
    CatchInterruption(SIGINT);
    CatchInterruption(SIGTERM);
#ifdef SIGHUP
    CatchInterruption(SIGHUP);
#endif
}

int main(int argc, char **argv)
{
    KeepStandardStreams();
    SetProgramName(argv[0], "demo_render");
    ReportErrorsOnStandardError();
    ParseArguments(argc, argv);
    bool smallHashOnly = !(Opt.png || Opt.video) && Opt.picture.width == 640 && Opt.picture.height == 480;
    InPlace = CpusAllowed() < 2 || smallHashOnly;
    std::string dataSet = DataSetPath();
    CheckOutputs(dataSet);
    if (dataSet.empty())
        fprintf(stderr, "%s: VANTREL.DAT not found here, beside the program or in its share folder; "
                        "using loose files only\n", ProgramName);
    CatchInterruptions();
    OpenOutputs();
    // A run that ends early (a missing module, a fatal error) leaves no partial files.
    atexit(AbandonOutputs);
    ShowProgress = isatty(2);
    StartClock = std::chrono::steady_clock::now();

    Opt.run.frame = TakeFrame;
    Opt.run.audio = TakeAudio;
    SetOfflineRun(Opt.run);
    // A run starts from the keyframe before its first frame when every tick is a pass of its
    // own (70 frames per second or more); the audio it writes is rendered from the music's start.
    UseKeyframes((uint64_t)Opt.run.fpsNum >= 70ull * Opt.run.fpsDen);
    SetExactMusicSeeks(Opt.wav || Opt.video);
    if (Opt.keyframes)
        RemakeKeyframes();
    // The output starts with the first frame past --from, made from the keyframe before it;
    // the progress line here says how far the run is.
    SetStartPosition(Opt.fromOrder, Opt.fromRow, true);
    SetEndPosition(Opt.toOrder, Opt.toRow);
    SetSceneNames(TimelineSceneName);
    RunDemo();
    if (Opt.keyframes && !SaveKeyframes(Opt.keyframes))
        return 1;

    FinishFrameQueue();
    if (!FrameFailure.empty() && Failure.empty())
        Failure = FrameFailure;
    // The chapters of a run that went through.
    if (Opt.chapters && Failure.empty() && !OfflineSinkFailed())
        PrintChapters();
    if ((ferror(stdout) || fflush(stdout) != 0) && Failure.empty())
        Failure = Opt.chapters    ? "cannot write the chapters to standard output"
                  : Opt.luminance ? "cannot write the luminances to standard output"
                                  : "cannot write the hashes to standard output";
    if (ShowProgress)
        Progress(LastTick, LastOrder, LastRow, true);
    if (!Failure.empty() || OfflineSinkFailed()) {
        AbandonOutputs();
        fprintf(stderr, "%s: %s\n", ProgramName, Failure.empty() ? "output failed" : Failure.c_str());
        return 1;
    }
    std::string error;
    if (Opt.wav && !FinishWav(&Wav, &error)) {
        AbandonOutputs();
        fprintf(stderr, "%s: %s\n", ProgramName, error.c_str());
        return 1;
    }
    if (Opt.video && !FinishVideoWriter(&Video, Chapters, &error)) {
        AbandonOutputs();
        fprintf(stderr, "%s: %s\n", ProgramName, error.c_str());
        return 1;
    }
    if (Opt.png)
        DropPartialOutput(Opt.png);  // finished: kept even when no frame fell in the range
    return 0;
}
