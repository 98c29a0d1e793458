// Video on POSIX systems: ffmpeg started with fork and exec, frames fed through a pipe.
#include "apps/render/outputs.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

const char FfmpegWhere[] = "Debian package \"ffmpeg\"";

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

// The encoder's process, for KillEncoderNow in a signal handler.
static volatile pid_t EncoderPid = -1;

bool StartEncoder(VideoWriter *video, const std::vector<std::string> &args)
{
    signal(SIGPIPE, SIG_IGN);  // a dead ffmpeg shows as a failed write, not a killed renderer
    video->pid = StartFfmpeg(args, &video->pipe);
    EncoderPid = video->pid;
    return video->pid >= 0 && video->pipe;
}

void KillEncoderNow()
{
    pid_t pid = EncoderPid;
    if (pid > 0) {
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

bool CountVideoFrames(const std::string &path, uint64_t *frames)
{
    if (system("command -v ffprobe >/dev/null 2>&1") != 0)
        return false;
    // Single quotes keep the shell off the name; a quote inside it is closed, escaped, reopened.
    std::string quoted = "'file:";
    for (char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    std::string command = "ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                          "stream=nb_read_packets -of csv=p=0 " + quoted + " </dev/null 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return false;
    unsigned long long n = 0;
    bool read = fscanf(p, "%llu", &n) == 1;
    bool ok = pclose(p) == 0 && read;
    *frames = ok ? n : 0;  // a file ffprobe cannot read holds no frames we can vouch for
    return true;
}

bool EndEncoder(VideoWriter *video)
{
    bool ok = fclose(video->pipe) == 0;
    video->pipe = nullptr;
    ok = WaitFfmpeg(video->pid) && ok;
    video->pid = -1;
    EncoderPid = -1;
    return ok;
}

void StopEncoder(VideoWriter *video)
{
    if (video->pipe) {
        fclose(video->pipe);
        video->pipe = nullptr;
    }
    if (video->pid > 0) {
        kill(video->pid, SIGTERM);
        WaitFfmpeg(video->pid);
        video->pid = -1;
        EncoderPid = -1;
    }
}

bool RunFfmpeg(const std::vector<std::string> &args)
{
    int pid = StartFfmpeg(args, nullptr);
    return pid >= 0 && WaitFfmpeg(pid);
}
