// Ripple: a tiling picture rippled and twisted through a polar map.
#pragma once
#include <cstdint>

bool StartRipple(uint32_t tick);
bool RippleFrame(uint32_t tick);
bool StopRipple(uint32_t tick);

// Polar map: 200 rows x 256 pairs of bytes (angle, distance) for the 256x200 view around
// its centre (128, 100); 102400 bytes. Angle byte: 191 towards +x and at the centre, 127
// towards +y, 63 towards -x, 255 towards -y. Distance 0..162.
// Offset table (optional, 128 x 256 entries, 131072 bytes): row j + 63 and angle k hold
// 256 * trunc(j cos) + trunc(j sin), one packed picture displacement of radius j.
void BuildPolarTables(uint8_t *polarMap, int32_t *offsetTable);

// Draws the 256x200 view into destination (stride 320) from the 256x256 picture, displaced
// per pixel by the offset-table rows that the radial and twist tables pick by distance.
void RenderRipple(uint8_t *destination, const uint8_t *picture, const uint8_t *polarMap,
                  const int32_t *offsetTable, const int32_t *radial, const int32_t *twist);

// The per-frame distance tables for t ticks into the scene: 256 offset-table row starts.
void BuildRippleTables(uint32_t t, int32_t *radial, int32_t *twist);
