// The program's life: start-up, the main loop one pass at a time, the end of the music.
#pragma once
#include <cstdint>
#include "core/exit.h"
#include "core/timeline.h"
#include "core/viewer_input.h"

extern uint32_t Tick;  // 1/70 s since ResetClock; the pass's tick, or the tick being called

// Start-up over a script: sine table, archive, the script's own start-up (startUp, called
// with tick 0 where given: what it loads comes before the first screen mode, in the order
// every run draws its noise), audio, module, the first screen mode, and the clock reset last.
void StartDemo(const TimelineEvent *script, int rows, EventFunction startUp = nullptr);
// One pass of the main loop: takes what the viewer and the system asked since the last pass,
// fires the due script rows, gives the ticks since the last pass their frame calls in order
// (as many as fit in about a tick of time; a machine too slow for that skips to the newest),
// runs the fader and composes and presents one frame. False once the demo has ended (the
// script ran out, a frame function said stop, the music stopped, the user asked to quit, or
// a signal asked the program to end). It never waits: the presenter and the clock set the
// pace, so a host that owns the loop (a browser's animation frame) can call it once per frame.
bool RunDemoPass();
// The exit code the run ended with: 0, or 128 + the signal that ended it.
int DemoExitCode();
// After the last pass: stops the music and frees the audio.
void EndDemo();

// A request from the host itself (the page's buttons and keys), taken with the presenter's at
// the top of the next pass.
void PostViewerRequest(ViewerRequest request, int32_t value = 0);
// The listener's settings, which decide nothing of the engine's state: the music's level (0 to
// 100 percent of the music's own), whether it is muted, and gentle mode (the flashes of light
// shown soft). A host sets what it remembers before StartDemo; the keys change them
// (RequestMute, RequestVolume, RequestGentle) and the change shows a moment in the overlay.
// ViewerSettingsChanges counts the changes made since the start, so the host knows when to
// remember them again.
void SetViewerSettings(int32_t volume, bool muted, bool gentle);
int32_t DemoVolume();
bool DemoMuted();
bool DemoGentle();
uint32_t ViewerSettingsChanges();
// Before StartDemo: the one way to start further on. The run starts from the latest keyframe
// whose music has not passed order:row (counted from 1, the script's positions) and runs
// silently and as fast as it can until the music has passed it, then plays on from there in
// real time (an offline render writes from there on); every frame from there is the same as
// an uninterrupted run's.
// quietly: the host reports the way there itself (otherwise a line on stderr says it).
void SetStartPosition(int32_t order, int32_t row, bool quietly = false);
// Before StartDemo: the run ends once the music has passed order:row, before that pass's
// frame is shown (0:0, the default, for none).
void SetEndPosition(int32_t order, int32_t row);
// Whether the viewer paused the demo; whether it is still on its way to the start position
// (a host that owns the loop runs several passes a frame meanwhile).
bool DemoPaused();
bool DemoSeeking();
// Goes to tick, forward or back, playing or paused: the next picture is that tick's frame, as
// an uninterrupted run shows it, and the music goes on from there. The viewer's pause, overlay
// and requests stay as they are. A tick past the demo's end goes to its last one.
void SeekDemo(uint32_t tick);
// The tick of the picture shown last (0 before the first).
uint32_t DemoShownTick();
// The tick the demo ends at, once it is known (0 until then).
uint32_t DemoEndTick();
// The demo's scenes as chapters, in order: the tick where each starts and its name (the
// overlay's). All of them are known when the keyframes are; otherwise those passed so far.
int DemoChapterCount();
uint32_t DemoChapterTick(int index);
const char *DemoChapterName(int index);
// Whether a scene's name is the one the script gives the black before its first scene; such a
// chapter is no chapter of its own, but the start of the next one.
bool OpensBeforeFirstScene(const char *name);
// The running scene's name for the overlay, from the number of script rows fired so far; the
// script knows its scenes, the core does not.
void SetSceneNames(const char *(*name)(int rowsFired));


// StartDemo, passes until the end, EndDemo. RunDemo (script/script.h) runs it over the
// TimelineScript.
void RunScript(const TimelineEvent *script, int rows, EventFunction startUp = nullptr);
