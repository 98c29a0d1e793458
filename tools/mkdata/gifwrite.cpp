/*
 * Checks an indexed picture, then lets giflib compress it row by row into a vector in memory
 * instead of a file. Nothing reaches the output until the whole picture has passed, but a giflib
 * error later can leave a partial stream there, so use the bytes only when the result is true.
 */
#include "tools/mkdata/gifwrite.h"

#include <gif_lib.h>

#include <cstdio>

// giflib takes a return value other than the requested length as a write error, so the full length
// is reported.
static int AppendBytes(GifFileType *gif, const GifByteType *bytes, int length)
{
    auto *out = static_cast<std::vector<uint8_t> *>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

bool EncodeGif(const Picture &picture, std::vector<uint8_t> &out)
{
    int colours = picture.colours;
    // A GIF stores its table size as a power of two: 48 & 47 is 32, so 48 colours are refused,
    // while 64 & 63 is 0.
    if (colours < 2 || colours > 256 || (colours & (colours - 1)) != 0 ||
        int(picture.palette.size()) != colours * 3 ||
        picture.pixels.size() != size_t(picture.width) * picture.height) {
        std::fprintf(stderr, "mkdata: malformed picture %dx%d, %d colours\n", picture.width, picture.height,
                     colours);
        return false;
    }
    for (uint8_t p : picture.pixels)
        if (p >= colours) {
            std::fprintf(stderr, "mkdata: pixel index %d outside a %d-colour table\n", p, colours);
            return false;
        }
    out.clear();
    int error = 0;
    GifFileType *gif = EGifOpen(&out, AppendBytes, &error);
    if (!gif) return false;
    std::vector<GifColorType> table(colours);
    for (int i = 0; i < colours; ++i) {
        table[i].Red = picture.palette[size_t(i) * 3];
        table[i].Green = picture.palette[size_t(i) * 3 + 1];
        table[i].Blue = picture.palette[size_t(i) * 3 + 2];
    }
    ColorMapObject *map = GifMakeMapObject(colours, table.data());
    bool ok = map && EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(picture.width);
    for (int y = 0; ok && y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) row[x] = picture.pixels[size_t(y) * picture.width + x];
        ok = EGifPutLine(gif, row.data(), picture.width) == GIF_OK;
    }
    // Closing writes the trailer and frees the encoder, so it runs even after a failed row. giflib
    // keeps its own copy of the map, which leaves this one to be freed here.
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    GifFreeMapObject(map);
    return ok;
}
