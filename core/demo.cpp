#include "core/demo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/exit.h"
#include "core/fader.h"
#include "core/keyframes.h"
#include "core/clock.h"
#include "core/module_file.h"
#include "core/music.h"
#include "core/music_output.h"
#include "core/numeric.h"
#include "core/overlay.h"
#include "core/program.h"
#include "core/screen.h"
#include "core/signals.h"
#include "core/state.h"
#include "core/presenter.h"
#include "core/viewer_input.h"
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
static int ExitCode;
// An hour: scenes catch up on the ticks since they last ran, so a tick beyond the demo's end
// counts their loops.
KEEP_STATE_IN(Tick, 0, 70 * 3600);
KEEP_STATE_IN(ScriptIndex, 0, ScriptRows);  // the script's rows are read from here on
KEEP_STATE(LastTick);  // what the catch-up runs from is capped (MaxCatchUpTicks)
KEEP_STATE(MusicStopIssued);
LEAVE_STATE(Script, "the script, set at start-up");
LEAVE_STATE(ScriptRows, "the script, set at start-up");
LEAVE_STATE(ExitCode, "the run's own");

enum { MaxRequests = 32 };

// Within this many ticks of a scene's start, going to the scene's start goes to the one before.
enum { EarlyInScene = 2 * 70 };

// The loop's own state, none of which decides a frame, in groups a keyframe leaves alone.
// The viewer's: the requests since the last pass, in the order they came, and what they made
// of the loop.
static struct {
    ViewerInput requests[MaxRequests];
    int requestCount;
    bool paused;
    int stepsPending;
    bool repaintPending;  // the paused picture changed: show it at once
    bool pauseOnArrival;  // paused on the way to the start: stops at the first picture
    bool overlayShown;
} Viewer;
// Where the run starts and ends, and the way to its start.
static struct {
    bool seeking;         // running silently up to the start position
    int32_t startOrder, startRow;
    bool quietly;         // the host reports the way to the start itself
    int32_t endOrder, endRow;  // the run ends once the music has passed this position
    uint64_t lastProgress;  // microseconds, when the progress line was last written
} Course;
// The loop's pace.
static struct {
    uint64_t lastPresent;   // microseconds, when a frame was last presented
    uint64_t countFrom;     // microseconds, start of the second being counted
    int presentsCounted, presentsPerSecond;
    // Ticks were passed over without their frame calls since the last seek: the pictures are
    // no longer those of an uninterrupted run, and a pause goes back to the exact frame of its
    // tick.
    bool ticksSkipped;
    uint64_t callCost;  // what the latest frame call took, in microseconds
} Pace;
// The listener's settings, and a line about the latest change shown for a moment.
enum { NoticeMicroseconds = 1500000 };
static struct {
    int32_t volume;
    bool muted;
    uint32_t changes;
    char notice[48];
    uint64_t noticeUntil;  // microseconds of the clock; 0: none shown
} Listener = {100, false, 0, {}, 0};
// Test hooks, from the environment at the start: the level the audio back-end applied, on
// stderr each time it changes; and the catch-up budget forced small, as on a loaded machine.
static struct {
    bool reportLevel;
    int32_t reportedLevel;
    int64_t forcedBudget;  // microseconds; -1: none
} Hooks;
// The frame in OutputFrame and where it stands; screenshots keep it.
static struct {
    bool composed;
    uint32_t tick;
    int32_t order, row;
} Shown;

// The overlay, drawn on a copy of the frame that only the presenter sees.
static uint32_t OverlayFrame[640 * 480];
static const char *(*SceneName)(int rowsFired);

LEAVE_STATE(Viewer, "the viewer's");
LEAVE_STATE(Course, "the host's start and end of the run");
LEAVE_STATE(Pace, "the loop's pace");
LEAVE_STATE(Listener, "the listener's");
LEAVE_STATE(Hooks, "test hooks");
LEAVE_STATE(Shown, "what was shown");
LEAVE_STATE(OverlayFrame, "drawn afresh on each frame shown");
LEAVE_STATE(SceneName, "the script's, set at start-up");

