#include "core/exit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/music.h"
#include "core/music_output.h"
#include "core/state.h"
#include "core/presenter.h"

// The players report on standard output, as the demo always did; the offline tools print data
// there (hashes, chapters) and take standard error instead.
static FILE *ErrorOutput;
LEAVE_STATE(ErrorOutput, "the program's choice of stream, not the demo's");

void ReportErrorsOnStandardError() { ErrorOutput = stderr; }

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
    FILE *out = ErrorOutput ? ErrorOutput : stdout;
    ShutdownAudio();
    for (int i = 0; i < 28; i++)
        fputs(line, out);
    fputs(" ERROR ", out);
    for (int i = 0; i < 23; i++)
        fputs(line, out);
    fputc('\n', out);
    va_list args;
    va_start(args, format);
    vfprintf(out, format, args);
    va_end(args);
    ExitDemo(1);
}
