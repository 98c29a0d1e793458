// Video on Windows: ffmpeg.exe looked up on the PATH, frames fed through _popen (cmd.exe runs
// it), the mux run through system(). There is no ffmpeg beside a plain Windows install, so most
// runs stop at FfmpegAvailable with the message that says where to get it.
#include "apps/render/outputs.h"

#include <cstdio>
#include <cstdlib>
#include <windows.h>

const char FfmpegWhere[] = "ffmpeg.exe on the PATH";

bool FfmpegAvailable()
{
    char found[MAX_PATH];
    return SearchPathA(nullptr, "ffmpeg.exe", nullptr, MAX_PATH, found, nullptr) != 0;
}

// The command line cmd.exe runs: every argument quoted (paths may hold spaces, the filter
// holds commas). The line starts with the unquoted program name, so cmd.exe keeps the quotes.
static std::string CommandLine(const std::vector<std::string> &args)
{
    std::string line = "ffmpeg";
    for (const std::string &a : args)
        line += " \"" + a + "\"";
    return line;
}

bool StartEncoder(VideoWriter *video, const std::vector<std::string> &args)
{
    video->pipe = _popen(CommandLine(args).c_str(), "wb");
    return video->pipe != nullptr;
}

bool EndEncoder(VideoWriter *video)
{
    bool ok = _pclose(video->pipe) == 0;
    video->pipe = nullptr;
    return ok;
}

void StopEncoder(VideoWriter *video)
{
    if (video->pipe) {
        _pclose(video->pipe);
        video->pipe = nullptr;
    }
}

bool RunFfmpeg(const std::vector<std::string> &args)
{
    return system(CommandLine(args).c_str()) == 0;
}

// No signal reaches a console program here but Ctrl+C, which reaches ffmpeg too.
void KillEncoderNow() {}

bool CountVideoFrames(const std::string &path, uint64_t *frames)
{
    char found[MAX_PATH];
    if (SearchPathA(nullptr, "ffprobe.exe", nullptr, MAX_PATH, found, nullptr) == 0)
        return false;
    std::string line = "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                       "stream=nb_read_packets -of csv=p=0 \"file:" + path + "\"";
    FILE *p = _popen(line.c_str(), "r");
    if (!p)
        return false;
    unsigned long long n = 0;
    bool read = fscanf(p, "%llu", &n) == 1;
    bool ok = _pclose(p) == 0 && read;
    *frames = ok ? n : 0;  // a file ffprobe cannot read holds no frames we can vouch for
    return true;
}
