// PNG frames, one file each.
#include "apps/render/outputs.h"

#include <cstdio>

#include "platform/png/png_file.h"

bool WritePngFrame(const std::string &directory, uint64_t index, const uint32_t *pixels,
                   int width, int height, std::string *error)
{
    char name[64];
    // Index 42 gives frame_000042.png; six padded digits keep names in numeric order up to 999999.
    snprintf(name, sizeof name, "/frame_%06llu.png", (unsigned long long)index);
    OutputFile out;
    if (!OpenOutput(&out, directory + name, error))
        return false;
    // A failed write is only marked here, so that FinishOutput still runs on the opened output.
    if (!WritePngFile(out.file, pixels, width, height, true))
        out.failed = true;
    return FinishOutput(&out, error);
}
