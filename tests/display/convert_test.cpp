// Pixel converters against literal values, against a model built from the format masks,
// and against SDL's own conversion of the formats the presenters ask for.
#include "platform/sdl/convert.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

struct Format {
    const char *name;
    PixelConverter convert;
    int32_t bits;
    uint32_t red, green, blue;
    uint32_t sdlFormat;  // the SDL format whose pixels look the same in memory
};

const Format Formats[] = {
    {"32RGB", ConvertTo32RGB, 32, 0xFF0000, 0xFF00, 0xFF, SDL_PIXELFORMAT_RGB888},
    {"32BGR", ConvertTo32BGR, 32, 0xFF, 0xFF00, 0xFF0000, SDL_PIXELFORMAT_BGR888},
    {"24RGB", ConvertTo24RGB, 24, 0xFF0000, 0xFF00, 0xFF, SDL_PIXELFORMAT_BGR24},
    {"24BGR", ConvertTo24BGR, 24, 0xFF, 0xFF00, 0xFF0000, SDL_PIXELFORMAT_RGB24},
    {"565RGB", ConvertTo565RGB, 16, 0xF800, 0x7E0, 0x1F, SDL_PIXELFORMAT_RGB565},
    {"565BGR", ConvertTo565BGR, 16, 0x1F, 0x7E0, 0xF800, SDL_PIXELFORMAT_BGR565},
    {"555RGB", ConvertTo555RGB, 16, 0x7C00, 0x3E0, 0x1F, SDL_PIXELFORMAT_RGB555},
    {"555BGR", ConvertTo555BGR, 16, 0x1F, 0x3E0, 0x7C00, SDL_PIXELFORMAT_BGR555},
};

// Puts an 8-bit component into a mask's field, keeping its top bits.
uint32_t Place(uint32_t component, uint32_t mask)
{
    int shift = __builtin_ctz(mask);
    int width = __builtin_popcount(mask);
    return ((component >> (8 - width)) << shift) & mask;
}

// What the display should hold for one source pixel, bytes little-endian.
void ModelPixel(const Format &f, uint32_t p, uint8_t *out)
{
    uint32_t v = Place((p >> 16) & 0xFF, f.red) | Place((p >> 8) & 0xFF, f.green) |
                 Place(p & 0xFF, f.blue);
    if (f.convert == ConvertTo32RGB)
        v = p;  // the unused top byte is copied along
    for (int b = 0; b < f.bits / 8; b++)
        out[b] = uint8_t(v >> (8 * b));
}

std::vector<uint32_t> RandomRow(int count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> row(size_t(count) + 1);
    for (uint32_t &p : row)
        p = random();
    return row;
}

TEST(Convert, LiteralValues)
{
    struct Case {
        PixelConverter convert;
        uint32_t source;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {ConvertTo32RGB, 0x00123456, {0x56, 0x34, 0x12, 0x00}},
        {ConvertTo32BGR, 0x00123456, {0x12, 0x34, 0x56, 0x00}},
        {ConvertTo24RGB, 0x00123456, {0x56, 0x34, 0x12}},
        {ConvertTo24BGR, 0x00123456, {0x12, 0x34, 0x56}},
        {ConvertTo565RGB, 0x00123456, {0xAA, 0x11}},
        {ConvertTo565BGR, 0x00123456, {0xA2, 0x51}},
        {ConvertTo555RGB, 0x00123456, {0xCA, 0x08}},
        {ConvertTo555BGR, 0x00123456, {0xC2, 0x28}},
        // The palette's brightest colour is full white on 16-bit displays.
        {ConvertTo565RGB, 0x00FCFCFC, {0xFF, 0xFF}},
        {ConvertTo565BGR, 0x00FCFCFC, {0xFF, 0xFF}},
        {ConvertTo555RGB, 0x00FCFCFC, {0xFF, 0x7F}},
        {ConvertTo555BGR, 0x00FCFCFC, {0xFF, 0x7F}},
        // Pure red lands at the top of RGB layouts and at the bottom of BGR ones.
        {ConvertTo555RGB, 0x00FF0000, {0x00, 0x7C}},
        {ConvertTo555BGR, 0x00FF0000, {0x1F, 0x00}},
        {ConvertTo555RGB, 0x000000FF, {0x1F, 0x00}},
        {ConvertTo555BGR, 0x000000FF, {0x00, 0x7C}},
        // A top byte in the source never reaches a reordered pixel.
        {ConvertTo32BGR, 0xAB123456, {0x12, 0x34, 0x56, 0x00}},
    };
    for (const Case &c : cases) {
        // A whole SIMD group of the same pixel and a lone pixel must agree.
        for (int count : {1, 17}) {
            std::vector<uint32_t> row(size_t(count), c.source);
            std::vector<uint8_t> out(c.bytes.size() * size_t(count));
            c.convert(row.data(), out.data(), count);
            for (int i = 0; i < count; i++)
                EXPECT_EQ(std::vector<uint8_t>(out.begin() + i * c.bytes.size(),
                                               out.begin() + (i + 1) * c.bytes.size()),
                          c.bytes)
                    << std::hex << c.source << " pixel " << std::dec << i << " of " << count;
        }
    }
}

