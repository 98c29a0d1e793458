// demo_render: plays the demo offline, tick by tick, with no display or audio device, and
// writes what it shows and plays: frame hashes, PNG frames, a WAV file, or a video.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <zlib.h>

#include "apps/render/outputs.h"
#include "core/demo.h"
#include "core/music.h"
#include "core/offline/offline_music.h"
#include "display/offline/offline.h"
#include "resources/archive.h"

static void Usage()
{
    fprintf(stderr,
            "usage: demo_render [options]\n"
            "  --hash              print TICK ORDER ROW CRC32 for every frame\n"
            "  --video OUT.mp4     H.264 video with AAC audio (needs ffmpeg)\n"
            "  --png DIR           every frame as DIR/frame_NNNNNN.png\n"
            "  --wav OUT.wav       the audio alone\n"
            "  --fps N[/D]         output frame rate (default 70; e.g. 60, 60000/1001)\n"
            "  --scale 1|2         output size 640x480 or 1280x960\n"
            "  --from ORDER:ROW    start output once the music has passed this position\n"
            "  --to ORDER:ROW      stop once the music has passed this position\n"
            "Positions are the script's: order and row counted from 1.\n");
}

struct Options {
    bool hash = false;
    const char *video = nullptr;
    const char *png = nullptr;
    const char *wav = nullptr;
    int scale = 1;
    OfflineRun run;
};

static Options Opt;
static VideoWriter Video;
static WavWriter Wav;
static std::string Failure;

static bool ParseNumber(const char *text, long low, long high, long *value, char stop)
{
    char *end;
    long v = strtol(text, &end, 10);
    if (end == text || *end != stop || v < low || v > high)
        return false;
    *value = v;
    return true;
}

static bool ParsePosition(const char *text, int32_t *order, int32_t *row)
{
    long o, r;
    const char *colon = strchr(text, ':');
    if (!colon || !ParseNumber(text, 0, 65536, &o, ':') || !ParseNumber(colon + 1, 0, 65536, &r, 0))
        return false;
    *order = (int32_t)o;
    *row = (int32_t)r;
    return true;
}

static bool ParseRate(const char *text, uint32_t *num, uint32_t *den)
{
    long n, d = 1;
    const char *slash = strchr(text, '/');
    if (!ParseNumber(text, 1, 1000000, &n, slash ? '/' : 0))
        return false;
    if (slash && !ParseNumber(slash + 1, 1, 1000000, &d, 0))
        return false;
    *num = (uint32_t)n;
    *den = (uint32_t)d;
    return true;
}

[[noreturn]] static void BadArguments(const char *format, const char *what)
{
    fprintf(stderr, "demo_render: ");
    fprintf(stderr, format, what);
    fprintf(stderr, "\n");
    Usage();
    exit(1);
}

static void ParseArguments(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        bool hasValue = i + 1 < argc;
        const char *v = hasValue ? argv[i + 1] : "";
        if (!strcmp(a, "--hash")) {
            Opt.hash = true;
            continue;
        }
        if (!strcmp(a, "--video") || !strcmp(a, "--png") || !strcmp(a, "--wav") || !strcmp(a, "--fps") ||
            !strcmp(a, "--scale") || !strcmp(a, "--from") || !strcmp(a, "--to")) {
            if (!hasValue)
                BadArguments("%s needs a value", a);
            i++;
        } else {
            BadArguments("unknown option \"%s\"", a);
        }
        if (!strcmp(a, "--video"))
            Opt.video = v;
        else if (!strcmp(a, "--png"))
            Opt.png = v;
        else if (!strcmp(a, "--wav"))
            Opt.wav = v;
        else if (!strcmp(a, "--fps")) {
            if (!ParseRate(v, &Opt.run.fpsNum, &Opt.run.fpsDen))
                BadArguments("--fps wants N or N/D, not \"%s\"", v);
        } else if (!strcmp(a, "--scale")) {
            long s;
            if (!ParseNumber(v, 1, 2, &s, 0))
                BadArguments("--scale wants 1 or 2, not \"%s\"", v);
            Opt.scale = (int)s;
        } else if (!strcmp(a, "--from")) {
            if (!ParsePosition(v, &Opt.run.fromOrder, &Opt.run.fromRow))
                BadArguments("--from wants ORDER:ROW, not \"%s\"", v);
        } else if (!strcmp(a, "--to")) {
            if (!ParsePosition(v, &Opt.run.toOrder, &Opt.run.toRow))
                BadArguments("--to wants ORDER:ROW, not \"%s\"", v);
        }
    }
    bool hasFrom = Opt.run.fromOrder || Opt.run.fromRow;
    bool hasTo = Opt.run.toOrder || Opt.run.toRow;
    if (hasFrom && hasTo &&
        (Opt.run.toOrder < Opt.run.fromOrder ||
         (Opt.run.toOrder == Opt.run.fromOrder && Opt.run.toRow <= Opt.run.fromRow)))
        BadArguments("%s: --to must come after --from", "positions");
}

// ---------------------------------------------------------------------------- progress

static bool ShowProgress;
static std::chrono::steady_clock::time_point StartClock;
static uint32_t LastTick;
static double LastShown;

