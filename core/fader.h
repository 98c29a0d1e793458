// Palette fader and the palette events of the script.
#pragma once
#include <cstdint>

extern bool FadeActive;
extern int32_t FadeSpeed;   // FadeStep calls per elapsed tick
extern uint32_t FadeClock;  // the tick up to which the fader has stepped

void FadeStep();
void RunFader(uint32_t tick);

bool FlashWhite(uint32_t tick);
bool FadeOutToBlack(uint32_t tick);
bool FlashInverse(uint32_t tick);
bool RotatePaletteBRG(uint32_t tick);
bool RotatePaletteGBR(uint32_t tick);

// Gentle mode (off at the start): the flashes' fades are shown soft, a small share of the
// way towards white or the inverse, ramped in over a few ticks (more where a flash falls on a
// cut, enough to bridge it), so that no frame is much brighter or darker than the one before.
// The engine's state is the same in both modes.
void SetGentleFlashes(bool gentle);
bool GentleFlashes();

// Brightens the mid tones of the TargetPalette along a quarter sine.
void ShapePaletteSine();
