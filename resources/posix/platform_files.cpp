// File access on POSIX systems: the program's folder from /proc, text streams through fopencookie.
#include "resources/archive.h"
#include "resources/platform_files.h"

#include "core/state.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

static char ProgramDirectory[PATH_MAX];
LEAVE_STATE(ProgramDirectory, "where the program is");

const char *ExecutableDirectory()
{
    ssize_t n = readlink("/proc/self/exe", ProgramDirectory, sizeof ProgramDirectory - 1);
    if (n <= 0)
        return nullptr;
    ProgramDirectory[n] = 0;
    char *slash = strrchr(ProgramDirectory, '/');
    if (!slash)
        return nullptr;
    *slash = 0;
    return ProgramDirectory;
}

// Text streams deliver CR LF as LF, as a text-mode stream would. They read with pread at a
// position of their own, so a descriptor shared with the archive's stream does not move them,
// and they are unbuffered so that ftell and fseek see positions in the underlying file: a saved
// position seeks back to the same byte whatever was filtered out before it.
namespace {
struct TextFilter {
    int fd;
    off64_t position;  // next byte of the file to deliver
    off64_t bufferStart;
    int32_t bufferLength;
    uint8_t buffer[4096];
};
}  // namespace

static int TextByteAt(TextFilter *t, off64_t position)
{
    if (position < t->bufferStart || position >= t->bufferStart + t->bufferLength) {
        ssize_t got = pread(t->fd, t->buffer, sizeof t->buffer, position);
        t->bufferStart = position;
        t->bufferLength = got > 0 ? (int32_t)got : 0;
        if (got <= 0)
            return EOF;
    }
    return t->buffer[position - t->bufferStart];
}

static ssize_t ReadTextFilter(void *cookie, char *out, size_t size)
{
    TextFilter *t = (TextFilter *)cookie;
    size_t n = 0;
    while (n < size) {
        int c = TextByteAt(t, t->position);
        if (c == EOF)
            break;
        t->position++;
        if (c == '\r' && TextByteAt(t, t->position) == '\n') {
            c = '\n';
            t->position++;
        }
        out[n++] = (char)c;
    }
    return (ssize_t)n;
}

static int SeekTextFilter(void *cookie, off64_t *offset, int whence)
{
    TextFilter *t = (TextFilter *)cookie;
    off64_t base = 0;
    if (whence == SEEK_CUR) {
        base = t->position;
    } else if (whence == SEEK_END) {
        struct stat st;
        if (fstat(t->fd, &st) != 0)
            return -1;
        base = st.st_size;
    }
    if (*offset > 0 ? base > INT64_MAX - *offset : base + *offset < 0)
        return -1;
    t->position = base + *offset;
    *offset = t->position;
    return 0;
}

static int CloseTextFilter(void *cookie)
{
    TextFilter *t = (TextFilter *)cookie;
    int result = close(t->fd);
    free(t);
    return result;
}

FILE *OpenTextFilter(int fd, int64_t position)
{
    TextFilter *t = (TextFilter *)malloc(sizeof(TextFilter));
    if (!t) {
        close(fd);
        return nullptr;
    }
    t->fd = fd;
    t->position = position;
    t->bufferStart = 0;
    t->bufferLength = 0;
    cookie_io_functions_t io = {ReadTextFilter, nullptr, SeekTextFilter, CloseTextFilter};
    FILE *f = fopencookie(t, "r", io);
    if (!f) {
        CloseTextFilter(t);
        return nullptr;
    }
    setvbuf(f, nullptr, _IONBF, 0);
    return f;
}
