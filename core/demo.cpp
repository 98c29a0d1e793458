#include "core/demo.h"

#include <cstdio>

#include "core/exit.h"
#include "core/fader.h"
#include "core/music.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "display/display.h"
#include "endseq/font.h"
#include "resources/archive.h"

uint32_t Tick;

// Past this many ticks since the last pass (a stopped process, a debugger), the ticks in
// between are skipped and the frame function is called with the latest one only, so that a
// long stall cannot make the loop spend its time catching up.
enum { MaxCatchUpTicks = 70 };

static const TimelineEvent *Script;
static int ScriptRows;
static int ScriptIndex;
static uint32_t LastTick;
static bool MusicStopIssued;

void StartDemo(const TimelineEvent *script, int rows)
{
    Script = script;
    ScriptRows = rows;
    ScriptIndex = 0;
    LastTick = 0;
    MusicStopIssued = false;
    BuildSineTable();
    if (!OpenStartupArchive("VANTREL.DAT") && StartupArchiveDamage()) {
        fprintf(stderr, "vantrel: %s\n", StartupArchiveDamage());
        ExitDemo(1);
    }
    LoadFont(&TextFont, "GFX\\FONT2.FNT");
    StartAudio();
    PlayModule("MUSIC\\VANTREL.S3M");
    SetScreenMode(1, 0);
    ResetClock();
}

bool RunDemoPass()
{
    uint32_t now = ReadClock();
    if (now - LastTick > MaxCatchUpTicks)
        LastTick = now - 1;
    // Scenes step once per call, so every tick gets its call whatever the presenter's pace.
    // The ticks the clock passed since the last pass go to the scene that was running; the
    // script's due rows fire with the newest tick, which is then called last.
    while (now - LastTick > 1) {
        Tick = ++LastTick;
        if (FrameCallback && !FrameCallback(Tick))
            return false;
    }
    Tick = now;
    ScriptIndex = FireTimeline(Script, ScriptRows, ScriptIndex, Tick);
    if (ScriptIndex >= ScriptRows)
        return false;
    if (Tick != LastTick) {
        LastTick = Tick;
        if (FrameCallback && !FrameCallback(Tick))
            return false;
    }
    if (!FrameCallback && !MusicStopIssued) {
        StopMusic();
        MusicStopIssued = true;
    }
    RunFader(Tick);
    if (MusicStopped)
        return false;
    ComposeOutputFrame();
    return !DisplayQuitRequested();
}

void EndDemo()
{
    StopMusic();
    ShutdownAudio();
}

void RunScript(const TimelineEvent *script, int rows)
{
    StartDemo(script, rows);
    while (RunDemoPass()) {
    }
    EndDemo();
}
