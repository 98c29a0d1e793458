// Under node there is no libpng: hashes, WAV and the frames' comparison need none, and the
// native demo_render writes the pictures.
#include "apps/render/outputs.h"

bool WritePngFrame(const std::string &, uint64_t, const uint32_t *, int, int, std::string *error)
{
    *error = "PNG frames are written by the native demo_render only";
    return false;
}
