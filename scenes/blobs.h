// Blobs: glowing particles under gravity.
#pragma once
#include <cstddef>
#include <cstdint>

// One gravity body; the beams extend it with an angle, so keep the fields in this order.
struct Body {
    float x, y;    // screen pixels, y downwards
    float vx, vy;  // pixels per step
    float mass;
};

// 31 light bodies around the heavy fixed body 31.
extern Body BlobBodies[32];
extern uint8_t BlobSprite[64 * 64];

bool StartBlobs(uint32_t tick);
bool BlobsFrame(uint32_t tick);

// Advances bodies 0..count-2 by one step, each seeing the positions the earlier ones
// already reached; the last body pulls but never moves. stride is the distance in bytes
// between records, so arrays of larger records that begin with a Body can be stepped too.
void GravityStep(Body *bodies, int count, size_t stride = sizeof(Body));

// Entries 0..63 ramp from black to (r, g, b), 64..127 from there to white; 128..255 are
// left alone.
void BuildGradientPalette(uint8_t *palette, int r, int g, int b);

void BuildBlobSprite();
// Adds the sprite into the blob target centred on (trunc x, trunc y), clipped to 320x200.
void DrawBlob(float x, float y);
// destination[k] := min(destination[k] + source[k], 127).
void SaturatingAdd(uint8_t *destination, const uint8_t *source, int count);
