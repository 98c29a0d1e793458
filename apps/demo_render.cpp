// demo_render: plays the demo offline, tick by tick, with no display or audio device.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <zlib.h>

#include "core/demo.h"
#include "display/offline/offline.h"

static void Usage()
{
    fprintf(stderr,
            "usage: demo_render [--hash] [--to ORDER:ROW]\n"
            "  --hash           print TICK ORDER ROW CRC32 for every presented frame\n"
            "  --to ORDER:ROW   stop once the music has passed that position\n");
}

static bool ParsePosition(const char *text, int32_t *order, int32_t *row)
{
    char *end;
    long o = strtol(text, &end, 10);
    if (end == text || *end != ':')
        return false;
    const char *r = end + 1;
    long w = strtol(r, &end, 10);
    if (end == r || *end != 0 || o < 0 || w < 0 || o > 65536 || w > 65536)
        return false;
    *order = (int32_t)o;
    *row = (int32_t)w;
    return true;
}

static bool PrintHash(const uint32_t *pixels, uint32_t tick, int32_t order, int32_t row, void *)
{
    uLong crc = crc32(0L, (const Bytef *)pixels, 640 * 480 * 4);
    return printf("%u %d %d %08lx\n", tick, order, row, (unsigned long)crc) > 0;
}

static bool DataSetPresent()
{
    if (access("VANTREL.DAT", R_OK) == 0)
        return true;
    const char *dir = ExecutableDirectory();
    if (!dir)
        return false;
    char path[4200];
    snprintf(path, sizeof path, "%s/VANTREL.DAT", dir);
    return access(path, R_OK) == 0;
}

int main(int argc, char **argv)
{
    OfflineRun run;
    bool hash = false;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--hash")) {
            hash = true;
        } else if (!strcmp(argv[i], "--to") && i + 1 < argc) {
            if (!ParsePosition(argv[++i], &run.toOrder, &run.toRow)) {
                fprintf(stderr, "demo_render: --to wants ORDER:ROW, not \"%s\"\n", argv[i]);
                Usage();
                return 1;
            }
        } else {
            fprintf(stderr, "demo_render: unknown option \"%s\"\n", argv[i]);
            Usage();
            return 1;
        }
    }
    if (!DataSetPresent())
        fprintf(stderr, "demo_render: VANTREL.DAT not found here or beside the program; "
                        "using loose files only\n");
    if (hash)
        run.frame = PrintHash;
    SetOfflineRun(run);
    RunDemo();
    if (fflush(stdout) != 0 || OfflineSinkFailed()) {
        fprintf(stderr, "demo_render: cannot write the output\n");
        return 1;
    }
    return 0;
}
