// The viewer's input seam: what the viewer asks of a playing demo, as the presenters hand it
// to the main loop. Each program links one presenter (platform/); the loop takes its events at
// the top of every pass and decides what each request means.
#pragma once
#include <cstdint>

// The requests, numbered as the page numbers them too. The seeks count from the picture shown,
// or from where a seek asked earlier in the same pass goes, so that keys pressed faster than
// the passes add up.
enum ViewerRequest {
    RequestPause,       // pause, or go on from where the pause stopped
    RequestStep,        // while paused: one tick on, the music staying where it is
    RequestScreenshot,  // the frame shown, as a PNG named after its position
    RequestOverlay,     // the position, time, scene and presents per second shown, or hidden
    RequestFullscreen,  // a window to fullscreen and back, where the presenter has both
    RequestStepBack,    // while paused: one tick back
    RequestSeekBy,      // value ticks on (back when negative), playing or paused
    RequestSeekTo,      // to tick value
    RequestScene,       // value scenes on (1: the next one's start); -1: this one's start, or
                        // the one before's when this one started less than 2 s before
    RequestMute,        // the music silenced, or heard again at its level
    RequestVolume,      // the level value percent up (down when negative), heard again if muted
    RequestGentle,      // gentle mode on or off
};

struct ViewerInput {
    ViewerRequest what;
    int32_t value;
};

// Handles the window system's pending events (keys, focus, the window shown or hidden) and
// returns the viewer's requests among them, at most room of them, in the order they came. The
// main loop calls it at the top of every pass, before it decides whether to compose, so that
// the first frame shown after focus returns or the window is restored is the current one.
int ProcessDisplayEvents(ViewerInput *requests, int room);
// True once the user asked to quit (Escape, closing the window, the session ending); the
// main loop then ends its run through the one shutdown path.
bool DisplayQuitRequested();
