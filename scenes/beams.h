// Beams: additive light beams swinging around the screen.
#pragma once
#include <cstdint>

#include "scenes/blobs.h"

// A gravity body carrying a beam; angle has 65536 units per turn, and only angle mod 32768
// matters since a line turned by half a turn is the same line.
struct BeamBody {
    Body body;
    uint16_t angle;
};

// One edge of a beam: a point and a direction.
struct BeamEdge {
    float px, py;
    float dx, dy;
};

// 15 beams around the heavy fixed body 15.
extern BeamBody BeamBodies[16];
extern float BeamCosTable[4096];
// The common spin swings between -3072 and 3072 by steps of BeamSpinStep (+4 or -4);
// both survive from one start of the scene to the next.
extern int32_t BeamSpin, BeamSpinStep;
extern uint32_t BeamSimTick;  // the tick the simulation has reached

bool StartBeams(uint32_t tick);
bool BeamsFrame(uint32_t tick);
bool ReverseBeams(uint32_t tick);
bool ResumeBeams(uint32_t tick);

void BeamStep();
// Adds 16 to every pixel of the band of the given width through (x, y) at angle.
void DrawBeam(float x, float y, int width, uint16_t angle);
// A beam at an angle below 20 (mod 32768): whole rows around y, the x does not matter.
void FillBand(float y, int width);
float EdgeXAtRow(const BeamEdge &edge, float y);
float EdgeYAtColumn(const BeamEdge &edge, float x);
// Adds the low byte of value to count bytes from start; 8 bytes at a time where aligned,
// masked with 0xF0F0F0F0, which is exact for bytes that are multiples of 16.
void MaskedAdd(uint8_t *start, int count, uint32_t value);