void PostViewerRequest(ViewerRequest request, int32_t value)
{
    if (Viewer.requestCount < MaxRequests) {
        Viewer.requests[Viewer.requestCount].what = request;
        Viewer.requests[Viewer.requestCount++].value = value;
    }
}

bool DemoPaused() { return Viewer.paused; }
bool DemoSeeking() { return Course.seeking; }

void SetSceneNames(const char *(*name)(int rowsFired))
{
    SceneName = name;
}

void SetViewerSettings(int32_t volume, bool muted, bool gentle)
{
    Listener.volume = volume < 0 ? 0 : volume > 100 ? 100 : volume;
    Listener.muted = muted;
    SetListeningLevel(Listener.muted ? 0 : Listener.volume);
    SetGentleFlashes(gentle);
}

int32_t DemoVolume() { return Listener.volume; }
bool DemoMuted() { return Listener.muted; }
bool DemoGentle() { return GentleFlashes(); }
uint32_t ViewerSettingsChanges() { return Listener.changes; }

// The level changed by a key: applied, counted, and shown a moment as a line of the overlay
// (as a number and a bar of ten).
static void ChangeLevel(int32_t volume, bool muted)
{
    SetViewerSettings(volume, muted, DemoGentle());
    Listener.changes++;
    char bar[11];
    for (int i = 0; i < 10; i++)
        bar[i] = i < (Listener.volume + 5) / 10 ? '#' : '-';
    bar[10] = 0;
    Listener.noticeUntil = ReadClockMicroseconds() + NoticeMicroseconds;
    Viewer.repaintPending = true;
    if (Listener.muted)
        snprintf(Listener.notice, sizeof Listener.notice, "VOLUME MUTED  %s", bar);
    else
        snprintf(Listener.notice, sizeof Listener.notice, "VOLUME %d  %s", (int)Listener.volume, bar);
}

static void ChangeGentle(bool gentle)
{
    SetGentleFlashes(gentle);
    Listener.changes++;
    snprintf(Listener.notice, sizeof Listener.notice, "GENTLE MODE %s", gentle ? "ON" : "OFF");
    Listener.noticeUntil = ReadClockMicroseconds() + NoticeMicroseconds;
    Viewer.repaintPending = true;
}

void SetStartPosition(int32_t order, int32_t row, bool quietly)
{
    Course.startOrder = order;
    Course.startRow = row;
    Course.quietly = quietly;
}

void SetEndPosition(int32_t order, int32_t row)
{
    Course.endOrder = order;
    Course.endRow = row;
}

