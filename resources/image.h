// Picture loading: GIF, then PCX, IFF PBM and TGA, chosen by content.
#pragma once
#include <cstdint>
#include <cstdio>

// Decodes the named picture into pixels (at most capacity bytes, rows back to back,
// width bytes each) and palette (768 bytes; 0..63 components, or 0..255 with fullRange
// for GIF). widthOut/heightOut are optional and written as soon as the size is read.
// Returns 1 when a decoder accepted the file, 0 otherwise.
int LoadImage(const char *name, uint8_t *pixels, int32_t capacity, uint8_t *palette,
              int32_t *widthOut, int32_t *heightOut, int fullRange);

// As LoadImage, and tells which decoder accepted the file (for datpack decode).
enum ImageDecoder { DecoderNone, DecoderGif, DecoderPcx, DecoderPbm, DecoderTga };
ImageDecoder LoadImageWithDecoder(const char *name, uint8_t *pixels, int32_t capacity,
                                  uint8_t *palette, int32_t *widthOut, int32_t *heightOut,
                                  int fullRange);

// The four decoders, in the order LoadImage tries them. Each opens the file with OpenResource
// and closes it before returning; each returns 1 when it accepted and decoded the file.
int LoadGif(const char *name, uint8_t *pixels, int32_t capacity, uint8_t *palette,
            int32_t *widthOut, int32_t *heightOut, int fullRange);
int LoadPcx(const char *name, uint8_t *pixels, int32_t capacity, uint8_t *palette,
            int32_t *widthOut, int32_t *heightOut);
int LoadPbm(const char *name, uint8_t *pixels, int32_t capacity, uint8_t *palette,
            int32_t *widthOut, int32_t *heightOut);
int LoadTga(const char *name, uint8_t *pixels, int32_t capacity, uint8_t *palette,
            int32_t *widthOut, int32_t *heightOut);

// The GIF decoder on a stream already positioned at the file's first byte (the benchmark
// feeds it from memory). The stream is left open.
int DecodeGif(FILE *stream, uint8_t *pixels, int32_t capacity, uint8_t *palette,
              int32_t *widthOut, int32_t *heightOut, int fullRange);