// Every count up to beyond two of the widest groups (16 pixels), from aligned and unaligned
// addresses: each pixel comes out of its own source pixel, and not a byte beyond the row
// is touched.
TEST(Convert, EveryCountMatchesModelAndStaysInRow)
{
    const int guard = 32;
    for (const Format &f : Formats) {
        const int size = f.bits / 8;
        for (int count = 0; count <= 40; count++) {
            for (int offset : {0, 1, 3}) {
                std::vector<uint32_t> source = RandomRow(count, uint32_t(count * 7 + offset));
                const uint32_t *from = source.data() + (offset & 1);
                std::vector<uint8_t> buffer(size_t(offset + count * size + guard), 0xCD);
                f.convert(from, buffer.data() + offset, count);

                std::vector<uint8_t> expected(buffer.size(), 0xCD);
                for (int i = 0; i < count; i++)
                    ModelPixel(f, from[i], expected.data() + offset + i * size);
                ASSERT_EQ(buffer, expected)
                    << f.name << " count " << count << " offset " << offset;
            }
        }
    }
}

// SDL's conversion from X8R8G8B8 truncates as ours does; agreeing with it on a whole row
// shows that each converter writes what SDL means by the format we pick it for.
TEST(Convert, AgreesWithSdlForTheFormatItIsChosenFor)
{
    const int width = 640;
    std::vector<uint32_t> row = RandomRow(width, 99);
    for (uint32_t &p : row)
        p &= 0xFFFFFF;
    for (const Format &f : Formats) {
        EXPECT_EQ(SelectPixelConverterForFormat(f.sdlFormat), f.convert)
            << f.name << " from " << SDL_GetPixelFormatName(f.sdlFormat);
        const int pitch = width * f.bits / 8;
        std::vector<uint8_t> ours(static_cast<size_t>(pitch)), sdl(static_cast<size_t>(pitch));
        f.convert(row.data(), ours.data(), width);
        ASSERT_EQ(SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_RGB888, row.data(), width * 4,
                                    f.sdlFormat, sdl.data(), pitch),
                  0)
            << SDL_GetError();
        EXPECT_EQ(ours, sdl) << f.name;
    }
}

TEST(Convert, SelectionByDepthAndMasks)
{
    for (const Format &f : Formats)
        EXPECT_EQ(SelectPixelConverter(f.bits, f.red, f.green, f.blue), f.convert) << f.name;

    struct Miss {
        int32_t bits;
        uint32_t red, green, blue;
    };
    const Miss misses[] = {
        {8, 0xE0, 0x1C, 0x03},           // 3-3-2
        {16, 0xF00, 0xF0, 0xF},          // 4-4-4
        {24, 0xF800, 0x7E0, 0x1F},       // masks of another depth
        {32, 0x7C00, 0x3E0, 0x1F},
        {16, 0xFF0000, 0xFF00, 0xFF},
        {32, 0xFF000000, 0xFF0000, 0xFF00},  // R8G8B8A8
        {32, 0x3FF00000, 0xFFC00, 0x3FF},    // 10-bit channels
        {32, 0xFF0000, 0xFF, 0xFF00},        // green and blue crossed
    };
    for (const Miss &m : misses)
        EXPECT_EQ(SelectPixelConverter(m.bits, m.red, m.green, m.blue), nullptr)
            << m.bits << " " << std::hex << m.red << " " << m.green << " " << m.blue;
}

TEST(Convert, SelectionFromSdlFormats)
{
    struct Case {
        uint32_t format;
        PixelConverter convert;
    };
    const Case cases[] = {
        // Alpha is not looked at.
        {SDL_PIXELFORMAT_ARGB8888, ConvertTo32RGB},
        {SDL_PIXELFORMAT_ABGR8888, ConvertTo32BGR},
        {SDL_PIXELFORMAT_ARGB1555, ConvertTo555RGB},
        {SDL_PIXELFORMAT_ABGR1555, ConvertTo555BGR},
        {SDL_PIXELFORMAT_INDEX8, nullptr},
        {SDL_PIXELFORMAT_RGB332, nullptr},
        {SDL_PIXELFORMAT_RGB444, nullptr},
        {SDL_PIXELFORMAT_RGBA8888, nullptr},
        {SDL_PIXELFORMAT_ARGB2101010, nullptr},
        {SDL_PIXELFORMAT_YV12, nullptr},
        {SDL_PIXELFORMAT_UNKNOWN, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SelectPixelConverterForFormat(c.format), c.convert)
            << SDL_GetPixelFormatName(c.format);
}

}  // namespace
