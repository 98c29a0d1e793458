// The known frame the presenter tests show and look for on the screen.
#pragma once
#include <cstdint>

const int TestFrameWidth = 640, TestFrameHeight = 480;

// Every row and every column differs, and red, green and blue each follow their own
// pattern, so that a wrong pitch, a shifted row or crossed channels show.
inline uint32_t TestFramePixel(int x, int y)
{
    uint32_t red = uint32_t(x >> 1) & 0xFF;
    uint32_t green = uint32_t(y * 255 / (TestFrameHeight - 1));
    uint32_t blue = uint32_t((x ^ y) << 2) & 0xFF;
    return (red << 16) | (green << 8) | blue;
}
