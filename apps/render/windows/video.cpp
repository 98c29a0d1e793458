// Video on Windows: ffmpeg.exe looked up on the PATH, frames fed through _popen (cmd.exe runs it),
// the mux run through system(). There is no ffmpeg beside a plain Windows install, so most runs
// stop at FfmpegAvailable with the message that says where to get it.
#include "apps/render/outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <direct.h>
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

static std::string Quoted(const std::string &path)
{
    return "\"" + path + "\"";
}

bool OpenVideo(VideoWriter *video, const std::string &path, int width, int height,
               uint32_t fpsNum, uint32_t fpsDen, std::string *error)
{
    video->path = path;
    video->frames = 0;
    video->workDirectory = path + ".partial.d";
    if (_mkdir(video->workDirectory.c_str()) != 0 && errno != EEXIST) {
        *error = SystemError("cannot write " + path);
        return false;
    }
    if (!OpenWav(&video->audio, video->workDirectory + "/audio.wav", error)) {
        AbandonVideo(video);
        return false;
    }
    char command[512];
    snprintf(command, sizeof command,
             "ffmpeg -nostdin -y -loglevel error -f rawvideo -pix_fmt bgr0 -s %dx%d -framerate %u/%u "
             "-i pipe:0 -c:v libx264 -preset veryfast -crf 16 -pix_fmt yuv420p ",
             width, height, fpsNum, fpsDen);
    video->pipe = _popen((command + Quoted(video->workDirectory + "/video.mkv")).c_str(), "wb");
    if (!video->pipe) {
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
    std::string temporary = video->path + ".partial.mp4";
    // cmd.exe drops the outer pair of quotes when the line starts with one, hence the extra pair.
    std::string mux = "\"ffmpeg -nostdin -y -loglevel error -i " +
                      Quoted(video->workDirectory + "/video.mkv") + " -i " +
                      Quoted(video->workDirectory + "/audio.wav") +
                      " -map 0:v -map 1:a -c:v copy -c:a aac -b:a 192k -movflags +faststart -f mp4 " +
                      Quoted(temporary) + "\"";
    if (system(mux.c_str()) != 0) {
        *error = "ffmpeg failed to mux the video and the audio";
        remove(temporary.c_str());
        AbandonVideo(video);
        return false;
    }
    remove(video->path.c_str());  // rename does not replace a file on Windows
    if (rename(temporary.c_str(), video->path.c_str()) != 0) {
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
    if (!video->workDirectory.empty()) {
        remove((video->workDirectory + "/video.mkv").c_str());
        remove((video->workDirectory + "/audio.wav").c_str());
        _rmdir(video->workDirectory.c_str());
    }
}
