// What both music back-ends share: the module image, libopenmpt's module, the tick rate.
#include "core/music.h"

#include <cstdio>
#include <cstdlib>

#include <libopenmpt/libopenmpt.h>

#include "core/exit.h"
#include "core/program.h"
#include "resources/archive.h"

bool MusicStopped;

static uint8_t *ModuleImage;
static openmpt_module *Module;

[[noreturn]] static void ModuleFailure(const char *name, const char *reason)
{
    fprintf(stderr, "%s: cannot play music \"%s\": %s\n", ProgramName, name, reason);
    ExitDemo(1);
}

// libopenmpt's warnings are for tracker authors; a demo run keeps quiet.
static void IgnoreLog(const char *, void *) {}

openmpt_module *LoadModule(const char *name)
{
    int32_t size = ResourceSize(name);
    if (size <= 0)
        ModuleFailure(name, "file not found");
    ModuleImage = (uint8_t *)malloc((size_t)size);
    if (!ModuleImage)
        ModuleFailure(name, "out of memory");
    FILE *f = OpenResource(name);
    if (!f)
        ModuleFailure(name, "file not found");
    size_t got = fread(ModuleImage, 1, (size_t)size, f);
    CloseResource(f);
    if (got != (size_t)size)
        ModuleFailure(name, "file is shorter than its size");

    int error = 0;
    const char *message = nullptr;
    Module = openmpt_module_create_from_memory2(ModuleImage, (size_t)size, IgnoreLog, nullptr,
                                                nullptr, nullptr, &error, &message, nullptr);
    if (!Module) {
        char reason[256];
        snprintf(reason, sizeof reason, "not a module libopenmpt can play (%s)",
                 message ? message : "unknown error");
        openmpt_free_string(message);
        ModuleFailure(name, reason);
    }
    openmpt_free_string(message);
    openmpt_module_ctl_set_text(Module, "play.at_end", "stop");
    // The 16-bit output's dither draws on a randomly seeded generator, so no two renders of the same
    // module would match; without it every build writes the same samples on every run.
    openmpt_module_ctl_set_integer(Module, "dither", 0);
    return Module;
}

void FreeModule()
{
    if (Module)
        openmpt_module_destroy(Module);
    Module = nullptr;
    free(ModuleImage);
    ModuleImage = nullptr;
}

uint32_t TicksFromMilliseconds(uint32_t elapsed)
{
    const float rate = 0.07f;  // bit pattern 0x3D8F5C29
    return (uint32_t)((double)elapsed * (double)rate);
}
