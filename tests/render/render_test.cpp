// demo_render as a user runs it: on the real data set, from the build directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "tests/support/child_run.h"

namespace {

std::string RunRenderer(const std::string &args, int *status)
{
    return RunCommand("cd '" + BuildDirectory() + "' && ./demo_render " + args + " 2>&1", status);
}

struct HashLine {
    uint32_t tick;
    int order, row;
    std::string crc;
};

std::vector<HashLine> ParseHashes(const std::string &text)
{
    std::vector<HashLine> lines;
    std::istringstream in(text);
    HashLine h;
    while (in >> h.tick >> h.order >> h.row >> h.crc)
        lines.push_back(h);
    return lines;
}

// A PNG the renderer wrote, as the frame it came from: 0x00RRGGBB pixels; empty when unreadable.
std::vector<uint32_t> ReadPng(const std::string &path, int *width, int *height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(PNG_IMAGE_SIZE(image) / 4);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    for (uint32_t &p : pixels)
        p &= 0xFFFFFF;  // the frame's top byte
    if (width)
        *width = (int)image.width;
    if (height)
        *height = (int)image.height;
    return pixels;
}

std::string Crc(const std::vector<uint32_t> &pixels)
{
    char crc[16];
    snprintf(crc, sizeof crc, "%08lx", crc32(0L, (const Bytef *)pixels.data(), (uInt)(pixels.size() * 4)));
    return crc;
}

// The CRC the renderer gives a 640x480 frame, from a PNG it wrote.
std::string CrcOfPng(const std::string &path)
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels = ReadPng(path, &width, &height);
    if (pixels.empty())
        return "unreadable";
    if (width != 640 || height != 480)
        return "wrong size";
    return Crc(pixels);
}

std::string FrameName(size_t k)
{
    char name[64];
    snprintf(name, sizeof name, "/frame_%06zu.png", k);
    return name;
}

class Render : public ::testing::Test {
protected:
    void SetUp() override
    {
        FILE *f = fopen((BuildDirectory() + "/VANTREL.DAT").c_str(), "rb");
        if (!f)
            GTEST_FAIL() << "the data set is not built (ninja dataset)";
        fclose(f);
    }
};

}  // namespace

