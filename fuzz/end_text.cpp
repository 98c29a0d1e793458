// The end text over arbitrary bytes, page after page: as a loose file, and as an archive member
// whose text stream runs on into the member after it, the directory and the trailer, since
// only an end marker of its own stops the reader. Lines are drawn with a small font of ours,
// so that centring and drawing see every glyph width from 0 up.
//
// Input: the first byte picks the form (bit 0: loose or member) and, for a member, how much of
// the rest is the member itself (bits 1-7); the rest is the text.
#include "core/screen.h"
#include "endseq/endtext.h"
#include "endseq/font.h"
#include "fuzz/fuzz_files.h"
#include "resources/archive.h"

#include <vector>

// A proportional font with a character map: printable codes, widths 0 to 4, six rows.
static bool LoadSmallFont()
{
    const uint8_t height = 6;
    std::vector<uint8_t> block(256, 255);
    for (int code = 32; code < 127; code++)
        block[code] = (uint8_t)(code - 32);
    for (int g = 0; g < 95; g++) {
        uint8_t width = (uint8_t)(g % 5);
        block.push_back(width);
        for (int k = 0; k < width * height; k++)
            block.push_back((uint8_t)(k * 37 % 256));
    }
    std::vector<uint8_t> file = {FontCharacterMap, 0, height, 0};
    PutFuzzLE32(file, (uint32_t)block.size());
    file.insert(file.end(), block.begin(), block.end());
    std::string path = FuzzDirectory() + "/SMALL.FNT";
    return WriteFuzzFile(path, file.data(), file.size()) && LoadFont(&TextFont, path.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string loose = FuzzDirectory() + "/ENDTEXT.TXT";
    static const std::string archive = FuzzDirectory() + "/TEXT.DAT";
    static const bool ready = [] {
        BuildTextShades();
        return LoadSmallFont() && OpenTrueColourScreen(320, 200);
    }();
    if (!ready || size == 0)
        return 0;
    const uint8_t form = data[0];
    const uint8_t *text = data + 1;
    const size_t textSize = size - 1;

    bool opened;
    if (form & 1) {
        size_t member = (size_t)(form >> 1) * textSize / 127;
        std::vector<uint8_t> bytes =
            FuzzArchive({{"FUZZTEXT.TXT", text, member}, {"after.bin", text + member, textSize - member}});
        if (!WriteFuzzFile(archive, bytes.data(), bytes.size()) || !OpenArchive(archive.c_str()))
            return 0;
        // Under a directory part, as the demo names its files; no such loose file exists.
        opened = OpenEndText("FUZZ\\FUZZTEXT.TXT");
    } else {
        if (!WriteFuzzFile(loose, text, textSize))
            return 0;
        opened = OpenEndText(loose.c_str());
    }

    if (opened) {
        // Steps around the fade and page timings, and long jumps that end any page: the
        // text is read on page after page, past its end and round again.
        const int32_t steps[] = {1, 24, 26, 121, 596, 701, 7001, 1 << 20};
        int32_t t = 0;
        for (int k = 0; k < 48; k++) {
            EndTextFrame(t);
            t += steps[k % 8];
        }
    }
    CloseArchives();
    return 0;
}
