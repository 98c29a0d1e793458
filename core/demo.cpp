#include "core/demo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/exit.h"
#include "core/fader.h"
#include "core/keyframes.h"
#include "core/music.h"
#include "core/numeric.h"
#include "core/overlay.h"
#include "core/program.h"
#include "core/screen.h"
#include "core/signals.h"
#include "core/state.h"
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
// An hour: scenes catch up on the ticks since they last ran, so a tick beyond the demo's end
// counts their loops.
KEEP_STATE_IN(Tick, 0, 70 * 3600);
KEEP_STATE_IN(ScriptIndex, 0, ScriptRows);  // the script's rows are read from here on
KEEP_STATE(LastTick);  // what the catch-up runs from is capped (MaxCatchUpTicks)
KEEP_STATE(MusicStopIssued);
LEAVE_STATE(Script, "the script, set at start-up");
LEAVE_STATE(ScriptRows, "the script, set at start-up");
LEAVE_STATE(LastCallCost, "the loop's measure of its own pace");
LEAVE_STATE(ExitCode, "the run's own");

// The viewer's requests since the last pass, in the order they came.
enum { MaxRequests = 32 };
static struct {
    ViewerRequest what;
    int32_t value;
} Requests[MaxRequests];
static int RequestCount;

// Within this many ticks of a scene's start, going to the scene's start goes to the one before.
enum { EarlyInScene = 2 * 70 };

static bool Paused;
static int StepsPending;
static bool RepaintPending;    // the paused picture changed: show it at once
static uint64_t LastPresent;   // microseconds, when a frame was last presented
static bool Seeking;           // running silently up to the start position
static bool PauseOnArrival;    // paused on the way there: stops at the first picture
static int32_t StartOrder, StartRow;
static int32_t KeyStartOrder, KeyStartRow;  // start from the keyframe before this position
static uint64_t LastProgress;  // microseconds, when the progress line was last written

// The overlay, drawn on a copy of the frame that only the presenter sees.
static bool OverlayShown;
static uint32_t OverlayFrame[640 * 480];
static const char *(*SceneName)(int rowsFired);
static uint64_t PresentCountFrom;  // microseconds, start of the second being counted
static int PresentsCounted, PresentsPerSecond;

// The listener's settings, and a line about the latest change shown for a moment.
enum { NoticeMicroseconds = 1500000 };
static int32_t Volume = 100;
static bool Muted;
static uint32_t SettingsChanges;
static char Notice[48];
static uint64_t NoticeUntil;  // microseconds of the clock; 0: none shown
// Test hooks, from the environment at the start: the level the audio back-end applied, on
// stderr each time it changes; and the catch-up budget forced small, as on a loaded machine.
static bool ReportLevel;
static int32_t ReportedLevel;
static int64_t ForcedBudget;  // microseconds; -1: none
// Ticks were passed over without their frame calls since the last seek: the pictures are no
// longer those of an uninterrupted run, and a pause goes back to the exact frame of its tick.
static bool TicksSkipped;

// The frame in OutputFrame and where it stands; screenshots keep it.
static bool FrameComposed;
static uint32_t ShownTick;
static int32_t ShownOrder, ShownRow;