static const char *SceneAt(int32_t order, int32_t row)
{
    struct { int32_t order, row; const char *name; } scenes[] = {
        {41, 32, "end sequence"}, {40, 32, "portrait"}, {36, 1, "circler"}, {34, 1, "feedback"},
        {32, 1, "artwork"}, {29, 1, "blobs"}, {24, 1, "column"}, {14, 1, "ray tracer"},
        {13, 32, "beams"}, {12, 32, "ray tracer"}, {10, 1, "beams"}, {5, 1, "ripple"},
        {4, 1, "logo"}, {1, 1, "weave"},
    };
    for (auto &s : scenes)
        if (order > s.order || (order == s.order && row > s.row))
            return s.name;
    return "weave";
}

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
    int32_t endOrder = Opt.run.toOrder ? Opt.run.toOrder : 49, endRow = Opt.run.toOrder ? Opt.run.toRow : 32;
    double rowsDone = (order - 1) * 64.0 + (row - 1);
    double rowsLeft = (endOrder - 1) * 64.0 + endRow - rowsDone;
    double secondsPerRow = rowsDone > 0 ? demoSeconds / rowsDone : 0.12;
    double left = speed > 0 && rowsLeft > 0 ? rowsLeft * secondsPerRow / speed : 0;
    fprintf(stderr, "\r%2d:%02d  %-12s  %7llu frames  %5.1fx real time  %4.0f s left ", order, row,
            SceneAt(order, row), (unsigned long long)OfflineFramesWritten(), speed, left);
    if (last)
        fprintf(stderr, "\n");
}

// ---------------------------------------------------------------------------- sinks

static bool TakeFrame(const uint32_t *pixels, uint32_t tick, int32_t order, int32_t row, void *)
{
    LastTick = tick;
    if (Opt.hash) {
        uLong crc = crc32(0L, (const Bytef *)pixels, 640 * 480 * 4);
        if (printf("%u %d %d %08lx\n", tick, order, row, (unsigned long)crc) < 0) {
            Failure = "cannot write the hashes";
            return false;
        }
    }
    int width = 640 * Opt.scale, height = 480 * Opt.scale;
    const uint32_t *out = (Opt.png || Opt.video) ? ScaleFrame(pixels, Opt.scale) : pixels;
    if (Opt.png && !WritePngFrame(Opt.png, OfflineFramesWritten(), out, width, height, &Failure))
        return false;
    if (Opt.video && !WriteVideoFrame(&Video, out, width, height)) {
        Failure = "ffmpeg stopped taking frames";
        return false;
    }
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

static bool DataSetPresent()
{
    if (access("VANTREL.DAT", R_OK) == 0)
        return true;
    const char *dir = ExecutableDirectory();
    std::string path = std::string(dir ? dir : ".") + "/VANTREL.DAT";
    return access(path.c_str(), R_OK) == 0;
}

static void OpenOutputs()
{
    int width = 640 * Opt.scale, height = 480 * Opt.scale;
    std::string error;
    if (Opt.png) {
        std::error_code ignored;  // a folder that cannot be made shows in the probe below
        std::filesystem::create_directory(Opt.png, ignored);
        std::string probe = std::string(Opt.png) + "/.demo_render-probe";
        FILE *f = fopen(probe.c_str(), "wb");
        if (!f)
            BadArguments("cannot write into \"%s\"", Opt.png);
        fclose(f);
        unlink(probe.c_str());
    }
    if (Opt.wav && !OpenWav(&Wav, Opt.wav, &error))
        BadArguments("%s", error.c_str());
    if (Opt.video) {
        if (!FfmpegAvailable()) {
            fprintf(stderr, "demo_render: --video needs the ffmpeg program (%s)\n", FfmpegWhere);
            exit(1);
        }
        if (!OpenVideo(&Video, Opt.video, width, height, Opt.run.fpsNum, Opt.run.fpsDen, &error))
            BadArguments("%s", error.c_str());
    }
}

static void AbandonOutputs()
{
    if (Opt.wav)
        AbandonWav(&Wav);
    if (Opt.video)
        AbandonVideo(&Video);
}

int main(int argc, char **argv)
{
    ParseArguments(argc, argv);
    if (!DataSetPresent())
        fprintf(stderr, "demo_render: VANTREL.DAT not found here or beside the program; "
                        "using loose files only\n");
    OpenOutputs();
    // A run that ends early (a missing module, a fatal error) leaves no partial files.
    atexit(AbandonOutputs);
    ShowProgress = isatty(2);
    StartClock = std::chrono::steady_clock::now();

    Opt.run.frame = TakeFrame;
    Opt.run.audio = TakeAudio;
    SetOfflineRun(Opt.run);
    RunDemo();

    if (fflush(stdout) != 0 && Failure.empty())
        Failure = "cannot write the hashes";
    if (ShowProgress)
        Progress(LastTick, MusicOrder(), MusicRow(), true);
    if (!Failure.empty() || OfflineSinkFailed()) {
        AbandonOutputs();
        fprintf(stderr, "demo_render: %s\n", Failure.empty() ? "output failed" : Failure.c_str());
        return 1;
    }
    std::string error;
    if (Opt.wav && !FinishWav(&Wav, &error)) {
        AbandonOutputs();
        fprintf(stderr, "demo_render: %s\n", error.c_str());
        return 1;
    }
    if (Opt.video && !FinishVideo(&Video, &error)) {
        fprintf(stderr, "demo_render: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
