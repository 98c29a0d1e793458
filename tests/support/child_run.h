// Runs engine code in a child process: the engine keeps its state in module variables and
// may end the process, so every whole run gets a fresh process of its own.
#pragma once
#include <string>
#include <vector>
#include <cstdint>
#include <sys/types.h>

struct ChildResult {
    int exitCode = -1;   // -1 when the child did not exit normally
    std::string output;  // what the child wrote to the report stream
};

// Forks; the child changes into directory (when not empty), runs body with a stream it
// may write its report to, and exits with the value body returns.
ChildResult RunInChild(const std::string &directory, int (*body)(FILE *report));
// RunInChild in a fresh temporary directory, removed once the child has ended.
ChildResult RunInTempDirectory(int (*body)(FILE *report));

// A fresh temporary directory, removed by the caller (or left for inspection).
std::string MakeTempDirectory();
bool WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes);
bool WriteText(const std::string &path, const std::string &text);
// The whole file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string &path);
// Runs a shell command and returns its standard output; exit status in *status.
std::string RunCommand(const std::string &command, int *status = nullptr);
// The build directory (programs, VANTREL.DAT) and the source directory.
std::string BuildDirectory();
std::string SourceDirectory();
// The data set (<build>/VANTREL.DAT) as an absolute path, for a child that works in a
// directory of its own; empty when there is none.
std::string DataSetPath();
// True in a tree built with sanitizers, where some tests are slower or prove more.
bool SanitizedBuild();

// Seconds on the monotonic clock.
double Now();
// The whole file as text; empty when it cannot be read.
std::string ReadText(const std::string &path);
// BuildDirectory() with links resolved, for a child that changes its working directory.
std::string AbsoluteBuildDirectory();
// A process's CPU time so far, in seconds, all its threads together.
double CpuSeconds(pid_t pid);
