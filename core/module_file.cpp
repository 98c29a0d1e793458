#include "core/module_file.h"

#include <cstdio>
#include <cstdlib>

#include "core/music.h"
#include "core/program.h"
#include "resources/archive.h"

static bool Fail(const char *name, const char *reason, uint8_t *image)
{
    free(image);
    fprintf(stderr, "%s: cannot play music \"%s\": %s\n", ProgramName, name, reason);
    return false;
}

bool ReadModuleFile(const char *name)
{
    int32_t size = ResourceSize(name);
    if (size <= 0)
        return Fail(name, "file not found", nullptr);
    uint8_t *image = (uint8_t *)malloc((size_t)size);
    if (!image)
        return Fail(name, "out of memory", nullptr);
    FILE *f = OpenResource(name);
    if (!f)
        return Fail(name, "file not found", image);
    size_t got = fread(image, 1, (size_t)size, f);
    CloseResource(f);
    if (got != (size_t)size)
        return Fail(name, "file is shorter than its size", image);
    KeepModuleImage(image, (size_t)size, name);
    return true;
}
