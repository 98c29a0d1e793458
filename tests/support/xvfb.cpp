/*
 * Starts an Xvfb process and waits until it reports its display number through a pipe. On success
 * the caller owns the process and must end and reap it; on failure it returns -1 and leaves
 * *display untouched.
 */
#include "tests/support/xvfb.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

pid_t StartXvfb(const char *screen, const std::string &logPath, std::string *display)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        // Xvfb writes its display number to the descriptor given once it accepts clients.
        dup2(ready[1], 3);
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log, 1);
        dup2(log, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    // With only the child holding the write end, an Xvfb that fails to start shows up as end of
    // file instead of using up the 15 seconds.
    close(ready[1]);
    std::string number;
    pollfd p = {ready[0], POLLIN, 0};
    // The number may arrive in pieces, so only the newline completes it: "99" and then "\n" give
    // ":99".
    for (double end = Seconds() + 15; pid > 0 && Seconds() < end && number.find('\n') == std::string::npos;) {
        if (poll(&p, 1, 100) > 0) {
            char c[16];
            ssize_t n = read(ready[0], c, sizeof c);
            if (n <= 0)
                break;
            number.append(c, size_t(n));
        }
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return -1;
    }
    *display = ":" + number.substr(0, number.find('\n'));
    return pid;
}