// The loop's own state: what the viewer asked and sees, not what decides a frame.
LEAVE_STATE(Requests, "the viewer's");
LEAVE_STATE(RequestCount, "the viewer's");
LEAVE_STATE(Paused, "the viewer's");
LEAVE_STATE(StepsPending, "the viewer's");
LEAVE_STATE(RepaintPending, "the viewer's");
LEAVE_STATE(LastPresent, "the loop's pace");
LEAVE_STATE(Seeking, "the loop's way to its start");
LEAVE_STATE(PauseOnArrival, "the viewer's");
LEAVE_STATE(StartOrder, "the loop's way to its start");
LEAVE_STATE(StartRow, "the loop's way to its start");
LEAVE_STATE(KeyStartOrder, "the loop's way to its start");
LEAVE_STATE(KeyStartRow, "the loop's way to its start");
LEAVE_STATE(LastProgress, "the loop's progress line");
LEAVE_STATE(OverlayShown, "the viewer's");
LEAVE_STATE(OverlayFrame, "drawn afresh on each frame shown");
LEAVE_STATE(SceneName, "the script's, set at start-up");
LEAVE_STATE(PresentCountFrom, "the loop's pace");
LEAVE_STATE(PresentsCounted, "the loop's pace");
LEAVE_STATE(PresentsPerSecond, "the loop's pace");
LEAVE_STATE(Volume, "the listener's");
LEAVE_STATE(Muted, "the listener's");
LEAVE_STATE(SettingsChanges, "the listener's");
LEAVE_STATE(Notice, "the listener's");
LEAVE_STATE(NoticeUntil, "the listener's");
LEAVE_STATE(ReportLevel, "a test hook");
LEAVE_STATE(ReportedLevel, "a test hook");
LEAVE_STATE(ForcedBudget, "a test hook");
LEAVE_STATE(TicksSkipped, "the loop's pace");
LEAVE_STATE(FrameComposed, "what was shown");
LEAVE_STATE(ShownTick, "what was shown");
LEAVE_STATE(ShownOrder, "what was shown");
LEAVE_STATE(ShownRow, "what was shown");

void PostViewerRequest(ViewerRequest request, int32_t value)
{
    if (RequestCount < MaxRequests) {
        Requests[RequestCount].what = request;
        Requests[RequestCount++].value = value;
    }
}

bool DemoPaused() { return Paused; }
bool DemoSeeking() { return Seeking; }

void SetSceneNames(const char *(*name)(int rowsFired))
{
    SceneName = name;
}

void SetViewerSettings(int32_t volume, bool muted, bool gentle)
{
    Volume = volume < 0 ? 0 : volume > 100 ? 100 : volume;
    Muted = muted;
    SetListeningLevel(Muted ? 0 : Volume);
    SetGentleFlashes(gentle);
}

int32_t DemoVolume() { return Volume; }
bool DemoMuted() { return Muted; }
bool DemoGentle() { return GentleFlashes(); }
uint32_t ViewerSettingsChanges() { return SettingsChanges; }

// The level changed by a key: applied, counted, and shown a moment as a line of the overlay
// (as a number and a bar of ten).
static void ChangeLevel(int32_t volume, bool muted)
{
    SetViewerSettings(volume, muted, DemoGentle());
    SettingsChanges++;
    char bar[11];
    for (int i = 0; i < 10; i++)
        bar[i] = i < (Volume + 5) / 10 ? '#' : '-';
    bar[10] = 0;
    NoticeUntil = ReadClockMicroseconds() + NoticeMicroseconds;
    RepaintPending = true;
    if (Muted)
        snprintf(Notice, sizeof Notice, "VOLUME MUTED  %s", bar);
    else
        snprintf(Notice, sizeof Notice, "VOLUME %d  %s", (int)Volume, bar);
}

static void ChangeGentle(bool gentle)
{
    SetGentleFlashes(gentle);
    SettingsChanges++;
    snprintf(Notice, sizeof Notice, "GENTLE MODE %s", gentle ? "ON" : "OFF");
    NoticeUntil = ReadClockMicroseconds() + NoticeMicroseconds;
    RepaintPending = true;
}

void SetStartPosition(int32_t order, int32_t row)
{
    StartOrder = order;
    StartRow = row;
    StartFromKeyframeBefore(order, row);
}

void StartFromKeyframeBefore(int32_t order, int32_t row)
{
    KeyStartOrder = order;
    KeyStartRow = row;
}

