/*
 * Writes outputs so that an unfinished one never stands under its final name. OpenOutput picks
 * between a temporary file and direct writing, WriteOutput records failures in the OutputFile, and
 * FinishOutput renames or, on any failure, falls back to AbandonOutput. Temporary names also go
 * into a fixed table of slots, which RemovePartialOutputs empties when a run is cut short. The
 * path helpers follow links and compare files, and two functions look after the standard streams
 * at start and end.
 */
#include "core/output_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/state.h"

#ifdef _WIN32
#define NullDevice "NUL"
#else
#define NullDevice "/dev/null"
#endif

void KeepStandardStreams()
{
#ifdef __EMSCRIPTEN__
    return;  // the runtime's standard streams are its own, not descriptors of a process
#endif
    // Each open takes the lowest free descriptor: a closed 0, 1 or 2 gets the null device.
    for (int fd = 0; fd <= 2; fd++) {
        struct stat st;
        if (fstat(fd, &st) == 0)
            continue;
        int opened = open(NullDevice, fd == 0 ? O_RDONLY : O_WRONLY);
        // Going up from 0 the open normally returns fd itself; any other number is moved into
        // place and its spare closed.
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

bool FinishStandardOutput(const char *program)
{
    // Read before the flush: an earlier write may have failed although flushing the rest succeeds.
    // In that case errno stays 0 and the general reason is printed.
    bool failed = ferror(stdout) != 0;
    errno = 0;
    if (fflush(stdout) != 0 || failed) {
        const char *reason = errno ? strerror(errno) : "a write failed";
        fprintf(stderr, "%s: cannot write to standard output: %s\n", program, reason);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------- where an output lands

std::string OutputTarget(const std::string &path)
{
#ifdef _WIN32
    return path;  // no symbolic links to follow in the Windows release
#else
    std::string target = path;
    // The limit ends a cycle of links. A failed lstat ends the walk too, so a link to a file not
    // made yet yields that file's name.
    for (int depth = 0; depth < 40; depth++) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        char link[PATH_MAX];
        // readlink adds no terminator, so one byte is kept back for it.
        ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
        if (n <= 0)
            return target;
        link[n] = 0;
        if (link[0] == '/') {
            target = link;
        } else {
            // A relative link counts from the folder that holds it: "out/a" linking to "b" gives
            // "out/b", and plain "a" gives "b".
            size_t slash = target.rfind('/');
            target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
    }
    return target;
#endif
}

static std::filesystem::path Resolved(const std::string &path)
{
    std::error_code ignored;
    // Resolves the part of the path that exists and only tidies the rest, so names of files not
    // made yet can be compared.
    std::filesystem::path p = std::filesystem::weakly_canonical(OutputTarget(path), ignored);
    return p.empty() ? std::filesystem::absolute(path, ignored) : p;
}

bool SameFile(const std::string &path, const std::string &other)
{
    std::error_code failed;
    if (std::filesystem::exists(path, failed) && std::filesystem::exists(other, failed)) {
        // Compares the files themselves, so two hard links to one file count as the same, which
        // their names would not show.
        bool same = std::filesystem::equivalent(path, other, failed);
        if (!failed)
            return same;
    }
    return Resolved(path) == Resolved(other);
}

bool WrittenDirectly(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// ---------------------------------------------------------------------------- writing

bool OpenOutput(OutputFile *out, const std::string &path, std::string *error)
{
    out->path = path;
    out->target = OutputTarget(path);
    out->temporary.clear();
    out->failed = false;
    struct stat st;
    bool exists = stat(out->target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        *error = "cannot write " + path + ": it is a folder";
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // The temporary name stays empty here, which tells FinishOutput that there is nothing to
        // rename.
        out->file = fopen(out->target.c_str(), "wb");
    } else {
        // Beside the target, not beside a link to it, so the rename stays within one folder.
        out->temporary = out->target + ".partial";
        // A leftover of an earlier run is ours to replace; the new one is made afresh, so a
        // link planted under its name is not followed.
        unlink(out->temporary.c_str());
        // Entered before the file is created, so that a signal between the two steps cannot leave
        // a file nobody removes.
        AddPartialOutput(out->temporary, false);
        int fd = open(out->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC
#ifdef O_BINARY
                                                     | O_BINARY
#endif
                      , exists ? (st.st_mode & 07777) : 0666);
        out->file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        if (fd >= 0 && !out->file)
            close(fd);
    }
    if (!out->file) {
        *error = "cannot write " + path + ": " + strerror(errno);
        // Comes after the message is built, because the clean-up's own calls may change errno.
        AbandonOutput(out);
        return false;
    }
    return true;
}

bool WriteOutput(OutputFile *out, const void *data, size_t size)
{
    if (size && fwrite(data, 1, size, out->file) != size)
        out->failed = true;
    // The failure sticks: once a write has failed every later call returns false, so a caller may
    // leave the check to FinishOutput.
    return !out->failed;
}

bool FinishOutput(OutputFile *out, std::string *error)
{
    errno = 0;
    bool ok = !out->failed && !ferror(out->file) && fflush(out->file) == 0;
    int saved = errno;
    // fclose stands first so that the stream is closed even when ok is already false. Its errno is
    // used only if the flush left none.
    ok = fclose(out->file) == 0 && ok;
    out->file = nullptr;
    if (!saved)
        saved = errno;
    if (ok && !out->temporary.empty()) {
        std::error_code failed;  // replaces an existing file on Windows too
        std::filesystem::rename(out->temporary, out->target, failed);
        ok = !failed;
        saved = failed.default_error_condition().value();
    }
    if (ok) {
        // Dropped only after the rename; a clean-up running in between finds no file under the
        // temporary name.
        DropPartialOutput(out->temporary);
        out->temporary.clear();
        return true;
    }
    *error = "cannot write " + out->path + ": " + strerror(saved ? saved : EIO);
    AbandonOutput(out);
    return false;
}

void AbandonOutput(OutputFile *out)
{
    if (out->file)
        fclose(out->file);
    out->file = nullptr;
    if (!out->temporary.empty()) {
        unlink(out->temporary.c_str());
        DropPartialOutput(out->temporary);
        out->temporary.clear();
    }
}

bool WriteWholeOutput(const std::string &path, const void *data, size_t size, std::string *error)
{
    OutputFile out;
    if (!OpenOutput(&out, path, error))
        return false;
    WriteOutput(&out, data, size);
    return FinishOutput(&out, error);
}

// ---------------------------------------------------------------------------- unfinished outputs

// Fixed slots, so that a signal handler can walk them: a slot's name is complete before it is
// marked in use.
enum { MaxPartials = 16 };
static char PartialName[MaxPartials][PATH_MAX];
static volatile sig_atomic_t PartialUse[MaxPartials];  // 0 free, 1 file, 2 folder
LEAVE_STATE(PartialName, "the program's unfinished outputs");
LEAVE_STATE(PartialUse, "the program's unfinished outputs");

void AddPartialOutput(const std::string &path, bool folder)
{
    // A name that does not fit with its terminator, or finds no free slot, is silently not
    // tracked; the output itself is still written.
    if (path.size() >= PATH_MAX)
        return;
    for (int i = 0; i < MaxPartials; i++)
        if (!PartialUse[i]) {
            memcpy(PartialName[i], path.c_str(), path.size() + 1);
            PartialUse[i] = folder ? 2 : 1;
            return;
        }
}

void DropPartialOutput(const std::string &path)
{
    for (int i = 0; i < MaxPartials; i++)
        if (PartialUse[i] && path == PartialName[i])
            PartialUse[i] = 0;
}

void RemovePartialOutputs()
{
    // rmdir takes only empty folders, hence the order.
    for (int pass = 1; pass <= 2; pass++)  // the files, then the folders they were in
        for (int i = 0; i < MaxPartials; i++)
            if (PartialUse[i] == pass) {
                if (pass == 1)
                    unlink(PartialName[i]);
                else
                    rmdir(PartialName[i]);
                PartialUse[i] = 0;
            }
}
