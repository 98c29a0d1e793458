#include "core/exit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/music.h"
#include "display/display.h"

void ExitDemo(int code)
{
    ShutdownAudio();
    CloseDisplay();
    fflush(stdout);
    fflush(stderr);
    exit(code);
}

void FatalError(const char *format, ...)
{
    // 28 columns of line, " ERROR ", 23 more: the line is U+2500 in UTF-8, which terminals
    // show as the box-drawing line the banner was drawn with.
    static const char line[] = "\xE2\x94\x80";
    ShutdownAudio();
    for (int i = 0; i < 28; i++)
        fputs(line, stdout);
    fputs(" ERROR ", stdout);
    for (int i = 0; i < 23; i++)
        fputs(line, stdout);
    fputc('\n', stdout);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    ExitDemo(1);
}
