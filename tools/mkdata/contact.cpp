/*
 * Turns indexed pictures into RGB and writes them as PNG files, either all on one labelled sheet
 * or singly and enlarged. Both routes get their colours from ShownColour, according to the palette
 * use kept with each picture, and end in WritePng. The sheet is laid out before anything is drawn:
 * labels are rasterised first because they can widen a cell, then each picture gets its position,
 * and only then is the sheet's height known.
 */
#include "tools/mkdata/contact.h"

#include <png.h>

#include "core/output_file.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <numeric>
#include <string>

bool WritePng(const char *path, int width, int height, const std::vector<uint8_t> &rgb)
{
    OutputFile out;
    std::string error;
    if (!OpenOutput(&out, path, &error)) return false;
    FILE *f = out.file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp with a nonzero value, so a failure in
    // a later png call lands in this branch too. The null tests come first because png_jmpbuf
    // needs a valid png.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        AbandonOutput(&out);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding, so rgb must hold width * height * 3 bytes.
    for (int y = 0; y < height; ++y) png_write_row(png, rgb.data() + size_t(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return FinishOutput(&out, &error);
}

bool WriteContactSheet(const std::vector<PictureMember> &pictures, const char *path)
{
    const int sheetWidth = 1340, gap = 12, labelHeight = 16;
    // Shelf packing, tallest pictures first, otherwise in archive order.
    std::vector<size_t> order(pictures.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // A shelf is as tall as its tallest picture, so putting similar heights together wastes less
    // space.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return pictures[a].picture.height > pictures[b].picture.height;
    });
    struct Spot {
        size_t index;
        int x, y;
    };
    // Labels first: a cell is as wide as its picture or its label.
    std::vector<Field> labels(pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        const PictureMember &m = pictures[i];
        char label[160];
        std::snprintf(label, sizeof label, "%s  %dx%d  %d colours", m.name.c_str(), m.picture.width,
                      m.picture.height, m.picture.colours);
        TextStyle ts;
        ts.fontFile = "DejaVuSans.ttf";
        ts.pixelSize = 11.0f;
        // A label that fails to render becomes one transparent pixel, so the layout and drawing
        // need no special case.
        if (!RenderText(label, ts, 0, labels[i])) labels[i] = MakeField(1, 1, 0.0f);
    }
    std::vector<Spot> spots;
    int x = gap, y = gap, shelf = 0;
    for (size_t i : order) {
        const Picture &p = pictures[i].picture;
        int cell = std::max(p.width, labels[i].width);
        // Two 640-wide pictures with narrower labels share a shelf: the second starts at 12 + 640
        // + 12 = 664, and 664 + 640 + 12 = 1316 fits in 1340. A third wraps.
        if (x + cell + gap > sheetWidth) {
            x = gap;
            y += shelf + labelHeight + gap;
            shelf = 0;
        }
        spots.push_back({i, x, y});
        x += cell + gap;
        shelf = std::max(shelf, p.height);
    }
    int sheetHeight = y + shelf + labelHeight + gap;
    std::vector<uint8_t> rgb(size_t(sheetWidth) * sheetHeight * 3, 0x22);
    for (const Spot &s : spots) {
        const PictureMember &m = pictures[s.index];
        const Picture &p = m.picture;
        // Each palette entry is converted once, leaving the pixel loop a plain lookup; pixel
        // indices must stay below p.colours.
        std::vector<uint8_t> lut(size_t(p.colours) * 3);
        for (int c = 0; c < p.colours; ++c) {
            Colour col = ShownColour(p, c, m.use);
            lut[size_t(c) * 3 + 0] = uint8_t(std::lround(col.r * 255.0f));
            lut[size_t(c) * 3 + 1] = uint8_t(std::lround(col.g * 255.0f));
            lut[size_t(c) * 3 + 2] = uint8_t(std::lround(col.b * 255.0f));
        }
        for (int yy = 0; yy < p.height; ++yy)
            for (int xx = 0; xx < p.width; ++xx) {
                uint8_t idx = p.pixels[size_t(yy) * p.width + xx];
                uint8_t *dst = &rgb[(size_t(s.y + yy) * sheetWidth + s.x + xx) * 3];
                dst[0] = lut[idx * 3u];
                dst[1] = lut[idx * 3u + 1];
                dst[2] = lut[idx * 3u + 2];
            }
        const Field &mask = labels[s.index];
        int ly = s.y + p.height + 3;
        for (int yy = 0; yy < mask.height; ++yy)
            for (int xx = 0; xx < mask.width && s.x + xx < sheetWidth; ++xx) {
                int py = ly + yy;
                if (py >= sheetHeight) continue;
                float a = mask.values[size_t(yy) * mask.width + xx];
                uint8_t *dst = &rgb[(size_t(py) * sheetWidth + s.x + xx) * 3];
                // Blends towards light grey by coverage: on the ground value 34, coverage 0.5
                // gives 34 + 186 * 0.5 = 127.
                for (int ch = 0; ch < 3; ++ch) dst[ch] = uint8_t(float(dst[ch]) + (220.0f - float(dst[ch])) * a);
            }
    }
    return WritePng(path, sheetWidth, sheetHeight, rgb);
}

// Enlarges by repeating pixels: with scale 3, the integer division makes output columns 3 to 5
// read source column 1. The scale must be at least 1.
bool WritePicturePng(const PictureMember &m, const char *path, int scale)
{
    const Picture &p = m.picture;
    int w = p.width * scale, h = p.height * scale;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Colour c = ShownColour(p, p.pixels[size_t(y / scale) * p.width + x / scale], m.use);
            uint8_t *dst = &rgb[(size_t(y) * w + x) * 3];
            dst[0] = uint8_t(std::lround(c.r * 255.0f));
            dst[1] = uint8_t(std::lround(c.g * 255.0f));
            dst[2] = uint8_t(std::lround(c.b * 255.0f));
        }
    return WritePng(path, w, h, rgb);
}
