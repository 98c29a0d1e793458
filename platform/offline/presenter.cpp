// The offline presenter and clock: frames are the time here. The clock stands at the tick of
// the output frame the next pass makes, and only the loop moves it, a frame a pass (presented,
// or passed over on the way to a start position), or a seek.
#include "platform/offline/offline.h"

#include "core/clock.h"
#include "core/presenter.h"
#include "core/viewer_input.h"
#include "core/music_output.h"

static OfflineRun Run;
static uint64_t NextFrame;      // the output frame the next pass makes, written or not
static uint64_t FramesWritten;
static bool AudioOwed;          // the latest pass wrote its frame: its audio follows it
static bool SinkFailed;

void SetOfflineRun(const OfflineRun &run)
{
    Run = run;
    if (Run.fpsNum == 0 || Run.fpsDen == 0) {
        Run.fpsNum = 70;
        Run.fpsDen = 1;
    }
    NextFrame = 0;
    FramesWritten = 0;
    AudioOwed = false;
    SinkFailed = false;
}

uint64_t OfflineFramesWritten() { return FramesWritten; }
bool OfflineSinkFailed() { return SinkFailed; }

uint32_t OfflineTickOfFrame(uint64_t k, uint32_t fpsNum, uint32_t fpsDen)
{
    return (uint32_t)(k * 70u * fpsDen / fpsNum);
}

// The first output frame that shows tick or a later one.
static uint64_t FirstFrameFrom(uint32_t tick)
{
    uint64_t k = (uint64_t)tick * Run.fpsNum / (70u * (uint64_t)Run.fpsDen);
    while (OfflineTickOfFrame(k, Run.fpsNum, Run.fpsDen) < tick)
        k++;
    while (k > 0 && OfflineTickOfFrame(k - 1, Run.fpsNum, Run.fpsDen) >= tick)
        k--;
    return k;
}

uint32_t ReadClock()
{
    return OfflineTickOfFrame(NextFrame, Run.fpsNum, Run.fpsDen);
}

// Time moves only between passes here, so the loop never finds its work too costly and
// every render gives every tick its call.
uint64_t ReadClockMicroseconds()
{
    return (uint64_t)ReadClock() * 1000000 / 70;
}

void ResetClock()
{
    NextFrame = 0;
}

// A run that was sent to another tick goes on from the frame of that tick.
void SetOfflineClock(uint32_t tick)
{
    if (ReadClock() != tick)
        NextFrame = FirstFrameFrom(tick);
}

// A run that starts further on passes over frames without writing them.
void AdvanceFastRun()
{
    NextFrame++;
}

// Nothing here pauses, and a run on its way to its start is the loop's like any other.
void HoldClock(bool) {}
void StepClock() {}
void BeginFastRun() {}
void EndFastRun() {}

bool OpenDisplay(const char *, int, int) { return true; }
void CloseDisplay() {}
int ProcessDisplayEvents(ViewerInput *, int) { return 0; }
bool DisplayQuitRequested() { return false; }

bool DisplayWantsFrame()
{
    return !SinkFailed;
}

bool PresentFrame(const uint32_t *frame)
{
    uint32_t tick = ReadClock();
    NextFrame++;
    AudioOwed = !SinkFailed;  // the audio up to the next frame follows a written one
    if (SinkFailed)
        return false;
    if (Run.frame && !Run.frame(frame, tick, MusicOrder(), MusicRow(), Run.user))
        SinkFailed = true;
    FramesWritten++;
    return true;
}

bool TakeOwedAudio()
{
    bool owed = AudioOwed;
    AudioOwed = false;
    return owed && Run.audio;
}

void WriteOwedAudio(const int16_t *samples, size_t frames)
{
    if (!Run.audio(samples, frames, Run.user))
        SinkFailed = true;
}

// No viewer here.
void IdleDisplay() {}
void ToggleFullscreen() {}
void SaveScreenshot(const uint32_t *, int, int, const char *) {}
