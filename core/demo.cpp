#include "core/demo.h"

#include <cstdio>

#include "core/exit.h"
#include "core/fader.h"
#include "core/music.h"
#include "core/numeric.h"
#include "core/program.h"
#include "core/screen.h"
#include "core/signals.h"
#include "display/display.h"
#include "resources/archive.h"

uint32_t Tick;

// Past this many ticks since the last pass (a debugger's stop), the ticks in between are
// skipped and the frame function is called with the latest one only.
enum { MaxCatchUpTicks = 70 };

// The clock's time a pass may spend calling the frame function for ticks it passed over:
// one tick. Spending more would pass more ticks than it calls, so a machine too slow for
// the scene would fall further behind with every pass; within it, a machine that keeps up
// calls every tick, and one that does not calls the newest tick each pass and presents at
// its own steady pace.
static const uint64_t CatchUpBudget = 1000000 / 70;  // microseconds

static const TimelineEvent *Script;
static int ScriptRows;
static int ScriptIndex;
static uint32_t LastTick;
static bool MusicStopIssued;
static uint64_t LastCallCost;  // what the latest frame call took, in microseconds
static int ExitCode;

void StartDemo(const TimelineEvent *script, int rows, EventFunction startUp)
{
    Script = script;
    ScriptRows = rows;
    ScriptIndex = 0;
    LastTick = 0;
    LastCallCost = 0;
    MusicStopIssued = false;
    ExitCode = 0;
    BuildSineTable();
    if (!OpenStartupArchive("VANTREL.DAT") && StartupArchiveDamage()) {
        fprintf(stderr, "%s: %s\n", ProgramName, StartupArchiveDamage());
        ExitDemo(1);
    }
    if (startUp)
        startUp(0);
    StartAudio();
    PlayModule("MUSIC\\VANTREL.S3M");
    SetScreenMode(1, 0);
    ResetClock();
}

// What was asked of the demo since the last pass: the window system's events are taken
// first, so that whether and what this pass shows follows them (focus back, a window
// restored); then the operating system's end signals and the viewer's quit. False to end.
static bool TakeRequests()
{
    ProcessDisplayEvents();
    if (int signo = ReceivedEndSignal()) {
        ExitCode = 128 + signo;  // as the signal itself would have ended the process
        return false;
    }
    return !DisplayQuitRequested();
}

// Calls the frame function with tick and notes what the call cost; false when it says stop.
static bool CallFrame(uint32_t tick)
{
    uint64_t start = ReadClockMicroseconds();
    bool goOn = FrameCallback(tick);
    LastCallCost = ReadClockMicroseconds() - start;
    return goOn;
}

// The ticks the clock passed since the last pass, all but the newest, go to the scene that
// was running, one call each and in order, while the next call (judged by the last one)
// still fits in the budget; the rest are skipped. False when a frame function said stop.
static bool CatchUp(uint32_t now)
{
    if (now - LastTick > MaxCatchUpTicks)
        LastTick = now - 1;
    uint64_t start = ReadClockMicroseconds();
    while (now - LastTick > 1) {
        if (ReadClockMicroseconds() - start + LastCallCost > CatchUpBudget) {
            LastTick = now - 1;
            break;
        }
        Tick = ++LastTick;
        if (FrameCallback && !CallFrame(Tick))
            return false;
    }
    return true;
}

bool RunDemoPass()
{
    if (!TakeRequests())
        return false;
    uint32_t now = ReadClock();
    // Scenes step once per call. The script's due rows fire with the newest tick, which is
    // then called last.
    if (!CatchUp(now))
        return false;
    Tick = now;
    ScriptIndex = FireTimeline(Script, ScriptRows, ScriptIndex, Tick);
    if (ScriptIndex >= ScriptRows)
        return false;
    if (Tick != LastTick) {
        LastTick = Tick;
        if (FrameCallback && !CallFrame(Tick))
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
    return true;
}

int DemoExitCode()
{
    return ExitCode;
}

void EndDemo()
{
    StopMusic();
    ShutdownAudio();
}

void RunScript(const TimelineEvent *script, int rows, EventFunction startUp)
{
    StartDemo(script, rows, startUp);
    while (RunDemoPass()) {
    }
    EndDemo();
}
