// LoadImage on arbitrary bytes as a loose file: every decoder must stay inside both
// destinations, which are allocated at their exact sizes so that ASan sees any overrun.
#include "fuzz/fuzz_files.h"
#include "resources/image.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = FuzzDirectory() + "/PICTURE.GIF";
    if (!WriteFuzzFile(path, data, size))
        return 0;
    // The last byte picks the capacity, so pictures meet small and large destinations.
    const int32_t capacities[] = {0, 1, 64000, 320 * 200 + 1, 640 * 480};
    int32_t capacity = capacities[size ? data[size - 1] % 5 : 0];
    std::vector<uint8_t> pixels((size_t)capacity), palette(768);
    int32_t width, height;
    LoadImage(path.c_str(), pixels.data(), capacity, palette.data(), &width, &height,
              size ? data[0] & 1 : 0);
    return 0;
}