TEST_F(Render, SeekingWritesTheFramesOfAFullRun)
{
    int status;
    std::vector<HashLine> full = ParseHashes(RunRenderer("--hash --to 6:8", &status));
    ASSERT_EQ(status, 0);
    std::string dir = MakeTempDirectory();
    std::string out = RunRenderer("--from 6:1 --to 6:8 --png '" + dir + "' --hash", &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<HashLine> span = ParseHashes(out);
    ASSERT_GT(span.size(), 40u);
    // The span is the tail of the full run, frame for frame.
    size_t first = full.size() - span.size();
    for (size_t k = 0; k < span.size(); k++) {
        const HashLine &a = span[k], &b = full[first + k];
        ASSERT_EQ(a.tick, b.tick) << k;
        ASSERT_EQ(a.crc, b.crc) << "frame " << k << " tick " << a.tick;
        ASSERT_EQ(CrcOfPng(dir + FrameName(k)), b.crc) << FrameName(k);
    }
    EXPECT_TRUE(full[first - 1].order < 6 || full[first - 1].row <= 1);
    RunCommand("rm -rf '" + dir + "'");
}

TEST_F(Render, FrameRatesPickTheTickOfEachFrame)
{
    struct { const char *fps; uint32_t num, den; } rates[] = {{"60", 60, 1}, {"60000/1001", 60000, 1001}};
    for (auto &r : rates) {
        int status;
        std::vector<HashLine> lines = ParseHashes(RunRenderer(std::string("--hash --to 1:30 --fps ") + r.fps, &status));
        ASSERT_EQ(status, 0) << r.fps;
        ASSERT_GT(lines.size(), 100u);
        for (size_t k = 0; k < lines.size(); k++)
            ASSERT_EQ(lines[k].tick, (uint32_t)(k * 70ull * r.den / r.num)) << r.fps << " frame " << k;
    }
}

TEST_F(Render, VideoHasTheFramesAndTheAudio)
{
    std::string dir = MakeTempDirectory();
    std::string video = dir + "/clip.mp4";
    int status;
    std::string out = RunRenderer("--to 1:24 --fps 60 --video '" + video + "' --hash", &status);
    ASSERT_EQ(status, 0) << out;
    size_t frames = ParseHashes(out).size();
    std::string probe = RunCommand("ffprobe -v error -count_frames -show_entries "
                                   "stream=codec_type,width,height,nb_read_frames,duration "
                                   "-of default=noprint_wrappers=1 '" + video + "'");
    EXPECT_NE(probe.find("width=640"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=480"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(frames)), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_type=audio"), std::string::npos) << probe;
    EXPECT_NE(RunCommand("ffprobe -v error -show_entries stream=pix_fmt '" + video + "'").find("yuv444p"),
              std::string::npos);
    // Durations: video frames / 60, and the audio within one frame of it (the chapters' own
    // track aside).
    std::vector<double> durations;
    std::istringstream in(probe);
    std::string line, type;
    while (std::getline(in, line))
        if (line.rfind("codec_type=", 0) == 0)
            type = line.substr(11);
        else if (line.rfind("duration=", 0) == 0 && (type == "video" || type == "audio"))
            durations.push_back(atof(line.c_str() + 9));
    ASSERT_EQ(durations.size(), 2u) << probe;
    double expected = frames / 60.0;
    for (double d : durations)
        EXPECT_NEAR(d, expected, 1.5 / 60.0) << probe;  // AAC priming adds a fraction of a frame
    RunCommand("rm -rf '" + dir + "'");
}

// A short span of the ripple, where the picture moves from frame to frame.
const char RippleSpan[] = "--from 6:20 --to 6:21";

TEST_F(Render, EnlargedFramesShrinkToTheFrame)
{
    int status;
    std::string one = MakeTempDirectory();
    std::string out = RunRenderer(std::string(RippleSpan) + " --png '" + one + "'", &status);
    ASSERT_EQ(status, 0) << out;
    struct { const char *args; int width, height, scale, left, top; } sizes[] = {
        {"--scale 2", 1280, 960, 2, 0, 0},         {"--scale 3", 1920, 1440, 3, 0, 0},
        {"--scale 4", 2560, 1920, 4, 0, 0},        {"--frame 1080p", 1920, 1080, 2, 320, 60},
        {"--frame 1440p", 2560, 1440, 3, 320, 0}, {"--frame 2160p", 3840, 2160, 4, 640, 120},
    };
    for (auto &s : sizes) {
        std::string dir = MakeTempDirectory();
        out = RunRenderer(std::string(RippleSpan) + " --hash --png '" + dir + "' " + s.args, &status);
        ASSERT_EQ(status, 0) << s.args << ": " << out;
        std::vector<HashLine> hashes = ParseHashes(out);
        ASSERT_GT(hashes.size(), 4u) << s.args;
        for (size_t k = 0; k < hashes.size(); k++) {
            int w = 0, h = 0, w1 = 0, h1 = 0;
            std::vector<uint32_t> big = ReadPng(dir + FrameName(k), &w, &h);
            std::vector<uint32_t> small = ReadPng(one + FrameName(k), &w1, &h1);
            ASSERT_EQ(w, s.width) << s.args;
            ASSERT_EQ(h, s.height) << s.args;
            ASSERT_EQ(small.size(), 640u * 480) << FrameName(k);
            // The hash is the written frame's.
            ASSERT_EQ(hashes[k].crc, Crc(big)) << s.args << " frame " << k;
            // Every pixel is its 1x pixel's block or the black around the picture: each row
            // against the 1x row it should come from, spread across.
            std::vector<uint32_t> expected(w);
            for (int y = 0, made = -2; y < h; y++) {
                int sy = y - s.top, source = sy >= 0 && sy < 480 * s.scale ? sy / s.scale : -1;
                if (source != made) {
                    std::fill(expected.begin(), expected.end(), 0);
                    for (int x = 0; source >= 0 && x < 640 * s.scale; x++)
                        expected[s.left + x] = small[(size_t)source * 640 + x / s.scale];
                    made = source;
                }
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), big.begin() + (size_t)y * w))
                    << s.args << " frame " << k << " row " << y;
            }
        }
        RunCommand("rm -rf '" + dir + "'");
    }
    RunCommand("rm -rf '" + one + "'");
}

TEST_F(Render, OneCpuWritesTheFramesOfTwo)
{
    // With one CPU the engine's thread writes each frame itself instead of queueing it.
    std::string dir = MakeTempDirectory();
    std::string args = std::string(RippleSpan) + " --hash --frame 1080p --png '" + dir + "'";
    int status;
    std::string two = RunRenderer(args, &status);
    ASSERT_EQ(status, 0) << two;
    std::string pngs = RunCommand("cd '" + dir + "' && cksum frame_*");
    std::string one = RunCommand("cd '" + BuildDirectory() + "' && taskset -c 0 ./demo_render " + args + " 2>&1", &status);
    ASSERT_EQ(status, 0) << one;
    EXPECT_EQ(one, two);
    EXPECT_EQ(RunCommand("cd '" + dir + "' && cksum frame_*"), pngs);
    RunCommand("rm -rf '" + dir + "'");
}

