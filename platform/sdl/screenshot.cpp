// Screenshots of the native players: a PNG in the viewer's pictures folder, written as every
// output is (under a temporary name, renamed once complete), so that a full disk or a crash
// never leaves a truncated picture under the final name.
#include "core/presenter.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "core/output_file.h"
#include "core/program.h"
#include "platform/png/png_file.h"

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

void SaveScreenshot(const uint32_t *frame, int width, int height, const char *name)
{
    std::string path = PicturesFolder() + name, error;
    OutputFile out;
    if (OpenOutput(&out, path, &error)) {
        if (!WritePngFile(out.file, frame, width, height, false))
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
