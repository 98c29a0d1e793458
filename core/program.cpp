/*
 * Works out the name shown in messages from argv[0] and keeps it in a static buffer, so
 * ProgramName stays valid throughout the run.
 */
#include "core/program.h"

#include <cstring>
#include <strings.h>

#include "core/state.h"

const char *ProgramName = "vantrel";

static char NameBuffer[256];
LEAVE_STATE(ProgramName, "the program's name");
LEAVE_STATE(NameBuffer, "the program's name");

void SetProgramName(const char *argv0, const char *fallback)
{
    ProgramName = fallback;
    if (!argv0)
        return;
    const char *base = argv0;
    for (const char *c = argv0; *c; c++)
        if (*c == '/' || *c == '\\')  // Windows gives either
            base = c + 1;
    size_t n = strlen(base);
    if (n >= 4 && strcasecmp(base + n - 4, ".exe") == 0)
        n -= 4;
    // An empty name, or one of 256 bytes or more, leaves the fallback in place.
    if (n == 0 || n >= sizeof NameBuffer)
        return;
    memcpy(NameBuffer, base, n);
    NameBuffer[n] = 0;
    ProgramName = NameBuffer;
}
