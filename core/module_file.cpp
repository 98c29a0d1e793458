/*
 * Loads a module into one malloc block that KeepModuleImage takes over and later releases with
 * free; a failed read returns before that call, so the module kept earlier stays in place.
 */
#include "core/module_file.h"

#include <cstdlib>

#include "core/music.h"
#include "resources/archive.h"

bool ReadModuleFile(const char *name)
{
    int32_t size = ResourceSize(name);
    if (size <= 0) {
        ReportMusicFailure(name, "file not found");
        return false;
    }
    uint8_t *image = (uint8_t *)malloc((size_t)size);
    if (!image) {
        ReportMusicFailure(name, "out of memory");
        return false;
    }
    if (ReadWholeResource(name, image, size) != size) {
        free(image);
        ReportMusicFailure(name, "file is shorter than its size");
        return false;
    }
    KeepModuleImage(image, (size_t)size, name);
    return true;
}
