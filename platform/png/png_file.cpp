#include "platform/png/png_file.h"

#include <csetjmp>

#include <png.h>

bool WritePngFile(FILE *f, const uint32_t *pixels, int width, int height, bool quick)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    if (quick) {
        png_set_compression_level(png, 1);
        // Doubled pixels repeat whole byte runs that deflate finds unfiltered; choosing a filter
        // per row costs more than half of the write and rarely pays here.
        png_set_filter(png, 0, PNG_FILTER_NONE);
    }
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The frame's bytes are B, G, R, 0 on a little-endian host: libpng drops the fourth.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < height; y++)
        png_write_row(png, (png_const_bytep)(pixels + (size_t)y * width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
