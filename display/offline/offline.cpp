/*
 * Drives the clock from a count of passes instead of real time, so the output does not depend on
 * how fast it is made. Each pass hands its picture to the frame sink, moves the clock to the next
 * frame's tick and passes on the audio in between. SetOfflineRun comes first, as it resets the
 * counts; a stop position or a refusing sink ends the run by stopping the music.
 */
#include "display/offline/offline.h"

#include "core/music.h"
#include "core/offline/offline_music.h"
#include "core/timeline.h"
#include "display/display.h"

static OfflineRun Run;
static uint64_t FrameIndex;     // passes presented, written or not
static uint64_t FramesWritten;
static bool Writing;            // the start position has been reached
static bool SinkFailed;

void SetOfflineRun(const OfflineRun &run)
{
    Run = run;
    if (Run.fpsNum == 0 || Run.fpsDen == 0) {
        Run.fpsNum = 70;
        Run.fpsDen = 1;
    }
    FrameIndex = 0;
    FramesWritten = 0;
    Writing = Run.fromOrder == 0 && Run.fromRow == 0;
    SinkFailed = false;
}

uint64_t OfflineFramesWritten() { return FramesWritten; }
bool OfflineSinkFailed() { return SinkFailed; }

uint32_t OfflineTickOfFrame(uint64_t k, uint32_t fpsNum, uint32_t fpsDen)
{
    // The product is 64-bit and rounds down: at 60 frames per second frame 5 shows tick 5 and
    // frame 6 tick 7. fpsNum must not be 0.
    return (uint32_t)(k * 70u * fpsDen / fpsNum);
}

bool OpenDisplay(const char *, int, int) { return true; }
void CloseDisplay() {}
void ProcessDisplayEvents() {}
bool DisplayQuitRequested() { return false; }

bool DisplayWantsFrame()
{
    // PresentFrame only reads Writing, so a run with a start position needs this call before it.
    // Once set, it stays set until the next SetOfflineRun.
    if (!Writing && MusicPassed(Run.fromOrder, Run.fromRow))
        Writing = true;
    return Writing && !SinkFailed;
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

bool PresentFrame(const uint32_t *frame)
{
    // A run that started from a keyframe, or was sent to another tick, goes on from the frame
    // of the clock's tick.
    if (OfflineTickOfFrame(FrameIndex, Run.fpsNum, Run.fpsDen) != ReadClock())
        FrameIndex = FirstFrameFrom(ReadClock());
    // Tested before writing, so the pass that finds the end position passed is not written.
    bool stop = (Run.toOrder != 0 || Run.toRow != 0) && MusicPassed(Run.toOrder, Run.toRow);
    if (stop || SinkFailed) {
        StopMusic();
        return false;
    }
    bool written = false;
    if (Writing) {
        if (Run.frame && !Run.frame(frame, ReadClock(), MusicOrder(), MusicRow(), Run.user))
            SinkFailed = true;
        FramesWritten++;
        written = true;
    }
    FrameIndex++;
    const int16_t *audio;
    // Skipped passes move the clock too, but their audio is dropped.
    size_t frames = AdvanceOfflineClock(OfflineTickOfFrame(FrameIndex, Run.fpsNum, Run.fpsDen), &audio);
    if (written && Run.audio && frames && !Run.audio(audio, frames, Run.user))
        SinkFailed = true;
    if (SinkFailed)
        StopMusic();
    return written;
}

// No viewer here.
void IdleDisplay() {}
void ToggleFullscreen() {}
void SaveScreenshot(const uint32_t *, int, int, const char *) {}