void StartDemo(const TimelineEvent *script, int rows, EventFunction startUp)
{
    Script = script;
    ScriptRows = rows;
    ScriptIndex = 0;
    LastTick = 0;
    LastCallCost = 0;
    MusicStopIssued = false;
    ExitCode = 0;
    RequestCount = 0;
    Paused = false;
    StepsPending = 0;
    OverlayShown = false;
    PresentsCounted = 0;
    PresentsPerSecond = 0;
    PresentCountFrom = 0;
    FrameComposed = false;
    Seeking = StartOrder != 0 || StartRow != 0;
    PauseOnArrival = false;
    LastProgress = 0;
    NoticeUntil = 0;
    TicksSkipped = false;
    ReportLevel = getenv("VANTREL_TEST_REPORT_LEVEL") != nullptr;
    ReportedLevel = -1;
    const char *budget = getenv("VANTREL_TEST_CATCH_UP_BUDGET");
    ForcedBudget = budget ? strtoll(budget, nullptr, 10) : -1;
    BuildSineTable();
    if (!OpenStartupArchive("VANTREL.DAT") && StartupArchiveDamage()) {
        fprintf(stderr, "%s: %s\n", ProgramName, StartupArchiveDamage());
        ExitDemo(1);
    }
    if (startUp)
        startUp(0);
    StartAudio();
    if (Seeking)
        BeginFastRun();
    PlayModule("MUSIC\\VANTREL.S3M");
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    ResetClock();
    LoadKeyframes(rows);
    // The engine's state of the keyframe (its rows fired, its frame call to come), the music
    // and the clock there; the passes go on from it.
    // Tick 0 is where the engine already stands.
    uint32_t keyTick;
    if ((KeyStartOrder != 0 || KeyStartRow != 0) &&
        FindKeyframeBeforePosition(KeyStartOrder, KeyStartRow, &keyTick) &&
        RestoreKeyframeBefore(keyTick, 1, &keyTick))
        SeekMusic(keyTick);
}

static bool CallFrame(uint32_t tick);

// Fires the script's rows due at tick, noting the tick each fired at; false once the script
// has run out.
static bool FireRows(uint32_t tick)
{
    int before = ScriptIndex;
    ScriptIndex = FireTimeline(Script, ScriptRows, ScriptIndex, tick);
    for (int i = before; i < ScriptIndex; i++)
        NoteScriptRow(i, tick);
    return ScriptIndex < ScriptRows;
}

// The frame shown, as a PNG named after its position.
static void SaveShownFrame()
{
    if (!FrameComposed)
        return;  // nothing shown yet (a run still on its way to its start)
    char name[64];
    snprintf(name, sizeof name, "vantrel-%02d-%02d-%06u.png", (int)ShownOrder, (int)ShownRow,
             (unsigned)ShownTick);
    SaveScreenshot(OutputFrame, 640, 480, name);
}

// Moves target steps scenes on (back when negative), by the chapters known; false when no
// scene is known that far on.
static bool StepScenes(int64_t *target, int32_t steps)
{
    if (steps == 0)
        return false;
    int count = DemoChapterCount();
    int current = -1;  // the last scene started at or before target
    while (current + 1 < count && DemoChapterTick(current + 1) <= *target)
        current++;
    if (steps > 0) {
        if (current + steps >= count)
            return false;
        *target = DemoChapterTick(current + steps);
        return true;
    }
    if (current >= 0 && *target - DemoChapterTick(current) < EarlyInScene)
        current--;
    int back = current + steps + 1;
    *target = back >= 0 ? DemoChapterTick(back) : 0;
    return true;
}

static void TakeViewerRequests()
{
    // The seeks of this pass add up to one call of the engine, at the end.
    bool seek = false;
    int64_t target = 0;
    int i = 0;
    for (; i < RequestCount; i++) {
        ViewerRequest what = Requests[i].what;
        int32_t value = Requests[i].value;
        bool seeks = what == RequestStepBack || what == RequestSeekBy || what == RequestSeekTo ||
                     what == RequestScene;
        // A screenshot is of the frame that steps and seeks asked before it lead to, and a
        // step and a seek each count from where the other led: they wait for the next pass.
        if ((what == RequestScreenshot && (StepsPending > 0 || seek)) ||
            (seeks && StepsPending > 0) || (what == RequestStep && seek))
            break;
        // On the way to the start nothing is shown yet to seek from.
        if (seeks && Seeking)
            continue;
        if (seeks && !seek)
            target = DemoShownTick();
        switch (what) {
        case RequestPause:
            // On the way to the start nothing plays yet: the run stops at its first picture.
            if (Seeking) {
                PauseOnArrival = !PauseOnArrival;
                break;
            }
            Paused = !Paused;
            HoldClock(Paused);
            StepsPending = 0;
            RepaintPending = true;
            // A machine too slow for the scene skipped ticks, so the picture held is not the
            // frame of the tick it shows: the seek below makes it that frame.
            if (Paused && TicksSkipped && FrameComposed && !seek) {
                target = DemoShownTick();
                seek = true;
            }
            break;
        case RequestStep:
            if (Paused)
                StepsPending++;
            break;
        case RequestStepBack:
            if (Paused && target > 0) {
                target--;
                seek = true;
            }
            break;
        case RequestSeekBy:
            target += value;
            seek = true;
            break;
        case RequestSeekTo:
            target = value;
            seek = true;
            break;
        case RequestScene:
            if (StepScenes(&target, value))
                seek = true;
            break;
        case RequestScreenshot:
            SaveShownFrame();
            break;
        case RequestOverlay:
            OverlayShown = !OverlayShown;
            RepaintPending = true;
            break;
        case RequestFullscreen:
            ToggleFullscreen();
            RepaintPending = true;
            break;
        case RequestMute:
            ChangeLevel(Volume, !Muted);
            break;
        case RequestVolume:
            ChangeLevel(Volume + value, false);
            break;
        case RequestGentle:
            ChangeGentle(!DemoGentle());
            break;
        }
    }
    memmove(Requests, Requests + i, sizeof Requests[0] * (size_t)(RequestCount - i));
    RequestCount -= i;
    if (seek) {
        SeekDemo(target < 0 ? 0 : target > UINT32_MAX ? UINT32_MAX : (uint32_t)target);
        RepaintPending = true;
    }
}