TEST_F(Render, LosslessVideoHasThePngFramesAndTheAudio)
{
    std::string dir = MakeTempDirectory();
    std::string video = dir + "/master.mkv";
    int status;
    std::string out = RunRenderer("--from 6:20 --to 6:23 --fps 60 --scale 2 --png '" + dir + "/png' --wav '" + dir +
                                      "/audio.wav' --video '" + video + "' --lossless",
                                  &status);
    ASSERT_EQ(status, 0) << out;
    std::string codecs = RunCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + video + "'");
    EXPECT_EQ(codecs, "ffv1\nflac\n");

    // Every decoded frame is the PNG of the same number, pixel for pixel.
    RunCommand("ffmpeg -v error -i '" + video + "' -map 0:v -vsync passthrough -pix_fmt bgr0 -f rawvideo '" + dir +
               "/frames.raw'");
    std::vector<uint8_t> raw = ReadFileBytes(dir + "/frames.raw");
    const size_t frameBytes = 1280 * 960 * 4;
    ASSERT_EQ(raw.size() % frameBytes, 0u);
    size_t frames = raw.size() / frameBytes;
    ASSERT_GT(frames, 20u);
    for (size_t k = 0; k < frames; k++) {
        int w = 0, h = 0;
        std::vector<uint32_t> png = ReadPng(dir + "/png" + FrameName(k), &w, &h);
        ASSERT_EQ(png.size(), frameBytes / 4) << FrameName(k);
        std::vector<uint32_t> decoded(frameBytes / 4);
        memcpy(decoded.data(), raw.data() + k * frameBytes, frameBytes);
        for (uint32_t &p : decoded)
            p &= 0xFFFFFF;
        ASSERT_TRUE(decoded == png) << "frame " << k;
    }
    ASSERT_TRUE(ReadPng(dir + "/png" + FrameName(frames), nullptr, nullptr).empty()) << "more PNGs than frames";

    // The audio is the WAV's, sample for sample, and as long as the video within a frame.
    RunCommand("ffmpeg -v error -i '" + video + "' -map 0:a -f s16le '" + dir + "/audio.raw'");
    std::vector<uint8_t> audio = ReadFileBytes(dir + "/audio.raw");
    std::vector<uint8_t> wav = ReadFileBytes(dir + "/audio.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), wav.begin() + 44, wav.end()));
    EXPECT_NEAR(audio.size() / 4 / 44100.0, frames / 60.0, 1 / 60.0);
    RunCommand("rm -rf '" + dir + "'");
}

TEST_F(Render, TheAudioIsTheSameOnEveryRun)
{
    // An archived WAV must be reproducible bit for bit: nothing random may reach the samples.
    std::string dir = MakeTempDirectory();
    for (const char *name : {"/a.wav", "/b.wav"}) {
        int status;
        std::string out = RunRenderer("--to 3:1 --wav '" + dir + name + "'", &status);
        ASSERT_EQ(status, 0) << out;
    }
    std::vector<uint8_t> a = ReadFileBytes(dir + "/a.wav"), b = ReadFileBytes(dir + "/b.wav");
    ASSERT_GT(a.size(), 44u + 44100 * 4);
    EXPECT_TRUE(a == b);
    RunCommand("rm -rf '" + dir + "'");
}

TEST_F(Render, VideoColourIsSubsampledOnlyOnWholeBlocks)
{
    struct { const char *args, *format; } cases[] = {{"--scale 3", "yuv444p"}, {"--frame 1080p", "yuv420p"}};
    for (auto &c : cases) {
        std::string dir = MakeTempDirectory();
        int status;
        std::string out = RunRenderer(std::string("--to 1:2 --video '") + dir + "/clip.mp4' " + c.args, &status);
        ASSERT_EQ(status, 0) << out;
        std::string probe = RunCommand("ffprobe -v error -show_entries stream=pix_fmt,color_space -of csv=p=0 '" +
                                       dir + "/clip.mp4'");
        EXPECT_EQ(probe.substr(0, probe.find('\n')), std::string(c.format) + ",bt709") << c.args;
        RunCommand("rm -rf '" + dir + "'");
    }
}

