// An X server of a test's own with the test's connection to it, for the tests that run the
// players and link Xlib.
#pragma once
#include <gtest/gtest.h>
// After gtest, whose names Xlib's macros (None, Bool) would rewrite.
#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "tests/support/x_requests.h"
#include "tests/support/xvfb.h"

struct Server {
    pid_t pid = 0;
    std::string display;
    Display *x = nullptr;
};

inline void StartServer(Server *s)
{
    ASSERT_EQ(system("command -v Xvfb >/dev/null && command -v xset >/dev/null"), 0)
        << "Xvfb or xset is missing: scripts/install-deps installs them";
    s->pid = StartXvfb("1024x768x24", "/dev/null", &s->display);
    ASSERT_GT(s->pid, 0) << "Xvfb did not start";
    XSetErrorHandler(IgnoreXErrors);
    s->x = XOpenDisplay(s->display.c_str());
    ASSERT_NE(s->x, nullptr);
}

inline void StopServer(Server *s)
{
    if (s->x)
        XCloseDisplay(s->x);
    if (s->pid > 0) {
        kill(s->pid, SIGTERM);
        waitpid(s->pid, nullptr, 0);
    }
    *s = Server{};
}
