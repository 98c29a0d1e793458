// An X server of a test's own: Xvfb on a display number it picks itself, so that tests run side
// by side without meeting on one display.
#pragma once
#include <string>
#include <sys/types.h>

// Starts Xvfb with one screen such as "1024x768x24", its output to logPath, and waits up to 15 s
// until it accepts clients. The server's process id, with *display set to ":N"; -1 when it did
// not start (no process is left behind).
pid_t StartXvfb(const char *screen, const std::string &logPath, std::string *display);
