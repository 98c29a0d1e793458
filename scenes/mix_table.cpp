#include "scenes/mix_table.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

void ComputeMixTable(const uint8_t *palette, uint8_t *table)
{
    int32_t red[256], green[256], blue[256];
    for (int m = 0; m < 256; m++) {
        red[m] = palette[3 * m];
        green[m] = palette[3 * m + 1];
        blue[m] = palette[3 * m + 2];
    }
    // Nearest colour by squared distance, the lowest index on a tie: the smallest
    // distance * 256 + index, one branch-free minimum over the palette.
    for (int a = 0; a < 256; a++) {
        for (int b = 0; b < 256; b++) {
            int32_t tr = (red[b] + 2 * red[a]) / 3;
            int32_t tg = (green[b] + 2 * green[a]) / 3;
            int32_t tb = (blue[b] + 2 * blue[a]) / 3;
            int32_t best = INT32_MAX;
            for (int32_t m = 0; m < 256; m++) {
                int32_t dr = tr - red[m], dg = tg - green[m], db = tb - blue[m];
                int32_t key = ((db * db + dr * dr + dg * dg) << 8) | m;
                best = key < best ? key : best;
            }
            table[a * 256 + b] = (uint8_t)best;
        }
    }
}

// CRC-32 (the zlib polynomial), bit by bit: 66 KB once per run is nothing.
static uint32_t Checksum(const uint8_t *bytes, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; i++) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void PackMixFile(const uint8_t *table, const uint8_t *palette, uint8_t *file)
{
    memcpy(file, table, MixTableBytes);
    memcpy(file + MixTableBytes, palette, 768);
    uint32_t crc = Checksum(file, MixTableBytes + 768);
    for (int i = 0; i < 4; i++)
        file[MixTableBytes + 768 + i] = (uint8_t)(crc >> (8 * i));
}

bool UnpackMixFile(const uint8_t *file, int32_t size, const uint8_t *palette, uint8_t *table)
{
    if (size != MixFileBytes || memcmp(file + MixTableBytes, palette, 768) != 0)
        return false;
    const uint8_t *c = file + MixTableBytes + 768;
    uint32_t crc = (uint32_t)c[0] | (uint32_t)c[1] << 8 | (uint32_t)c[2] << 16 | (uint32_t)c[3] << 24;
    if (crc != Checksum(file, MixTableBytes + 768))
        return false;
    memcpy(table, file, MixTableBytes);
    return true;
}

std::string MixCachePath(const uint8_t *palette)
{
    std::string folder;
#if defined(__EMSCRIPTEN__)
    (void)palette;
    return folder;  // the page's files are its own memory: nothing outlives the run
#else
#if defined(_WIN32)
    const char *local = getenv("LOCALAPPDATA");
    if (!local || !*local)
        return folder;
    folder = std::string(local) + "\\vantrel";
#else
    const char *cache = getenv("XDG_CACHE_HOME"), *home = getenv("HOME");
    if (cache && cache[0] == '/')
        folder = std::string(cache) + "/vantrel";
    else if (home && home[0] == '/')
        folder = std::string(home) + "/.cache/vantrel";
    else
        return folder;
#endif
    char name[32];
    snprintf(name, sizeof name, "/weave-%08x.mix", (unsigned)Checksum(palette, 768));
    return folder + name;
#endif
}

bool SaveMixFile(const std::string &path, const uint8_t *file)
{
    std::error_code failed;
    std::filesystem::path target(path);
    std::filesystem::create_directories(target.parent_path(), failed);
    if (failed)
        return false;
    // A name of this process's own: two players saving at once each write a whole file, and
    // the last rename wins with a whole one too.
    std::string temporary = path + "." + std::to_string((long)getpid()) + ".partial";
    FILE *f = fopen(temporary.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(file, 1, MixFileBytes, f) == MixFileBytes;
    ok = fclose(f) == 0 && ok;
    if (ok)
        std::filesystem::rename(temporary, target, failed);
    if (!ok || failed) {
        remove(temporary.c_str());
        return false;
    }
    return true;
}
