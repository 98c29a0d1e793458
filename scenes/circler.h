// Circler: a tunnel through the shared polar map, in four stages.
#pragma once
#include <cstdint>

// Counts the stages; never reset, and values above 3 draw as stage 3.
extern uint32_t CirclerStage;

bool StartCircler(uint32_t tick);
bool CirclerFrame(uint32_t tick);
bool NextCirclerStage(uint32_t tick);
bool StopCircler(uint32_t tick);

// The two 256-byte tables of one frame: picture row by distance and picture column by
// angle, for the given stage at absolute tick t. Values wrap around the picture.
void BuildCirclerTables(uint32_t stage, uint32_t t, uint8_t *rowLut, uint8_t *columnLut);

// Draws the 256x200 view into destination (stride 320): each pixel reads the picture at
// row rowLut[distance], column columnLut[angle] of its polar-map entry.
void RenderCircler(uint8_t *destination, const uint8_t *picture, const uint8_t *polarMap,
                   const uint8_t *rowLut, const uint8_t *columnLut);