// What was asked of the demo since the last pass: the window system's events are taken
// first, so that whether and what this pass shows follows them (focus back, a window
// restored); then the operating system's end signals and the viewer's quit, and last what
// else the viewer asked. False to end.
static bool TakeRequests()
{
    ProcessDisplayEvents();
    if (int signo = ReceivedEndSignal()) {
        ExitCode = 128 + signo;  // as the signal itself would have ended the process
        return false;
    }
    if (DisplayQuitRequested())
        return false;
    TakeViewerRequests();
    if (ReportLevel && AppliedListeningLevel() != ReportedLevel) {
        ReportedLevel = AppliedListeningLevel();
        fprintf(stderr, "%s: level %d\n", ProgramName, (int)ReportedLevel);
    }
    return true;
}

// A copy of the frame with where the demo stands written over its corner (when the overlay is
// shown) and the latest change of a setting (for a moment after it).
static const uint32_t *FrameWithOverlay(bool notice)
{
    char position[48], time[48], scene[48], presents[48];
    snprintf(position, sizeof position, "%02d:%02d  TICK %u%s", (int)ShownOrder, (int)ShownRow,
             (unsigned)ShownTick, Paused ? "  PAUSED" : "");
    snprintf(time, sizeof time, "TIME %u:%02u.%02u", (unsigned)(ShownTick / 70 / 60),
             (unsigned)(ShownTick / 70 % 60), (unsigned)(ShownTick % 70 * 100 / 70));
    snprintf(scene, sizeof scene, "%s", SceneName ? SceneName(ScriptIndex) : "");
    snprintf(presents, sizeof presents, "%d PRESENTS/S", PresentsPerSecond);
    const char *lines[] = {position, time, scene, presents, Notice};
    memcpy(OverlayFrame, OutputFrame, sizeof OverlayFrame);
    if (OverlayShown)
        DrawOverlay(OverlayFrame, 640, 480, lines, notice ? 5 : 4);
    else
        DrawOverlay(OverlayFrame, 640, 480, lines + 4, 1);
    return OverlayFrame;
}

// Composes the frame of this pass (when the presenter wants one) and presents it.
static void ShowPassFrame()
{
    if (ComposeOutputFrame()) {
        FrameComposed = true;
        ShownTick = Tick;
        ShownOrder = MusicOrder();
        ShownRow = MusicRow();
    }
    uint64_t now = ReadClockMicroseconds();
    PresentsCounted++;
    if (now - PresentCountFrom >= 1000000) {
        PresentsPerSecond = (int)((uint64_t)PresentsCounted * 1000000 / (now - PresentCountFrom));
        PresentCountFrom = now;
        PresentsCounted = 0;
    }
    bool notice = NoticeUntil != 0 && now < NoticeUntil;
    if (!notice)
        NoticeUntil = 0;
    PresentFrame(OverlayShown || notice ? FrameWithOverlay(notice) : OutputFrame);
    LastPresent = now;
}

