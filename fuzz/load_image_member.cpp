// LoadImage on arbitrary bytes as an archive member: the decoders find the member's end
// through ResourceSize and may read on past it into the directory.
#include "fuzz/fuzz_files.h"
#include "resources/archive.h"
#include "resources/image.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = FuzzDirectory() + "/MEMBER.DAT";
    // A member in front of the picture and one after it, as in the data set.
    static const uint8_t lead[] = {'l', 'e', 'a', 'd'}, tail[] = {'t', 'a', 'i', 'l'};
    std::vector<uint8_t> archive =
        FuzzArchive({{"lead.bin", lead, 4}, {"FUZZ.GIF", data, size}, {"tail.bin", tail, 4}});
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
