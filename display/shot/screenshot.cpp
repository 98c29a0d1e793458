// Screenshots of the native players: a PNG in the viewer's pictures folder, written as every
// output is (under a temporary name, renamed once complete), so that a full disk or a crash
// never leaves a truncated picture under the final name.
#include "display/display.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include <png.h>

#include "core/output_file.h"
#include "core/program.h"

static bool IsFolder(const char *path)
{
    struct stat s;
    return path && *path && stat(path, &s) == 0 && S_ISDIR(s.st_mode);
}

// $XDG_PICTURES_DIR, else the home folder's Pictures, else the working directory ("").
static std::string PicturesFolder()
{
    const char *xdg = getenv("XDG_PICTURES_DIR");
    if (IsFolder(xdg))
        return std::string(xdg) + "/";
    const char *home = getenv("HOME");
    if (!home || !*home)
        home = getenv("USERPROFILE");  // Windows' home folder
    if (home && *home) {
        std::string pictures = std::string(home) + "/Pictures";
        if (IsFolder(pictures.c_str()))
            return pictures + "/";
    }
    return "";
}

static bool WritePng(FILE *f, const uint32_t *pixels, int width, int height)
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

void SaveScreenshot(const uint32_t *frame, int width, int height, const char *name)
{
    std::string path = PicturesFolder() + name, error;
    OutputFile out;
    if (OpenOutput(&out, path, &error)) {
        if (!WritePng(out.file, frame, width, height))
            out.failed = true;
        if (FinishOutput(&out, &error)) {
            printf("%s\n", path.c_str());
            fflush(stdout);
            return;
        }
    }
    fprintf(stderr, "%s: cannot write screenshot \"%s\": %s\n", ProgramName, path.c_str(),
            error.c_str());
}
