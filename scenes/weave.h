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

// Reads "GFX\weave.mix"; when that does not give all 65536 bytes, computes the table from
// the TargetPalette and saves it as GFX/weave.mix under the working directory (a place that
// cannot be written leaves it unsaved).
void BuildMixTable(uint8_t *table);