// On the way to the start position, a line on stderr a few times a second.
static void ReportProgress(bool done)
{
    uint64_t now = ReadClockMicroseconds();
    if (!done && now - LastProgress < 250000)
        return;
    LastProgress = now;
    fprintf(stderr, "\r%s: %s %d:%d, at %d:%d (%u.%02u s of music)%s", ProgramName,
            done ? "started from" : "on the way to", (int)StartOrder, (int)StartRow,
            (int)MusicOrder(), (int)MusicRow(), (unsigned)(Tick / 70),
            (unsigned)(Tick % 70 * 100 / 70), done ? "\n" : "");
    fflush(stderr);
}

// A pass while paused: the steps asked for, each one tick with its frame call (the music
// stays where it is, so no script row falls due); the picture presented again when it changed
// and a few times a second otherwise, the loop idling in between.
static bool RunPausedPass()
{
    bool changed = RepaintPending;
    RepaintPending = false;
    for (; StepsPending > 0; StepsPending--) {
        // The clock was held where it stood, which may be a tick past the last one called:
        // a step calls the next tick, and moves the clock only when it is not yet there.
        uint32_t next = LastTick + 1;
        if (ReadClock() < next)
            StepClock();
        // The held music reports the tick stepped to, as a seek's run does: the script's rows
        // due then fire with it, and the position shown is the tick's.
        StepSeekMusic(next);
        Tick = next;
        if (!FireRows(Tick))
            return false;
        LastTick = Tick;
        if (FrameCallback && !CallFrame(Tick))
            return false;
        RunFader(Tick);
        changed = true;
    }
    if (MusicStopped)
        return false;
    if (changed || ReadClockMicroseconds() - LastPresent > 200000)
        ShowPassFrame();
    else
        IdleDisplay();
    return true;
}

// Calls the frame function with tick and notes what the call cost; false when it says stop.
static bool CallFrame(uint32_t tick)
{
    uint64_t start = ReadClockMicroseconds();
    bool goOn = FrameCallback(tick);
    LastCallCost = ReadClockMicroseconds() - start;
    return goOn;
}

// What follows a tick's frame call: the music stopped once no scene is left, the fader run.
// False once the music has stopped (the demo's end, noted for the seeks).
static bool FinishTick(uint32_t tick)
{
    if (!FrameCallback && !MusicStopIssued) {
        StopMusic();
        MusicStopIssued = true;
    }
    RunFader(tick);
    if (MusicStopped) {
        NoteScriptEnd(tick);
        return false;
    }
    return true;
}

