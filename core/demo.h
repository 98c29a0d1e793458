// The program's life: start-up, the main loop one pass at a time, the end of the music.
#pragma once
#include <cstdint>
#include "core/exit.h"
#include "core/timeline.h"

extern uint32_t Tick;  // 1/70 s since ResetClock; the pass's tick, or the tick being called

// Start-up over a script: sine table, archive, font, audio, module, the first screen mode,
// and the clock reset last.
void StartDemo(const TimelineEvent *script, int rows);
// One pass of the main loop: fires the due script rows, gives every tick since the last pass
// its frame call in order, runs the fader and composes and presents one frame. False once the
// demo has ended (the script ran out, a frame function said stop, the music stopped, or the
// user asked to quit). It never waits: the presenter and the clock set the pace, so a host
// that owns the loop (a browser's animation frame) can call it once per frame.
bool RunDemoPass();
// After the last pass: stops the music and frees the audio.
void EndDemo();

// StartDemo, passes until the end, EndDemo. RunDemo (script/script.h) runs it over the
// TimelineScript.
void RunScript(const TimelineEvent *script, int rows);
