#include "core/exit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    ShutdownAudio();
    char banner[60];
    memset(banner, 0xC4, 28);
    memcpy(banner + 28, " ERROR ", 7);
    memset(banner + 35, 0xC4, 23);
    banner[58] = '\n';
    fwrite(banner, 1, 59, stdout);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    ExitDemo(1);
}
