// What every music output shares: the module image, libopenmpt's module, the tick rate.
#include "core/music.h"

#include <cstdio>
#include <cstdlib>

#include <libopenmpt/libopenmpt.h>

#include "core/program.h"
#include "core/state.h"

bool MusicStopped;

static struct {
    uint8_t *image;
    size_t size;
    char name[128];  // for the messages
} ModuleFile;
static openmpt_module *Module;
// The music is not copied into a keyframe: a seek puts it at the keyframe's tick.
LEAVE_STATE(MusicStopped, "set by the music, which a seek positions");
LEAVE_STATE(ModuleFile, "the module file, read once");
LEAVE_STATE(Module, "libopenmpt's player, positioned by a seek");

void ReportMusicFailure(const char *name, const char *reason)
{
    fprintf(stderr, "%s: cannot play music \"%s\": %s\n", ProgramName, name, reason);
}

// libopenmpt's warnings are for tracker authors; a demo run keeps quiet.
static void IgnoreLog(const char *, void *) {}

void KeepModuleImage(uint8_t *image, size_t size, const char *name)
{
    FreeModule();
    ModuleFile.image = image;
    ModuleFile.size = size;
    snprintf(ModuleFile.name, sizeof ModuleFile.name, "%s", name);
}

// libopenmpt's module from the image, set up as every run plays it.
static openmpt_module *CreateModule()
{
    if (!ModuleFile.image)
        return nullptr;
    int error = 0;
    const char *message = nullptr;
    Module = openmpt_module_create_from_memory2(ModuleFile.image, ModuleFile.size, IgnoreLog, nullptr,
                                                nullptr, nullptr, &error, &message, nullptr);
    if (!Module) {
        char reason[256];
        snprintf(reason, sizeof reason, "not a module libopenmpt can play (%s)",
                 message ? message : "unknown error");
        openmpt_free_string(message);
        ReportMusicFailure(ModuleFile.name, reason);
        return nullptr;
    }
    openmpt_free_string(message);
    openmpt_module_ctl_set_text(Module, "play.at_end", "stop");
    // The 16-bit output's dither draws on a randomly seeded generator, so no two renders of the same
    // module would match; without it every build writes the same samples on every run.
    openmpt_module_ctl_set_integer(Module, "dither", 0);
    // A seek plays on the notes struck before the point it goes to, from where they would be.
    openmpt_module_ctl_set_boolean(Module, "seek.sync_samples", 1);
    return Module;
}

void FreeModule()
{
    if (Module)
        openmpt_module_destroy(Module);
    Module = nullptr;
    free(ModuleFile.image);
    ModuleFile.image = nullptr;
    ModuleFile.size = 0;
}

openmpt_module *CreatePlayableModule()
{
    if (!ModuleFile.image) {
        ReportMusicFailure(ModuleFile.name, "no module read");
        return nullptr;
    }
    if (Module)
        openmpt_module_destroy(Module);
    Module = nullptr;
    return CreateModule();
}

openmpt_module *RestartModule()
{
    if (!ModuleFile.image)
        return Module;
    openmpt_module_destroy(Module);
    return CreateModule();
}

// Speed 6 at tempo 125: a row is 6 x 882 frames of 44.1 kHz audio, 8.4 ticks.
enum { RowFrames = 5292, PreRollRows = 16 };

static int16_t SkipScratch[2 * 1024];
LEAVE_STATE(SkipScratch, "audio thrown away");

// Renders frames of the module and throws them away.
static void SkipFrames(openmpt_module *module, uint64_t frames)
{
    int16_t *scratch = SkipScratch;
    while (frames > 0) {
        size_t n = frames < 1024 ? (size_t)frames : 1024;
        size_t got = openmpt_module_read_interleaved_stereo(module, MusicRate, n, scratch);
        if (got == 0)
            return;
        frames -= got;
    }
}

// The zero-based order and row of the module's row `at`, counted from its start through the
// orders' patterns; false past the last order (then the last order and a row past its end).
static bool FindRow(openmpt_module *module, uint64_t at, int32_t *order, int32_t *row)
{
    int32_t orders = openmpt_module_get_num_orders(module);
    uint64_t first = 0;  // the first row of order o
    for (int32_t o = 0; o < orders; o++) {
        int32_t rows = openmpt_module_get_pattern_num_rows(module, openmpt_module_get_order_pattern(module, o));
        if (at < first + (uint64_t)rows || o == orders - 1) {
            *order = o;
            *row = (int32_t)(at - first);
            return at < first + (uint64_t)rows;
        }
        first += (uint64_t)rows;
    }
    *order = *row = 0;
    return false;
}

void MusicPositionAtTick(uint32_t tick, int32_t *order, int32_t *row)
{
    *order = *row = 1;
    if (!Module || tick == 0)
        return;
    uint64_t played = (uint64_t)tick * MusicFramesPerTick - 1;
    FindRow(Module, played / RowFrames, order, row);
    ++*order;
    ++*row;
}

void PositionModule(openmpt_module *module, uint32_t tick, bool exact)
{
    uint64_t target = (uint64_t)tick * MusicFramesPerTick;
    if (exact) {
        openmpt_module_set_position_order_row(module, 0, 0);
        SkipFrames(module, target);
        return;
    }
    // The row before the one that holds the target, at least: a run that stops on a row's
    // first frame reports the row before it until that frame is rendered.
    uint64_t row = target / RowFrames;
    row = row > PreRollRows ? row - PreRollRows : 0;
    int32_t order, rowInOrder;
    if (!FindRow(module, row, &order, &rowInOrder)) {  // past the end: it stops there as it would
        openmpt_module_set_position_order_row(module, 0, 0);
        SkipFrames(module, target);
        return;
    }
    openmpt_module_set_position_order_row(module, order, rowInOrder);
    SkipFrames(module, target - row * RowFrames);
}

uint32_t TicksFromMilliseconds(uint32_t elapsed)
{
    const float rate = 0.07f;  // bit pattern 0x3D8F5C29
    return (uint32_t)((double)elapsed * (double)rate);
}
