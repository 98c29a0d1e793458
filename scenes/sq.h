// Sq: a textured column twisting on springs.
#pragma once
#include <cstdint>

enum { SqSliceCount = 200, SqSliceVertices = 16 };

// One corner of a slice: radius, texture coordinate (8.8, texel column u >> 8) and its
// 16-bit angle around the column's axis.
struct SliceVertex {
    int32_t radius;
    uint32_t u;
    uint32_t angle;
};

extern uint8_t *SqTexture;     // 256x256; row i textures slice i
extern uint8_t *SqBackground;  // 320x200, every colour moved up by 128
extern SliceVertex (*SliceTable)[SqSliceVertices];
extern float TwistAngles[SqSliceCount];  // 16-bit angle units, not wrapped; 0 is the top
extern int32_t SqDepthRow[320];
extern uint32_t SqTimeBase;  // the tick at which the scene's time is 0
extern uint32_t SqLastTime;  // the scene time of the last frame

bool StartSq(uint32_t tick);
bool SqFrame(uint32_t tick);
bool KickSq(uint32_t tick);
bool StopSq(uint32_t tick);

void BuildSlices();
// Draws one slice turned by rot into a 320-pixel row, texels from a 256-byte texture row.
void DrawSlice(const SliceVertex *slice, uint8_t *row, int32_t rot, const uint8_t *texels);
// One face of a slice, drawn only when it runs left to right; SqDepthRow keeps the nearest.
void DrawTexturedSpan(uint8_t *row, const uint8_t *texels, int32_t x0, int32_t x1, uint32_t u0,
                      uint32_t u1, int32_t z0, int32_t z1);
