// Scratch files for the fuzz targets: each input is written to a file, since every reader of
// the engine reads by name.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// A private directory, in memory where the machine has one.
// Removed at exit; kept in a plain array, which outlives every static destructor.
inline char FuzzDirectoryPath[64];

inline std::string FuzzDirectory()
{
    if (!FuzzDirectoryPath[0]) {
        snprintf(FuzzDirectoryPath, sizeof FuzzDirectoryPath, "%s/vantrel-fuzz-XXXXXX",
                 access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        if (!mkdtemp(FuzzDirectoryPath))
            abort();
        atexit([] {
            char command[96];
            snprintf(command, sizeof command, "rm -rf '%s'", FuzzDirectoryPath);
            if (std::system(command) != 0) {
            }
        });
    }
    return FuzzDirectoryPath;
}

inline bool WriteFuzzFile(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}
