// Scratch files for the fuzz targets: each input is written to a file, since every reader of
// the engine reads by name.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>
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

struct FuzzMember {
    const char *name;  // up to 23 characters
    const uint8_t *data;
    size_t size;
};

inline void PutFuzzLE32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

// An archive of the members in order: their bytes back to back, the directory (each entry's
// start counted back from the directory) and the trailer.
inline std::vector<uint8_t> FuzzArchive(std::initializer_list<FuzzMember> members)
{
    std::vector<uint8_t> out;
    for (const FuzzMember &m : members)
        out.insert(out.end(), m.data, m.data + m.size);
    const uint32_t directory = (uint32_t)out.size();
    uint32_t start = 0;
    for (const FuzzMember &m : members) {
        char name[24] = {};
        strncpy(name, m.name, 23);
        out.insert(out.end(), name, name + 24);
        PutFuzzLE32(out, directory - start);
        PutFuzzLE32(out, (uint32_t)m.size);
        start += (uint32_t)m.size;
    }
    PutFuzzLE32(out, 0xDF73B489u);
    PutFuzzLE32(out, (uint32_t)members.size());
    PutFuzzLE32(out, 0);
    PutFuzzLE32(out, (uint32_t)members.size() * 32 + 16);
    return out;
}
