// LoadImage: the decoders in a fixed order; the first that accepts the file decides, so the
// choice follows the file's contents, never its name.
#include "resources/image.h"

ImageDecoder LoadImageWithDecoder(const char *name, uint8_t *pixels, int32_t capacity,
                                  uint8_t *palette, int32_t *widthOut, int32_t *heightOut,
                                  int fullRange)
{
    if (LoadGif(name, pixels, capacity, palette, widthOut, heightOut, fullRange))
        return DecoderGif;
    if (LoadPcx(name, pixels, capacity, palette, widthOut, heightOut))
        return DecoderPcx;
    if (LoadPbm(name, pixels, capacity, palette, widthOut, heightOut))
        return DecoderPbm;
    if (LoadTga(name, pixels, capacity, palette, widthOut, heightOut))
        return DecoderTga;
    return DecoderNone;
}

int LoadImage(const char *name, uint8_t *pixels, int32_t capacity, uint8_t *palette,
              int32_t *widthOut, int32_t *heightOut, int fullRange)
{
    return LoadImageWithDecoder(name, pixels, capacity, palette, widthOut, heightOut,
                                fullRange) != DecoderNone;
}
