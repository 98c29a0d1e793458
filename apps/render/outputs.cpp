#include "apps/render/outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include <png.h>

static std::string SystemError(const std::string &what)
{
    return what + ": " + strerror(errno);
}

// rename() keeps an existing target on Windows; std::filesystem replaces it everywhere.
static bool MoveIntoPlace(const std::string &from, const std::string &to)
{
    std::error_code failed;
    std::filesystem::rename(from, to, failed);
    if (failed)
        errno = failed.default_error_condition().value();
    return !failed;
}

const uint32_t *ScaleFrame(const uint32_t *frame, int scale)
{
    static std::vector<uint32_t> doubled;
    if (scale != 2)
        return frame;
    doubled.resize(1280 * 960);
    for (int y = 0; y < 480; y++) {
        uint32_t *out = doubled.data() + (size_t)y * 2 * 1280;
        const uint32_t *in = frame + y * 640;
        for (int x = 0; x < 640; x++)
            out[2 * x] = out[2 * x + 1] = in[x];
        memcpy(out + 1280, out, 1280 * sizeof(uint32_t));
    }
    return doubled.data();
}

// ---------------------------------------------------------------------------- PNG

static bool WritePngFile(FILE *f, const uint32_t *pixels, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    static std::vector<uint8_t> row;  // outlives the longjmp below
    row.resize((size_t)width * 3);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 1);  // speed over size: thousands of frames
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        const uint32_t *in = pixels + (size_t)y * width;
        for (int x = 0; x < width; x++) {
            row[3 * x] = (uint8_t)(in[x] >> 16);
            row[3 * x + 1] = (uint8_t)(in[x] >> 8);
            row[3 * x + 2] = (uint8_t)in[x];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePngFrame(const std::string &directory, uint64_t index, const uint32_t *pixels,
                   int width, int height, std::string *error)
{
    char name[64];
    snprintf(name, sizeof name, "/frame_%06llu.png", (unsigned long long)index);
    std::string path = directory + name;
    std::string temporary = path + ".partial";
    FILE *f = fopen(temporary.c_str(), "wb");
    if (!f) {
        *error = SystemError("cannot write " + temporary);
        return false;
    }
    bool ok = WritePngFile(f, pixels, width, height);
    ok = (fflush(f) == 0) && ok;
    int saved = errno;
    ok = (fclose(f) == 0) && ok;
    if (ok && MoveIntoPlace(temporary, path))
        return true;
    errno = saved ? saved : errno;
    *error = SystemError("cannot write " + path);
    unlink(temporary.c_str());
    return false;
}

// ---------------------------------------------------------------------------- WAV

static void PutLE(uint8_t *p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

static bool WriteWavHeader(FILE *f, uint64_t frames)
{
    uint64_t data = frames * 4;
    if (data > 0xFFFFFFFFull - 36)
        data = 0xFFFFFFFFull - 36;
    uint8_t h[44];
    memcpy(h, "RIFF", 4);
    PutLE(h + 4, (uint32_t)(36 + data), 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    PutLE(h + 16, 16, 4);
    PutLE(h + 20, 1, 2);          // PCM
    PutLE(h + 22, 2, 2);          // stereo
    PutLE(h + 24, 44100, 4);
    PutLE(h + 28, 44100 * 4, 4);  // bytes per second
    PutLE(h + 32, 4, 2);          // bytes per frame
    PutLE(h + 34, 16, 2);
    memcpy(h + 36, "data", 4);
    PutLE(h + 40, (uint32_t)data, 4);
    return fseek(f, 0, SEEK_SET) == 0 && fwrite(h, 1, 44, f) == 44;
}

bool OpenWav(WavWriter *wav, const std::string &path, std::string *error)
{
    wav->path = path;
    wav->temporary = path + ".partial";
    wav->frames = 0;
    wav->file = fopen(wav->temporary.c_str(), "wb");
    if (!wav->file || !WriteWavHeader(wav->file, 0)) {
        *error = SystemError("cannot write " + path);
        AbandonWav(wav);
        return false;
    }
    return true;
}

bool WriteWav(WavWriter *wav, const int16_t *samples, size_t frames)
{
    wav->frames += frames;
    return fwrite(samples, 4, frames, wav->file) == frames;  // little-endian host
}

bool FinishWav(WavWriter *wav, std::string *error)
{
    bool ok = WriteWavHeader(wav->file, wav->frames) && fflush(wav->file) == 0;
    ok = (fclose(wav->file) == 0) && ok;
    wav->file = nullptr;
    if (ok && MoveIntoPlace(wav->temporary, wav->path))
        return true;
    *error = SystemError("cannot write " + wav->path);
    unlink(wav->temporary.c_str());
    return false;
}

void AbandonWav(WavWriter *wav)
{
    if (wav->file)
        fclose(wav->file);
    wav->file = nullptr;
    if (!wav->temporary.empty())
        unlink(wav->temporary.c_str());
}