// The ticks the clock passed since the last pass, all but the newest, go to the scene that
// was running, one call each and in order, while the next call (judged by the last one)
// still fits in the budget; the rest are skipped. False when a frame function said stop.
static bool CatchUp(uint32_t now)
{
    if (now - LastTick > MaxCatchUpTicks) {
        LastTick = now - 1;
        TicksSkipped = true;
    }
    const uint64_t budget = ForcedBudget >= 0 ? (uint64_t)ForcedBudget : CatchUpBudget;
    uint64_t start = ReadClockMicroseconds();
    while (now - LastTick > 1) {
        if (ReadClockMicroseconds() - start + LastCallCost > budget) {
            LastTick = now - 1;
            TicksSkipped = true;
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
    if (Paused)
        return RunPausedPass();
    uint32_t now = ReadClock();
    // Scenes step once per call. The script's due rows fire with the newest tick, which is
    // then called last.
    if (!CatchUp(now))
        return false;
    Tick = now;
    if (!FireRows(Tick))
        return false;
    // Every tick before this one called and its rows fired: a keyframe of this tick holds the
    // state as it stands, before the tick's frame call (tick 0's is taken by its first pass).
    // Not once ticks were skipped: the state is then no longer an uninterrupted run's.
    if (!TicksSkipped && (now == LastTick + 1 || now == 0))
        NoteKeyframeTick(now, MusicOrder(), MusicRow());
    if (Tick != LastTick) {
        LastTick = Tick;
        if (FrameCallback && !CallFrame(Tick))
            return false;
    }
    if (!FinishTick(Tick))
        return false;
    if (Seeking) {
        // The frame an offline render starts its output with is this pass's, once the music
        // has passed the start; until then nothing is composed or shown.
        if (!MusicPassed(StartOrder, StartRow)) {
            ReportProgress(false);
            AdvanceFastRun();
            return true;
        }
        Seeking = false;
        ReportProgress(true);
        EndFastRun();
        if (PauseOnArrival) {
            Paused = true;
            HoldClock(true);
        }
    }
    ShowPassFrame();
    return true;
}

// The ticks from a keyframe up to tick, each as a pass runs it but composing nothing: the
// music rendered unheard, the keyframes passed kept. False when the demo ended on the way.
static bool RunTicksTo(uint32_t from, uint32_t tick)
{
    for (uint32_t t = from; t <= tick; t++) {
        StepSeekMusic(t);
        Tick = t;
        if (t > from && !FireRows(t))  // the keyframe's own rows have fired
            return false;
        NoteKeyframeTick(t, MusicOrder(), MusicRow());
        LastTick = t;
        if (FrameCallback && !FrameCallback(t))
            return false;
        if (!FinishTick(t))
            return false;
    }
    return true;
}

void SeekDemo(uint32_t tick)
{
    uint32_t end = ScriptEndTick();
    if (end > 0 && tick >= end)
        tick = end - 1;
    uint32_t keyTick;
    if (!RestoreKeyframeBefore(tick, 0, &keyTick))
        return;
    if (!RunTicksTo(keyTick, tick)) {
        // The end came first (no store told where it is): the last tick before it, again.
        tick = ScriptEndTick() > 0 ? ScriptEndTick() - 1 : LastTick - 1;
        if (!RestoreKeyframeBefore(tick, 0, &keyTick))
            return;
        RunTicksTo(keyTick, tick);
    }
    FinishSeek(tick);
    TicksSkipped = false;
    StepsPending = 0;
    RepaintPending = true;
}

uint32_t DemoShownTick()
{
    return FrameComposed ? ShownTick : 0;
}

uint32_t DemoEndTick()
{
    return ScriptEndTick();
}

// The chapters: the rows whose firing changed the scene's name, at the ticks they fired.
enum { MaxChapters = 64 };
static uint32_t ChapterTicks[MaxChapters];
static const char *ChapterNames[MaxChapters];
static int ChapterCount;
LEAVE_STATE(ChapterTicks, "the chapters, from the keyframes");
LEAVE_STATE(ChapterNames, "the chapters, from the keyframes");
LEAVE_STATE(ChapterCount, "the chapters, from the keyframes");

static void FindChapters()
{
    ChapterCount = 0;
    const char *last = "";
    for (int i = 0; i < ScriptRows && SceneName; i++) {
        uint32_t tick = ScriptRowTick(i);
        if (tick == UINT32_MAX)
            break;
        const char *name = SceneName(i + 1);
        if (strcmp(name, last) == 0)
            continue;
        last = name;
        // Rows that fire together make one chapter, named after the last of them.
        if (ChapterCount > 0 && ChapterTicks[ChapterCount - 1] == tick)
            ChapterCount--;
        if (ChapterCount == MaxChapters)
            break;
        ChapterTicks[ChapterCount] = tick;
        ChapterNames[ChapterCount++] = name;
    }
    // The black ticks before the first scene belong to it: the demo opens with its first chapter.
    if (ChapterCount > 1 && ChapterTicks[0] == 0 && SceneName && strcmp(ChapterNames[0], SceneName(0)) == 0) {
        memmove(ChapterTicks + 1, ChapterTicks + 2, sizeof ChapterTicks[0] * (size_t)(ChapterCount - 2));
        memmove(ChapterNames, ChapterNames + 1, sizeof ChapterNames[0] * (size_t)(ChapterCount - 1));
        ChapterCount--;
    }
}

int DemoChapterCount()
{
    FindChapters();
    return ChapterCount;
}

uint32_t DemoChapterTick(int index)
{
    return index >= 0 && index < ChapterCount ? ChapterTicks[index] : 0;
}

const char *DemoChapterName(int index)
{
    return index >= 0 && index < ChapterCount ? ChapterNames[index] : "";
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
