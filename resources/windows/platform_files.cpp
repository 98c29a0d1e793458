// File access on Windows: the program's folder from its module handle, and text streams as a
// filtered copy in a temporary file (Windows has no fopencookie; its own text mode would also end a
// file at a Ctrl-Z byte and keeps no sound positions across lone LFs).
#include "resources/archive.h"
#include "resources/platform_files.h"

#include "core/state.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

static char ProgramDirectory[PATH_MAX];
LEAVE_STATE(ProgramDirectory, "where the program is");

const char *ExecutableDirectory()
{
    DWORD n = GetModuleFileNameA(nullptr, ProgramDirectory, sizeof ProgramDirectory);
    if (n == 0 || n >= sizeof ProgramDirectory)
        return nullptr;
    char *slash = strrchr(ProgramDirectory, '\\');
    if (!slash)
        return nullptr;
    *slash = 0;
    return ProgramDirectory;
}

// A read-write stream on a new file in the user's temporary folder, deleted when it is closed
// (and by Windows should the program end first).
static FILE *TemporaryStream()
{
    char folder[MAX_PATH], path[MAX_PATH];
    DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder || GetTempFileNameA(folder, "vtx", 0, path) == 0)
        return nullptr;
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DeleteFileA(path);
        return nullptr;
    }
    int fd = _open_osfhandle((intptr_t)h, _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return nullptr;
    }
    FILE *f = _fdopen(fd, "w+b");
    if (!f)
        _close(fd);
    return f;
}

// The bytes from position to the end, CR LF turned into LF, written to the temporary file and read
// back from its start. Positions are those of the filtered copy; a saved one seeks back to the
// same byte, which is all the readers ask of them.
FILE *OpenTextFilter(int fd, int64_t position)
{
    std::vector<uint8_t> bytes;
    bool ok = position >= 0 && _lseeki64(fd, position, SEEK_SET) == position;
    uint8_t chunk[65536];
    int got;
    while (ok && (got = _read(fd, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    _close(fd);
    if (!ok)
        return nullptr;
    size_t out = 0;
    for (size_t i = 0; i < bytes.size(); i++) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;  // the LF that follows stands for the pair
        bytes[out++] = bytes[i];
    }
    FILE *f = TemporaryStream();
    if (!f)
        return nullptr;
    if ((out > 0 && fwrite(bytes.data(), 1, out, f) != out) || fflush(f) != 0 || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return nullptr;
    }
    return f;
}
