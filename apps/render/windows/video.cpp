// Video on Windows: ffmpeg.exe looked up on the PATH, frames fed through _popen (cmd.exe runs
// it), the mux run through system(). There is no ffmpeg beside a plain Windows install, so most
// runs stop at FfmpegAvailable with the message that says where to get it.
#include "apps/render/outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

const char FfmpegWhere[] = "ffmpeg.exe on the PATH";

static std::string SystemError(const std::string &what)
{
    return what + ": " + strerror(errno);
}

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
    std::string line = CommandLine(EncodeArguments(settings, video->workDirectory + "/video.mkv"));
    video->pipe = _popen(line.c_str(), "wb");
    if (!video->pipe) {
        *error = SystemError("cannot start ffmpeg");
        AbandonVideo(video);
        return false;
    }
    return true;
}

bool FinishVideo(VideoWriter *video, std::string *error)
{
    bool ok = _pclose(video->pipe) == 0;
    video->pipe = nullptr;
    if (!ok) {
        *error = "ffmpeg failed to encode the video";
        AbandonVideo(video);
        return false;
    }
    if (!FinishWav(&video->audio, error)) {
        AbandonVideo(video);
        return false;
    }
    std::string temporary;
    if (system(CommandLine(MuxArguments(*video, &temporary)).c_str()) != 0) {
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
    if (video->pipe) {
        _pclose(video->pipe);
        video->pipe = nullptr;
    }
    AbandonWav(&video->audio);
    RemoveVideoWorkDirectory(video);
}
