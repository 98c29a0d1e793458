// Shake: the work screen copied to the page with decaying line offsets.
#pragma once
#include <cstdint>

// Shared by every scene that shakes: 16.16 pixels, and two 16-bit wave phases.
extern int32_t ShakeAmplitude;
extern uint16_t ShakePhaseA, ShakePhaseB;

// Restarts the shake at 200 pixels (the generator goes on where it was).
bool StartShake(uint32_t tick);

// Copies the 320x200 WorkScreen into the DisplayPage, each line moved sideways by its own
// offset while a shake runs; a plain copy once the amplitude is below one pixel. Called
// instead of ShowFrame; the WorkScreen must not be the DisplayPage.
void ApplyShake();

// One 320-pixel line moved right by offset (left when negative), the uncovered pixels 0.
void ShakeLine(uint8_t *destination, const uint8_t *source, int32_t offset);