// The scenes of a span, as chapters in the list and in both containers, each starting with
// the written frame that first shows it: the one whose music has passed the script row that
// starts the scene (the first from the span's start). At 10 frames a second, so that a chapter
// timed by the tick its scene starts at, instead of by the frame that first shows it, is off.
TEST_F(Render, ScenesAreChaptersFromTheirFirstFrame)
{
    const char span[] = "--from 9:1 --to 14:8 --fps 10";
    struct Scene {
        const char *name;
        int order, row;  // the script's row that starts it
    } scenes[] = {{"ripple", 0, 0}, {"beams", 10, 1}, {"ray tracer", 12, 32}, {"beams", 13, 32}, {"ray tracer", 14, 1}};
    int status;
    std::vector<HashLine> frames = ParseHashes(RunRenderer(std::string(span) + " --hash", &status));
    ASSERT_EQ(status, 0);
    std::vector<size_t> starts;
    std::string list;
    for (const Scene &s : scenes) {
        size_t k = 0;
        while (k < frames.size() && !(frames[k].order > s.order || (frames[k].order == s.order && frames[k].row > s.row)))
            k++;
        ASSERT_LT(k, frames.size()) << s.name;
        starts.push_back(k);
        char line[64];
        snprintf(line, sizeof line, "%zu:%02zu %s\n", k / 10 / 60, k / 10 % 60, s.name);
        list += line;
    }
    EXPECT_EQ(RunCommand("cd '" + BuildDirectory() + "' && ./demo_render --chapters " + span + " 2>/dev/null"), list);

    std::string dir = MakeTempDirectory();
    for (const char *name : {"clip.mp4", "clip.mkv"}) {
        std::string video = dir + "/" + name;
        std::string out = RunRenderer(std::string(span) + " --preset ultrafast --video '" + video + "'", &status);
        ASSERT_EQ(status, 0) << out;
        std::istringstream probe(RunCommand("ffprobe -v error -show_chapters -show_entries "
                                            "chapter=start_time,end_time:chapter_tags=title -of csv=p=0 '" + video + "'"));
        std::string line;
        size_t i = 0;
        for (; std::getline(probe, line); i++) {
            SCOPED_TRACE(std::string(name) + ": " + line);
            ASSERT_LT(i, starts.size());
            double start, end;
            char title[64] = "";
            ASSERT_EQ(sscanf(line.c_str(), "%lf,%lf,%63[^\n]", &start, &end, title), 3);
            EXPECT_STREQ(title, scenes[i].name);
            EXPECT_NEAR(start, starts[i] / 10.0, 0.001);
            EXPECT_NEAR(end, (i + 1 < starts.size() ? starts[i + 1] : frames.size()) / 10.0, 0.001);
        }
        EXPECT_EQ(i, starts.size()) << name;
    }
    RunCommand("rm -rf '" + dir + "'");

    // The few ticks of black before the first scene belong to it.
    std::string whole = RunCommand("cd '" + BuildDirectory() + "' && ./demo_render --chapters 2>/dev/null");
    EXPECT_EQ(whole.rfind("0:00 weave\n0:", 0), 0u) << whole;
}

TEST_F(Render, BadArgumentsGiveOneLineAndExitOne)
{
    const char *cases[] = {"--bogus", "--to 5:1 --from 6:1", "--to 6:1 --from 6:1", "--to 5",
                           "--fps 0", "--scale 5", "--scale 0", "--frame 720p", "--scale 2 --frame 1080p",
                           "--crf 52", "--preset fastest", "--lossless", "--video x.mkv --lossless --crf 0", "--video x.mp4 --lossless", "--hash --chapters", "--luminance --hash",
                           "--wav /nonexistent-dir/out.wav", "--png /proc/vantrel-frames", "--video"};
    for (const char *args : cases) {
        int status;
        std::string out = RunRenderer(args, &status);
        EXPECT_EQ(status, 1) << args;
        EXPECT_EQ(out.rfind("demo_render: ", 0), 0u) << args << ": " << out;
        // An unknown option is followed by the usage; every other mistake is one line.
        bool unknown = !strcmp(args, "--bogus");
        EXPECT_EQ(out.find("usage: demo_render") != std::string::npos, unknown) << args << ": " << out;
        if (!unknown) {
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << args << ": " << out;
        }
    }
}

TEST_F(Render, FailingFfmpegLeavesNoVideo)
{
    // An ffmpeg that takes a little input and dies, as when the disk fills up under it.
    std::string dir = MakeTempDirectory();
    ASSERT_TRUE(WriteText(dir + "/bin/ffmpeg", "#!/bin/sh\nhead -c 100000 >/dev/null\nexit 1\n"));
    RunCommand("chmod +x '" + dir + "/bin/ffmpeg'");
    int status;
    std::string out = RunCommand("cd '" + BuildDirectory() + "' && PATH='" + dir + "/bin':$PATH ./demo_render --to 2:1 --video '" +
                                     dir + "/clip.mp4' 2>&1",
                                 &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("ffmpeg"), std::string::npos) << out;
    std::string left = RunCommand("ls '" + dir + "'");
    EXPECT_EQ(left, "bin\n") << "left behind: " << left;
    RunCommand("rm -rf '" + dir + "'");
}

