/*
 * Stands in for a display: opening it succeeds, input is empty and the pixels are ignored, while
 * PresentFrame counts its calls and sleeps on the monotonic clock. SetPacedRefresh clears the
 * rhythm, and the next paced present sets its phase.
 */
#include "tests/core/live/paced_presenter.h"

#include <time.h>

#include "core/presenter.h"
#include "core/viewer_input.h"

static double Period;
static double NextBeat;
static uint64_t Presents;
static bool QuitNext, Quit;

static double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void SetPacedRefresh(double hz)
{
    Period = hz > 0 ? 1.0 / hz : 0;
    NextBeat = 0;
}

uint64_t PacedPresents() { return Presents; }
void RequestPacedQuit() { QuitNext = true; }

bool OpenDisplay(const char *, int, int) { return true; }
void CloseDisplay() {}
bool DisplayWantsFrame() { return true; }
bool DisplayQuitRequested() { return Quit; }
int ProcessDisplayEvents(ViewerInput *, int) { return 0; }

bool PresentFrame(const uint32_t *)
{
    Presents++;
    // A request reaches DisplayQuitRequested only after one more present has run.
    Quit = QuitNext;
    if (Period <= 0)
        return true;
    // The beats keep their own rhythm: a late present waits for the next beat, not a whole
    // period.
    double now = Now();
    if (NextBeat == 0)
        NextBeat = now;
    // Ends strictly after now, skipping missed beats: with a period of 10 ms, a beat at 100 and
    // now at 125, the next is 130.
    while (NextBeat <= now)
        NextBeat += Period;
    double wait = NextBeat - now;
    timespec t = {time_t(wait), long((wait - double(time_t(wait))) * 1e9)};
    nanosleep(&t, nullptr);
    return true;
}

// No viewer here.
void IdleDisplay() {}
void ToggleFullscreen() {}
void SaveScreenshot(const uint32_t *, int, int, const char *) {}
