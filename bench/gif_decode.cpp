// GIF decoding speed: our decoder against giflib's DGifSlurp and stb_image, each on the same
// bytes in memory. The pictures come from VANTREL.DAT (the 640x480 "GFX\KORVELIN.GIF" and the
// 256x256 "GFX\ripp2.gif") when the data set is there, else from pictures made here with giflib.
#include "resources/archive.h"
#include "resources/image.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_GIF
#include <stb/stb_image.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Source {
    const char *name;
    Bytes bytes;
    std::string origin;
};

// Runs as giflib's write callback: UserData is the pointer given to EGifOpen, here the output
// vector. Returning the full length tells giflib the write succeeded; a smaller count would count
// as an error.
int WriteToBytes(GifFileType *gif, const GifByteType *data, int length)
{
    Bytes *out = (Bytes *)gif->UserData;
    out->insert(out->end(), data, data + length);
    return length;
}

// A picture like the demo's: smooth shading with some fine detail, 256 colours.
Bytes MakeGif(int width, int height)
{
    Bytes out;
    int error;
    GifFileType *gif = EGifOpen(&out, WriteToBytes, &error);
    GifColorType table[256];
    for (int i = 0; i < 256; i++)
        table[i] = {(GifByteType)i, (GifByteType)(i / 2), (GifByteType)(255 - i)};
    gif->SWidth = width;
    gif->SHeight = height;
    gif->SColorResolution = 8;
    gif->SColorMap = GifMakeMapObject(256, table);
    SavedImage *image = GifMakeSavedImage(gif, nullptr);
    image->ImageDesc = {0, 0, width, height, false, nullptr};
    // Allocated with malloc because giflib manages raster memory with the C allocator, one palette
    // index per pixel.
    image->RasterBits = (GifByteType *)malloc((size_t)width * height);
    uint32_t noise = 12345;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // Unsigned arithmetic wraps, and the fixed seed gives the same picture on every run.
            // Only the top two bits are used, adding 0 to 3 to the shade: at x = 0, y = 0 the
            // shading is 96 and the first noise value adds 3, so the index is 99.
            noise = noise * 1103515245u + 12345u;
            double v = 96 + 60 * sin(x * 0.021) * cos(y * 0.017) + 40 * sin((x + y) * 0.05);
            image->RasterBits[y * width + x] = (GifByteType)((int)v + (int)(noise >> 30));
        }
    // Encodes the whole picture through WriteToBytes into out and closes the handle, so gif must
    // not be used afterwards.
    EGifSpew(gif);
    return out;
}

Source Load(const char *name, int width, int height)
{
    // The archive is opened once, by the first call, and the result serves both pictures.
    static bool opened = OpenStartupArchive("VANTREL.DAT");
    Source s{name, {}, "data set"};
    int32_t size = opened ? ResourceSize(name) : 0;
    if (size > 0) {
        s.bytes.resize((size_t)size);
        // Trims the buffer to the count actually read; a read of zero bytes leaves it empty and so
        // selects the generated picture below.
        s.bytes.resize((size_t)ReadWholeResource(name, s.bytes.data(), size));
    }
    if (s.bytes.empty()) {
        s.bytes = MakeGif(width, height);
        s.origin = "generated";
    }
    return s;
}

const Source &Picture640()
{
    // Loaded on first use and then kept, so all three decoders get identical bytes and repeated
    // benchmark runs don't load again.
    static Source s = Load("GFX\\KORVELIN.GIF", 640, 480);
    return s;
}
const Source &Picture256()
{
    static Source s = Load("GFX\\ripp2.gif", 256, 256);
    return s;
}

void Ours(benchmark::State &state, const Source &(*source)())
{
    const Bytes &bytes = source().bytes;
    // Sized for the larger picture, one byte per pixel, plus 256 palette entries of three bytes.
    std::vector<uint8_t> pixels(640 * 480), palette(768);
    for (auto _ : state) {
        // Decoding consumes the stream, so each pass opens a new one; that small cost is part of
        // the measured time.
        FILE *f = fmemopen((void *)bytes.data(), bytes.size(), "rb");
        int32_t w, h;
        int ok = DecodeGif(f, pixels.data(), (int32_t)pixels.size(), palette.data(), &w, &h, 0);
        fclose(f);
        if (!ok)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel(source().origin);
    // Counts compressed input bytes, as the other two decoders do, so the rates compare directly.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}

struct Reader {
    const Bytes *bytes;
    size_t at;
};

int ReadFromBytes(GifFileType *gif, GifByteType *to, int length)
{
    Reader *r = (Reader *)gif->UserData;
    // Clamps to what remains: a request for 256 bytes with 10 left returns 10, and at the end 0.
    size_t n = std::min((size_t)length, r->bytes->size() - r->at);
    memcpy(to, r->bytes->data() + r->at, n);
    r->at += n;
    return (int)n;
}

void Giflib(benchmark::State &state, const Source &(*source)())
{
    const Bytes &bytes = source().bytes;
    for (auto _ : state) {
        // A new reader starts each pass at byte 0, and it must outlive gif, which keeps a pointer
        // to it.
        Reader reader{&bytes, 0};
        int error;
        GifFileType *gif = DGifOpen(&reader, ReadFromBytes, &error);
        if (!gif || DGifSlurp(gif) != GIF_OK)
            state.SkipWithError("giflib failed");
        benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
        DGifCloseFile(gif, &error);
    }
    state.SetLabel(source().origin);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}

void Stb(benchmark::State &state, const Source &(*source)())
{
    const Bytes &bytes = source().bytes;
    for (auto _ : state) {
        int w, h, channels;
        // stb_image expands GIF pixels to RGBA in a buffer it allocates, so its time includes
        // palette lookup and four bytes per pixel.
        stbi_uc *p = stbi_load_from_memory(bytes.data(), (int)bytes.size(), &w, &h, &channels, 0);
        if (!p)
            state.SkipWithError("stb_image failed");
        benchmark::DoNotOptimize(p);
        stbi_image_free(p);
    }
    state.SetLabel(source().origin);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}

// Passes the picture function itself, so nothing is loaded until the benchmark runs.
BENCHMARK_CAPTURE(Ours, 640x480, Picture640);
BENCHMARK_CAPTURE(Giflib, 640x480, Picture640);
BENCHMARK_CAPTURE(Stb, 640x480, Picture640);
BENCHMARK_CAPTURE(Ours, 256x256, Picture256);
BENCHMARK_CAPTURE(Giflib, 256x256, Picture256);
BENCHMARK_CAPTURE(Stb, 256x256, Picture256);

}  // namespace

BENCHMARK_MAIN();
