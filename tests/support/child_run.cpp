/*
 * Runs test bodies in forked children and supplies the file, shell, path and clock helpers around
 * them. A child's report travels through a pipe into ChildResult while its exit status is
 * collected separately. The temporary-directory variant wraps the plain one, creating the
 * directory first and deleting it after the child has been reaped. Text reading and writing go
 * through the byte versions, so neither translates line endings.
 */
#include "tests/support/child_run.h"

#include <cstdio>
#include <ctime>
#include <sstream>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

ChildResult RunInChild(const std::string &directory, int (*body)(FILE *report))
{
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    // Flushed before the fork because the child inherits unwritten stdio buffers and would
    // otherwise print the same text again at its own flush.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        close(fds[0]);
        FILE *report = fdopen(fds[1], "w");
        if (!report || (!directory.empty() && chdir(directory.c_str()) != 0))
            _exit(99);
        int code = body(report);
        fclose(report);
        fflush(nullptr);
        // _exit skips the exit handlers and static destructors inherited from the test program,
        // which is why the streams are flushed by hand above.
        _exit(code);
    }
    // The parent's copy of the write end must go, or the read loop would never see end of file.
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    // Drained before waitpid: a child whose report overfills the pipe blocks until someone reads,
    // so waiting first could hang both.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

ChildResult RunInTempDirectory(int (*body)(FILE *report))
{
    std::string dir = MakeTempDirectory();
    ChildResult result = RunInChild(dir, body);
    RunCommand("rm -rf '" + dir + "'");
    return result;
}

std::string MakeTempDirectory()
{
    // mkdtemp fills in the X's in place, so this must be a writable array; the result is copied
    // into the string before the array goes out of scope.
    char pattern[] = "/tmp/vantrel-test-XXXXXX";
    const char *dir = mkdtemp(pattern);
    return dir ? dir : "";
}

bool WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    // Make the parent folders as a loose data file needs them.
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only at fclose, so its result counts too, and the file is
    // closed even after a short write.
    return fclose(f) == 0 && ok;
}

bool WriteText(const std::string &path, const std::string &text)
{
    return WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadFileBytes(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    int c;
    while ((c = getc(f)) != EOF)
        bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

std::string RunCommand(const std::string &command, int *status)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    int s = pclose(p);
    if (status)
        *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

std::string BuildDirectory()
{
    const char *dir = getenv("VANTREL_BUILD_DIR");
    return dir ? dir : ".";
}

std::string SourceDirectory()
{
    const char *dir = getenv("VANTREL_SOURCE_DIR");
    return dir ? dir : "..";
}

std::string DataSetPath()
{
    char *path = realpath((BuildDirectory() + "/VANTREL.DAT").c_str(), nullptr);
    if (!path)
        return "";
    std::string absolute = path;
    free(path);
    return absolute;
}

bool SanitizedBuild()
{
#ifdef VANTREL_SANITIZED
    return true;
#else
    return false;
#endif
}

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string ReadText(const std::string &path)
{
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string AbsoluteBuildDirectory()
{
    char resolved[4096];
    return realpath(BuildDirectory().c_str(), resolved) ? resolved : BuildDirectory();
}

double CpuSeconds(pid_t pid)
{
    // /proc/PID/stat: fields 14 and 15 are the user and system time in clock ticks.
    std::istringstream in(ReadText("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    unsigned long long ticks = 0;
    // The first 13 fields are read and dropped. With 100 ticks a second, 250 user and 50 system
    // ticks give 3.0 seconds; an unreadable file gives 0.
    for (int i = 1; i <= 15 && in >> field; i++)
        if (i >= 14)
            ticks += std::stoull(field);
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}
