#include "core/demo.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fader.h"
#include "core/music.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "endseq/font.h"
#include "resources/archive.h"

uint32_t Tick;

void RunScript(const TimelineEvent *script, int rows)
{
    BuildSineTable();
    OpenStartupArchive("VANTREL.DAT");
    LoadFont(&TextFont, "GFX\\FONT2.FNT");
    StartAudio();
    PlayModule("MUSIC\\VANTREL.S3M");
    SetScreenMode(1, 0);
    ResetClock();

    int scriptIndex = 0;
    uint32_t lastTick = 0;
    bool musicStopIssued = false;
    for (;;) {
        Tick = ReadClock();
        scriptIndex = FireTimeline(script, rows, scriptIndex, Tick);
        if (scriptIndex >= rows)
            break;
        if (Tick != lastTick) {
            lastTick = Tick;
            if (FrameCallback && !FrameCallback(Tick))
                break;
        }
        if (!FrameCallback && !musicStopIssued) {
            StopMusic();
            musicStopIssued = true;
        }
        RunFader(Tick);
        if (MusicStopped)
            break;
        ComposeOutputFrame();
    }

    StopMusic();
    ShutdownAudio();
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
    fflush(stdout);
    exit(1);
}