namespace {

// The mean relative luminance of a frame, 0 to 1: each pixel's sRGB channels made linear and
// weighted as the photosensitivity guidelines weigh them (0.2126 red, 0.7152 green, 0.0722 blue).
double MeanLuminance(const std::vector<uint32_t> &pixels)
{
    static double linear[256];
    if (linear[255] == 0)
        for (int i = 0; i < 256; i++) {
            double c = i / 255.0;
            linear[i] = c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
        }
    double sum = 0;
    for (uint32_t p : pixels)
        sum += 0.2126 * linear[p >> 16 & 255] + 0.7152 * linear[p >> 8 & 255] + 0.0722 * linear[p & 255];
    return pixels.empty() ? 0 : sum / double(pixels.size());
}

// demo_render --luminance over a stretch: each frame's mean relative luminance, in order.
std::vector<double> Luminances(const std::string &options)
{
    int status;
    std::string out = RunRenderer(options + " --luminance", &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<double> values;
    std::istringstream lines(out);
    unsigned tick;
    int order, row;
    double luminance;
    while (lines >> tick >> order >> row >> luminance)
        values.push_back(luminance);
    EXPECT_FALSE(values.empty()) << "no frames from demo_render " << options;
    return values;
}

// The frame-to-frame changes of a tenth or more (the frames they come to), and the largest.
std::vector<size_t> LuminanceJumps(const std::string &options, double *largest)
{
    std::vector<double> values = Luminances(options);
    std::vector<size_t> jumps;
    *largest = 0;
    for (size_t k = 1; k < values.size(); k++) {
        double change = std::fabs(values[k] - values[k - 1]);
        *largest = std::max(*largest, change);
        if (change >= 0.1)
            jumps.push_back(k);
    }
    return jumps;
}

}  // namespace

// --luminance measures what the PNG frames hold: the white flash on the cut to the logo, as
// made and gentle.
TEST_F(Render, LuminanceIsThatOfTheWrittenFrames)
{
    for (const char *options : {"--from 4:1 --to 4:3", "--gentle --from 4:1 --to 4:3"}) {
        SCOPED_TRACE(options);
        std::vector<double> printed = Luminances(options);
        const std::string dir = MakeTempDirectory();
        int status;
        std::string out = RunRenderer(std::string(options) + " --png '" + dir + "'", &status);
        EXPECT_EQ(status, 0) << out;
        for (size_t k = 0; k < printed.size(); k++) {
            std::vector<uint32_t> pixels = ReadPng(dir + FrameName(k), nullptr, nullptr);
            ASSERT_EQ(pixels.size(), 640u * 480u) << "frame " << k;
            EXPECT_NEAR(printed[k], MeanLuminance(pixels), 2e-6) << "frame " << k;
        }
        RunCommand("rm -rf '" + dir + "'");
    }
}

// Gentle mode over the stretches that flash most: the inverse flash over the weave, the white
// flashes on the cuts to the picture and to the logo, the white flashes over the ripple, the
// beams' inverse flashes on the beat, the inverse flash on the cut from the ray tracer to the
// squares, and the blobs' colour rotations. As made, the flashes change the picture's luminance
// by a tenth or more from one frame to the next; gentle, no frame does (a flash on a cut starts
// strong enough to bridge it). The default frames stay as pinned elsewhere.
TEST_F(Render, GentleModeKeepsEveryFrameWithinATenthOfTheOneBefore)
{
    for (const char *stretch : {"--from 2:60 --to 3:20", "--from 3:28 --to 4:12", "--from 4:60 --to 6:8",
                                "--from 10:1 --to 11:40", "--from 23:60 --to 24:12", "--from 30:1 --to 31:8"}) {
        SCOPED_TRACE(stretch);
        double largest, largestGentle;
        std::vector<size_t> jumps = LuminanceJumps(stretch, &largest);
        std::vector<size_t> gentle = LuminanceJumps(std::string("--gentle ") + stretch, &largestGentle);
        printf("  %s: %zu changes of a tenth or more as made (largest %.3f), %zu gentle (largest %.3f)\n",
               stretch, jumps.size(), largest, gentle.size(), largestGentle);
        EXPECT_FALSE(jumps.empty()) << "the measure sees no flash";
        EXPECT_TRUE(gentle.empty()) << "gentle, output frame " << gentle[0] << " changes by a tenth or more";
    }
}