void StartDemo(const TimelineEvent *script, int rows, EventFunction startUp)
{
    Script = script;
    ScriptRows = rows;
    ScriptIndex = 0;
    LastTick = 0;
    Pace.callCost = 0;
    MusicStopIssued = false;
    ExitCode = 0;
    Viewer.requestCount = 0;
    Viewer.paused = false;
    Viewer.stepsPending = 0;
    Viewer.overlayShown = false;
    Pace.presentsCounted = 0;
    Pace.presentsPerSecond = 0;
    Pace.countFrom = 0;
    Shown.composed = false;
    Course.seeking = Course.startOrder != 0 || Course.startRow != 0;
    Viewer.pauseOnArrival = false;
    Course.lastProgress = 0;
    Listener.noticeUntil = 0;
    Pace.ticksSkipped = false;
    Hooks.reportLevel = getenv("VANTREL_TEST_REPORT_LEVEL") != nullptr;
    Hooks.reportedLevel = -1;
    const char *budget = getenv("VANTREL_TEST_CATCH_UP_BUDGET");
    Hooks.forcedBudget = budget ? strtoll(budget, nullptr, 10) : -1;
    BuildSineTable();
    if (!OpenStartupArchive("VANTREL.DAT") && StartupArchiveDamage()) {
        fprintf(stderr, "%s: %s\n", ProgramName, StartupArchiveDamage());
        ExitDemo(1);
    }
    if (startUp)
        startUp(0);
    StartAudio();
    if (Course.seeking)
        BeginFastRun();
    if (!ReadModuleFile("MUSIC\\VANTREL.S3M") || !PlayModule())
        ExitDemo(1);
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    ResetClock();
    LoadKeyframes(rows);
    // The engine's state of the keyframe (its rows fired, its frame call to come), the music
    // and the clock there; the passes go on from it.
    // Tick 0 is where the engine already stands.
    uint32_t keyTick;
    if (Course.seeking && FindKeyframeBeforePosition(Course.startOrder, Course.startRow, &keyTick) &&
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
    if (!Shown.composed)
        return;  // nothing shown yet (a run still on its way to its start)
    char name[64];
    snprintf(name, sizeof name, "vantrel-%02d-%02d-%06u.png", (int)Shown.order, (int)Shown.row,
             (unsigned)Shown.tick);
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
    for (; i < Viewer.requestCount; i++) {
        ViewerRequest what = Viewer.requests[i].what;
        int32_t value = Viewer.requests[i].value;
        bool seeks = what == RequestStepBack || what == RequestSeekBy || what == RequestSeekTo ||
                     what == RequestScene;
        // A screenshot is of the frame that steps and seeks asked before it lead to, and a
        // step and a seek each count from where the other led: they wait for the next pass.
        if ((what == RequestScreenshot && (Viewer.stepsPending > 0 || seek)) ||
            (seeks && Viewer.stepsPending > 0) || (what == RequestStep && seek))
            break;
        // On the way to the start nothing is shown yet to seek from.
        if (seeks && Course.seeking)
            continue;
        if (seeks && !seek)
            target = DemoShownTick();
        switch (what) {
        case RequestPause:
            // On the way to the start nothing plays yet: the run stops at its first picture.
            if (Course.seeking) {
                Viewer.pauseOnArrival = !Viewer.pauseOnArrival;
                break;
            }
            Viewer.paused = !Viewer.paused;
            HoldClock(Viewer.paused);
            Viewer.stepsPending = 0;
            Viewer.repaintPending = true;
            // A machine too slow for the scene skipped ticks, so the picture held is not the
            // frame of the tick it shows: the seek below makes it that frame.
            if (Viewer.paused && Pace.ticksSkipped && Shown.composed && !seek) {
                target = DemoShownTick();
                seek = true;
            }
            break;
        case RequestStep:
            if (Viewer.paused)
                Viewer.stepsPending++;
            break;
        case RequestStepBack:
            if (Viewer.paused && target > 0) {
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
            Viewer.overlayShown = !Viewer.overlayShown;
            Viewer.repaintPending = true;
            break;
        case RequestFullscreen:
            ToggleFullscreen();
            Viewer.repaintPending = true;
            break;
        case RequestMute:
            ChangeLevel(Listener.volume, !Listener.muted);
            break;
        case RequestVolume:
            ChangeLevel(Listener.volume + value, false);
            break;
        case RequestGentle:
            ChangeGentle(!DemoGentle());
            break;
        }
    }
    memmove(Viewer.requests, Viewer.requests + i, sizeof Viewer.requests[0] * (size_t)(Viewer.requestCount - i));
    Viewer.requestCount -= i;
    if (seek) {
        SeekDemo(target < 0 ? 0 : target > UINT32_MAX ? UINT32_MAX : (uint32_t)target);
        Viewer.repaintPending = true;
    }
}

// What was asked of the demo since the last pass: the window system's events are taken
// first, so that whether and what this pass shows follows them (focus back, a window
// restored); then the operating system's end signals and the viewer's quit, and last what
// else the viewer asked. False to end.
static bool TakeRequests()
{
    Viewer.requestCount += ProcessDisplayEvents(Viewer.requests + Viewer.requestCount, MaxRequests - Viewer.requestCount);
    if (int signo = ReceivedEndSignal()) {
        ExitCode = 128 + signo;  // as the signal itself would have ended the process
        return false;
    }
    if (DisplayQuitRequested())
        return false;
    TakeViewerRequests();
    if (Hooks.reportLevel && AppliedListeningLevel() != Hooks.reportedLevel) {
        Hooks.reportedLevel = AppliedListeningLevel();
        fprintf(stderr, "%s: level %d\n", ProgramName, (int)Hooks.reportedLevel);
    }
    return true;
}

// A copy of the frame with where the demo stands written over its corner (when the overlay is
// shown) and the latest change of a setting (for a moment after it).
static const uint32_t *FrameWithOverlay(bool notice)
{
    char position[48], time[48], scene[48], presents[48];
    snprintf(position, sizeof position, "%02d:%02d  TICK %u%s", (int)Shown.order, (int)Shown.row,
             (unsigned)Shown.tick, Viewer.paused ? "  PAUSED" : "");
    snprintf(time, sizeof time, "TIME %u:%02u.%02u", (unsigned)(Shown.tick / 70 / 60),
             (unsigned)(Shown.tick / 70 % 60), (unsigned)(Shown.tick % 70 * 100 / 70));
    snprintf(scene, sizeof scene, "%s", SceneName ? SceneName(ScriptIndex) : "");
    snprintf(presents, sizeof presents, "%d PRESENTS/S", Pace.presentsPerSecond);
    const char *lines[] = {position, time, scene, presents, Listener.notice};
    memcpy(OverlayFrame, OutputFrame, sizeof OverlayFrame);
    if (Viewer.overlayShown)
        DrawOverlay(OverlayFrame, 640, 480, lines, notice ? 5 : 4);
    else
        DrawOverlay(OverlayFrame, 640, 480, lines + 4, 1);
    return OverlayFrame;
}

// Composes the frame of this pass (when the presenter wants one) and presents it.
static void ShowPassFrame()
{
    if (ComposeOutputFrame()) {
        Shown.composed = true;
        Shown.tick = Tick;
        Shown.order = MusicOrder();
        Shown.row = MusicRow();
    }
    uint64_t now = ReadClockMicroseconds();
    Pace.presentsCounted++;
    if (now - Pace.countFrom >= 1000000) {
        Pace.presentsPerSecond = (int)((uint64_t)Pace.presentsCounted * 1000000 / (now - Pace.countFrom));
        Pace.countFrom = now;
        Pace.presentsCounted = 0;
    }
    bool notice = Listener.noticeUntil != 0 && now < Listener.noticeUntil;
    if (!notice)
        Listener.noticeUntil = 0;
    PresentFrame(Viewer.overlayShown || notice ? FrameWithOverlay(notice) : OutputFrame);
    Pace.lastPresent = now;
}

// On the way to the start position, a line on stderr a few times a second.
static void ReportProgress(bool done)
{
    uint64_t now = ReadClockMicroseconds();
    if (Course.quietly || (!done && now - Course.lastProgress < 250000))
        return;
    Course.lastProgress = now;
    fprintf(stderr, "\r%s: %s %d:%d, at %d:%d (%u.%02u s of music)%s", ProgramName,
            done ? "started from" : "on the way to", (int)Course.startOrder, (int)Course.startRow,
            (int)MusicOrder(), (int)MusicRow(), (unsigned)(Tick / 70),
            (unsigned)(Tick % 70 * 100 / 70), done ? "\n" : "");
    fflush(stderr);
}

// A pass while paused: the steps asked for, each one tick with its frame call (the music
// stays where it is, so no script row falls due); the picture presented again when it changed
// and a few times a second otherwise, the loop idling in between.
static bool RunPausedPass(uint32_t clock)
{
    bool changed = Viewer.repaintPending;
    Viewer.repaintPending = false;
    for (; Viewer.stepsPending > 0; Viewer.stepsPending--) {
        // The clock was held where it stood, which may be a tick past the last one called:
        // a step calls the next tick, and moves the clock only when it is not yet there.
        uint32_t next = LastTick + 1;
        if (clock < next) {
            StepClock();
            clock++;
        }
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
    if (changed || ReadClockMicroseconds() - Pace.lastPresent > 200000)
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
    Pace.callCost = ReadClockMicroseconds() - start;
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
        Pace.ticksSkipped = true;
    }
    const uint64_t budget = Hooks.forcedBudget >= 0 ? (uint64_t)Hooks.forcedBudget : CatchUpBudget;
    uint64_t start = ReadClockMicroseconds();
    while (now - LastTick > 1) {
        if (ReadClockMicroseconds() - start + Pace.callCost > budget) {
            LastTick = now - 1;
            Pace.ticksSkipped = true;
            break;
        }
        Tick = ++LastTick;
        if (FrameCallback && !CallFrame(Tick))
            return false;
    }
    return true;
}

// The run ends once the music has passed the host's end position, before that pass's frame.
static bool PassedEndPosition()
{
    return (Course.endOrder != 0 || Course.endRow != 0) && MusicPassed(Course.endOrder, Course.endRow);
}

bool RunDemoPass()
{
    if (!TakeRequests())
        return false;
    // The pass's one reading of the clock; everything after it follows this tick.
    uint32_t now = ReadClock();
    AdvanceMusic(now);
    if (Viewer.paused)
        return RunPausedPass(now);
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
    if (!Pace.ticksSkipped && (now == LastTick + 1 || now == 0))
        NoteKeyframeTick(now, MusicOrder(), MusicRow());
    if (Tick != LastTick) {
        LastTick = Tick;
        if (FrameCallback && !CallFrame(Tick))
            return false;
    }
    if (!FinishTick(Tick))
        return false;
    if (Course.seeking) {
        // The frame an offline render starts its output with is this pass's, once the music
        // has passed the start; until then nothing is composed or shown.
        if (!MusicPassed(Course.startOrder, Course.startRow)) {
            ReportProgress(false);
            AdvanceFastRun();
            return true;
        }
        Course.seeking = false;
        ReportProgress(true);
        EndFastRun();
        if (Viewer.pauseOnArrival) {
            Viewer.paused = true;
            HoldClock(true);
        }
    }
    if (PassedEndPosition()) {
        StopMusic();
        return false;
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
    Pace.ticksSkipped = false;
    Viewer.stepsPending = 0;
    Viewer.repaintPending = true;
}

uint32_t DemoShownTick()
{
    return Shown.composed ? Shown.tick : 0;
}

uint32_t DemoEndTick()
{
    return ScriptEndTick();
}

// The chapters: the rows whose firing changed the scene's name, at the ticks they fired.
enum { MaxChapters = 64 };
static struct {
    uint32_t ticks[MaxChapters];
    const char *names[MaxChapters];
    int count;
} Chapters;
LEAVE_STATE(Chapters, "the chapters, from the keyframes");

// The black ticks before the first scene belong to it: the demo opens with its first chapter,
// and a chapter named as the script names the time before any row gives way to the next.
bool OpensBeforeFirstScene(const char *name)
{
    return SceneName && strcmp(name, SceneName(0)) == 0;
}

static void FindChapters()
{
    Chapters.count = 0;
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
        if (Chapters.count > 0 && Chapters.ticks[Chapters.count - 1] == tick)
            Chapters.count--;
        if (Chapters.count == MaxChapters)
            break;
        Chapters.ticks[Chapters.count] = tick;
        Chapters.names[Chapters.count++] = name;
    }
    if (Chapters.count > 1 && Chapters.ticks[0] == 0 && OpensBeforeFirstScene(Chapters.names[0])) {
        memmove(Chapters.ticks + 1, Chapters.ticks + 2, sizeof Chapters.ticks[0] * (size_t)(Chapters.count - 2));
        memmove(Chapters.names, Chapters.names + 1, sizeof Chapters.names[0] * (size_t)(Chapters.count - 1));
        Chapters.count--;
    }
}

int DemoChapterCount()
{
    FindChapters();
    return Chapters.count;
}

uint32_t DemoChapterTick(int index)
{
    return index >= 0 && index < Chapters.count ? Chapters.ticks[index] : 0;
}

const char *DemoChapterName(int index)
{
    return index >= 0 && index < Chapters.count ? Chapters.names[index] : "";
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
