// Weave: a picture woven with itself through a colour-mixing table.
#pragma once
#include <cstdint>

bool StartWeave(uint32_t tick);
bool WeaveFrame(uint32_t tick);
bool JumpWeave(uint32_t tick);
bool StopWeave(uint32_t tick);
bool ShowLogoPicture(uint32_t tick);

// The wave state: phases 0..255, the level in use (0..31) and the ramp it follows, which
// grows by 0.017 per tick for the whole run.
extern uint8_t WeaveRowPhase, WeaveColumnPhase;
extern int32_t WeaveLevel;
extern float WeaveLevelRamp;

// Fills table (256 x 256) so that entry a * 256 + b is the palette index nearest to two
// thirds of colour a plus one third of colour b; on equal distances the lowest index.
void ComputeMixTable(const uint8_t *palette, uint8_t *table);

// "GFX\weave.mix" holds the 65536-byte table followed by the 768-byte palette it was
// computed from. BuildMixTable reads it when that palette is the TargetPalette; otherwise
// (no file, a short one, or one left from another palette, as after a change of the data
// set) it computes the table from the TargetPalette and saves both as GFX/weave.mix under
// the working directory (a place that cannot be written leaves it unsaved).
enum { MixTableBytes = 65536, MixFileBytes = MixTableBytes + 768 };
void BuildMixTable(uint8_t *table);
