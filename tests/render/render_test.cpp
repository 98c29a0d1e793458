// demo_render as a user runs it: on the real data set, from the build directory.
#include <gtest/gtest.h>

#include <cstdio>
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

// The CRC the renderer gives a frame, from a PNG it wrote.
std::string CrcOfPng(const std::string &path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return "unreadable";
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return "unreadable";
    if (image.width != 640 || image.height != 480)
        return "wrong size";
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 0;  // the frame's top byte
    char crc[16];
    snprintf(crc, sizeof crc, "%08lx", crc32(0L, pixels.data(), (uInt)pixels.size()));
    return crc;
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
        char name[64];
        snprintf(name, sizeof name, "/frame_%06zu.png", k);
        ASSERT_EQ(CrcOfPng(dir + name), b.crc) << name;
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
    // Durations: video frames / 60, and the audio within one frame of it.
    std::vector<double> durations;
    std::istringstream in(probe);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("duration=", 0) == 0)
            durations.push_back(atof(line.c_str() + 9));
    ASSERT_EQ(durations.size(), 2u) << probe;
    double expected = frames / 60.0;
    for (double d : durations)
        EXPECT_NEAR(d, expected, 1.5 / 60.0) << probe;  // AAC priming adds a fraction of a frame
    RunCommand("rm -rf '" + dir + "'");
}

TEST_F(Render, BadArgumentsGiveUsageAndExitOne)
{
    const char *cases[] = {"--bogus", "--to 5:1 --from 6:1", "--to 6:1 --from 6:1", "--to 5",
                           "--fps 0", "--scale 5", "--scale 0", "--frame 720p", "--scale 2 --frame 1080p",
                           "--crf 52", "--preset fastest", "--lossless", "--video x.mkv --lossless --crf 0",
                           "--wav /nonexistent-dir/out.wav", "--png /proc/vantrel-frames", "--video"};
    for (const char *args : cases) {
        int status;
        std::string out = RunRenderer(args, &status);
        EXPECT_EQ(status, 1) << args;
        EXPECT_NE(out.find("usage: demo_render"), std::string::npos) << args << ": " << out;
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
