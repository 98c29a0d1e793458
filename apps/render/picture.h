// The picture demo_render writes: the 640x480 output frame enlarged by a whole number, every
// pixel an N x N block, alone or centred on black in a standard video frame.
#pragma once
#include <cstddef>
#include <cstdint>

struct PictureSize {
    int width, height;  // the written frame
    int scale;          // each 640x480 pixel becomes scale x scale pixels
    int left, top;      // where the enlarged picture starts; the rest is black
};

// The frame of `--scale N` (1 to 4): the enlarged picture alone.
bool PictureForScale(int scale, PictureSize *size);
// The frame of `--frame NAME` ("1080p", "1440p", "2160p"): the largest whole-number scale
// that fits, centred on black.
bool PictureForFrame(const char *name, PictureSize *size);

// One row of the 640x480 frame enlarged across: 640 x scale pixels.
void EnlargeLine(const uint32_t *in, int scale, uint32_t *out);

// Writes the enlarged picture into out (size.width x size.height pixels). The black around
// it is written only when borders is true, so that a buffer reused frame after frame clears
// it once.
void EnlargeFrame(const uint32_t *frame, const PictureSize &size, uint32_t *out, bool borders);
