// LoadFont on arbitrary bytes, then every character code found, measured and drawn across the
// true-colour screen and past its edges. A glyph must be read from inside the font's data
// block and drawn whole inside the screen or not at all; the screen is allocated at its exact
// size, so ASan sees a glyph written past it.
#include "core/screen.h"
#include "endseq/font.h"
#include "fuzz/fuzz_files.h"

#include <climits>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = FuzzDirectory() + "/FONT2.FNT";
    static const bool shadesBuilt = [] {
        BuildTextShades();
        return true;
    }();
    (void)shadesBuilt;
    // A header may claim a block far longer than the file: LoadFont keeps up to the largest
    // block a glyph can reach (16 MB) and fills what the file lacks with noise, which takes
    // seconds here. Such a claim is brought to at most 4 KiB past the file's end, where glyphs
    // read the same noise, so the fuzzer's time goes into the glyphs. The long claims are
    // exercised by the font of random bytes in the damaged data sets.
    std::vector<uint8_t> file(data, data + size);
    if (size >= 8) {
        uint32_t claim = (uint32_t)data[4] | (uint32_t)data[5] << 8 | (uint32_t)data[6] << 16 |
                         (uint32_t)data[7] << 24;
        uint32_t block = (uint32_t)size - 8;
        if (claim > block + 4096) {
            claim = block + claim % 4097;
            for (int k = 0; k < 4; k++)
                file[4 + k] = (uint8_t)(claim >> (8 * k));
        }
    }
    if (!WriteFuzzFile(path, file.data(), file.size()))
        return 0;

    // The last byte picks the screen: the end sequence's, or one smaller than most glyphs.
    // Drawing knows the screen by its pointer and size only.
    const int32_t screens[][2] = {{320, 200}, {9, 7}, {1, 1}};
    const int32_t *screen = screens[size ? data[size - 1] % 3 : 0];
    const int w = screen[0], h = screen[1];
    uint32_t *pixels = (uint32_t *)calloc((size_t)w * h, sizeof(uint32_t));
    if (!pixels)
        return 0;
    TrueColourScreen = pixels;
    TrueColourWidth = w;
    TrueColourHeight = h;

    Font font = {};
    if (LoadFont(&font, path.c_str())) {
        char text[256];
        for (int c = 1; c < 256; c++)
            text[c - 1] = (char)c;
        text[255] = 0;
        for (int c = 0; c < 256; c++) {
            int advance;
            FindGlyph(&font, (uint8_t)c, &advance);
        }
        MeasureText(&font, text);
        // Inside, astride every edge, and at the ends of the coordinates an end text may give.
        const int origins[][2] = {{0, 0},         {-4, -4},          {w - 3, h - 3},
                                  {w / 2, h / 2}, {w, 0},            {0, h},
                                  {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX - 1, -1}};
        for (const auto &o : origins) {
            for (int fade : {0, 1, 239, 255})
                DrawText(&font, o[0], o[1], text, (uint8_t)fade);
            int y = o[1];
            DrawGlyph(&font, o[0], &y, 0, 255);  // code 0 never reaches DrawGlyph through text
        }
    }
    FreeFont(&font);
    TrueColourScreen = nullptr;
    free(pixels);
    return 0;
}
