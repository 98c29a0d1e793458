// Weave: a picture woven with itself through a colour-mixing table.
#pragma once
#include <cstdint>

#include "scenes/mix_table.h"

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

// The colour-mixing table: the data set's "GFX\weave.mix" (a loose file of that path first)
// when it belongs to the TargetPalette; otherwise the one kept in the user's cache folder for
// that palette; otherwise computed from the TargetPalette and kept there (written whole or
// not at all). Nothing is written into the working directory or beside the data.
void BuildMixTable(uint8_t *table);
