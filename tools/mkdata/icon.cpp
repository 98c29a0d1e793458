#include "tools/mkdata/icon.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/mkdata/contact.h"
#include "tools/mkdata/pictures.h"

// 512 would need the picture enlarged: the square around the planet is 400 pixels wide.
static const int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
static const int IconSizeCount = int(sizeof IconSizes / sizeof IconSizes[0]);

// The square around the planet (centre 360,268, radius 170) with a little of its rings.
static const int CropLeft = 160, CropTop = 68, CropSide = 400;

bool WriteIcons(const char *directory)
{
    std::vector<PictureMember> pictures;
    BuildPictures(pictures, "GFX\\KORVELIN.GIF");
    if (pictures.empty()) {
        std::fprintf(stderr, "mkdata: no picture GFX\\KORVELIN.GIF for the icon\n");
        return false;
    }
    const PictureMember &m = pictures[0];
    const Picture &p = m.picture;
    // The shown colours in linear light, so that scaling down averages light, not gamma codes.
    std::vector<float> linear(size_t(CropSide) * CropSide * 3);
    for (int y = 0; y < CropSide; ++y)
        for (int x = 0; x < CropSide; ++x) {
            Colour c = ShownColour(p, p.pixels[size_t(CropTop + y) * p.width + CropLeft + x], m.use);
            float *d = &linear[(size_t(y) * CropSide + x) * 3];
            d[0] = std::pow(Clamp01(c.r), 2.2f);
            d[1] = std::pow(Clamp01(c.g), 2.2f);
            d[2] = std::pow(Clamp01(c.b), 2.2f);
        }
    for (int i = 0; i < IconSizeCount; ++i) {
        int n = IconSizes[i];
        std::vector<uint8_t> rgb(size_t(n) * n * 3);
        // Area average: each icon pixel covers CropSide/n source pixels, partly at its edges.
        double step = double(CropSide) / n;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                double y0 = y * step, y1 = y0 + step, x0 = x * step, x1 = x0 + step;
                double sum[3] = {0, 0, 0}, area = 0;
                for (int sy = int(y0); sy < int(std::ceil(y1)) && sy < CropSide; ++sy) {
                    double wy = std::fmin(y1, sy + 1.0) - std::fmax(y0, double(sy));
                    for (int sx = int(x0); sx < int(std::ceil(x1)) && sx < CropSide; ++sx) {
                        double w = wy * (std::fmin(x1, sx + 1.0) - std::fmax(x0, double(sx)));
                        const float *s = &linear[(size_t(sy) * CropSide + sx) * 3];
                        for (int c = 0; c < 3; ++c) sum[c] += w * s[c];
                        area += w;
                    }
                }
                for (int c = 0; c < 3; ++c)
                    rgb[(size_t(y) * n + x) * 3 + c] =
                        uint8_t(std::lround(255.0 * std::pow(sum[c] / area, 1.0 / 2.2)));
            }
        std::string path = std::string(directory) + "/vantrel-" + std::to_string(n) + ".png";
        if (!WritePng(path.c_str(), n, n, rgb)) {
            std::fprintf(stderr, "mkdata: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}
