// Conversion of 0x00RRGGBB output rows into the pixel format of the display.
#pragma once
#include <cstdint>

// Converts count source pixels into the start of one destination row; writes exactly
// count x (bytes per pixel) bytes, little-endian, and nothing beyond them.
typedef void (*PixelConverter)(const uint32_t *source, uint8_t *destination, int32_t count);

// Names say where red goes: ...RGB keeps red in the high bits, ...BGR puts it in the low bits.
void ConvertTo32RGB(const uint32_t *source, uint8_t *destination, int32_t count);
void ConvertTo32BGR(const uint32_t *source, uint8_t *destination, int32_t count);
void ConvertTo24RGB(const uint32_t *source, uint8_t *destination, int32_t count);  // bytes B, G, R
void ConvertTo24BGR(const uint32_t *source, uint8_t *destination, int32_t count);  // bytes R, G, B
void ConvertTo565RGB(const uint32_t *source, uint8_t *destination, int32_t count);
void ConvertTo565BGR(const uint32_t *source, uint8_t *destination, int32_t count);
void ConvertTo555RGB(const uint32_t *source, uint8_t *destination, int32_t count);
void ConvertTo555BGR(const uint32_t *source, uint8_t *destination, int32_t count);

// The converter for a depth (storage bits per pixel: 32, 24 or 16) and exact colour
// masks; the alpha mask plays no part. Null when the format has none.
PixelConverter SelectPixelConverter(int32_t bits, uint32_t redMask, uint32_t greenMask,
                                    uint32_t blueMask);

// The same for an SDL pixel format enum (SDL_PIXELFORMAT_...); null for palettised,
// FourCC and unknown formats.
PixelConverter SelectPixelConverterForFormat(uint32_t sdlFormat);
