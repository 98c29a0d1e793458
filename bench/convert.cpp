// A 640x480 output frame through each pixel converter, next to SDL_ConvertPixels for the
// same source and destination formats and a memcpy of as many destination bytes.
//
// Goals: every 16- and 24-bit converter at least twice as fast as SDL's conversion; the
// 32-bit copy within 1.2 times memcpy.
#include "platform/sdl/convert.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

const int Width = 640, Height = 480;

struct Target {
    const char *name;
    PixelConverter convert;
    uint32_t sdlFormat;  // same bytes in memory as the converter writes
};

const Target Targets[] = {
    {"32RGB", ConvertTo32RGB, SDL_PIXELFORMAT_RGB888},
    {"32BGR", ConvertTo32BGR, SDL_PIXELFORMAT_BGR888},
    {"24RGB", ConvertTo24RGB, SDL_PIXELFORMAT_BGR24},
    {"24BGR", ConvertTo24BGR, SDL_PIXELFORMAT_RGB24},
    {"565RGB", ConvertTo565RGB, SDL_PIXELFORMAT_RGB565},
    {"565BGR", ConvertTo565BGR, SDL_PIXELFORMAT_BGR565},
    {"555RGB", ConvertTo555RGB, SDL_PIXELFORMAT_RGB555},
    {"555BGR", ConvertTo555BGR, SDL_PIXELFORMAT_BGR555},
};

const std::vector<uint32_t> &Frame()
{
    static std::vector<uint32_t> frame = [] {
        std::vector<uint32_t> f(Width * Height);
        std::mt19937 random(1);
        for (uint32_t &p : f)
            p = random() & 0xFFFFFF;
        return f;
    }();
    return frame;
}

int Pitch(const Target &t)
{
    return Width * SDL_BYTESPERPIXEL(t.sdlFormat);
}

// Row by row with the destination pitch, as a presenter converts into a locked texture.
void Ours(benchmark::State &state, const Target *t)
{
    const uint32_t *frame = Frame().data();
    const int pitch = Pitch(*t);
    std::vector<uint8_t> out(size_t(pitch) * Height);
    for (auto _ : state) {
        for (int y = 0; y < Height; y++)
            t->convert(frame + y * Width, out.data() + y * pitch, Width);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Width * Height * 4);
}

void Sdl(benchmark::State &state, const Target *t)
{
    const uint32_t *frame = Frame().data();
    const int pitch = Pitch(*t);
    std::vector<uint8_t> out(size_t(pitch) * Height);
    for (auto _ : state) {
        SDL_ConvertPixels(Width, Height, SDL_PIXELFORMAT_RGB888, frame, Width * 4, t->sdlFormat,
                          out.data(), pitch);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Width * Height * 4);
}

void Copy(benchmark::State &state, const Target *t)
{
    const size_t bytes = size_t(Pitch(*t)) * Height;
    std::vector<uint8_t> in(bytes, 1), out(bytes);
    for (auto _ : state) {
        memcpy(out.data(), in.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Width * Height * 4);
}

const bool Registered = [] {
    for (const Target &t : Targets) {
        benchmark::RegisterBenchmark((std::string("Convert/") + t.name + "/ours").c_str(), Ours, &t);
        benchmark::RegisterBenchmark((std::string("Convert/") + t.name + "/sdl").c_str(), Sdl, &t);
        benchmark::RegisterBenchmark((std::string("Convert/") + t.name + "/memcpy").c_str(), Copy,
                                     &t);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
