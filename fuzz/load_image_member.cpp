// LoadImage on arbitrary bytes as an archive member: the decoders find the member's end
// through ResourceSize and may read on past it into the directory.
#include "fuzz/fuzz_files.h"
#include "resources/archive.h"
#include "resources/image.h"

#include <cstring>
#include <vector>

static void PutLE32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = FuzzDirectory() + "/MEMBER.DAT";
    // A member in front of the picture and one after it, as in the data set.
    std::vector<uint8_t> archive = {'l', 'e', 'a', 'd'};
    archive.insert(archive.end(), data, data + size);
    archive.insert(archive.end(), {'t', 'a', 'i', 'l'});
    const uint32_t directory = (uint32_t)archive.size();
    const struct {
        const char *name;
        uint32_t start, size;
    } entries[] = {{"lead.bin", 0, 4}, {"FUZZ.GIF", 4, (uint32_t)size}, {"tail.bin", 4 + (uint32_t)size, 4}};
    for (const auto &e : entries) {
        char name[24] = {};
        strcpy(name, e.name);
        archive.insert(archive.end(), name, name + 24);
        PutLE32(archive, directory - e.start);
        PutLE32(archive, e.size);
    }
    PutLE32(archive, 0xDF73B489u);
    PutLE32(archive, 3);
    PutLE32(archive, 0);
    PutLE32(archive, 3 * 32 + 16);
    if (!WriteFuzzFile(path, archive.data(), archive.size()) || !OpenArchive(path.c_str()))
        return 0;

    const int32_t capacity = size ? (data[size - 1] & 1 ? 64000 : 100) : 0;
    std::vector<uint8_t> pixels((size_t)capacity), palette(768);
    int32_t width, height;
    LoadImage("GFX\\fuzz.gif", pixels.data(), capacity, palette.data(), &width, &height,
              size ? data[0] & 1 : 0);
    CloseArchives();
    return 0;
}
