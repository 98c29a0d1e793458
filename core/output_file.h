// Writing a program's outputs without losing anything it was not asked to replace.
//
// A regular file (or one that does not exist yet) is written beside its final place under the
// name "<file>.partial" and renamed over it only once every write has succeeded. A path that
// exists and is not a regular file (a device, a FIFO, /dev/stdout) is written directly: there is
// nothing to rename over it. A symbolic link is followed, so the file it points to is replaced
// and the link stays.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// Start-up of every program: descriptors 0, 1 and 2 opened on the null device when they are
// closed, so that no file the program opens later takes the place of its standard streams.
void KeepStandardStreams();

// The last flush of standard output, checked: false after one line on stderr
// ("<program>: cannot write to standard output: <reason>") when any write to it failed.
bool FinishStandardOutput(const char *program);

struct OutputFile {
    std::string path;       // as given
    std::string target;     // the file replaced: path with symbolic links followed
    std::string temporary;  // empty when written directly
    FILE *file = nullptr;
    bool failed = false;    // a write failed
};

// The file an output replaces: path with every symbolic link followed (also a link that points
// to a file not made yet).
std::string OutputTarget(const std::string &path);
// Whether an output written to path would replace (or write into) the existing file other, or
// two outputs would land on the same file.
bool SameFile(const std::string &path, const std::string &other);
// Whether path exists and is not a regular file or a link to one (a device, a FIFO).
bool WrittenDirectly(const std::string &path);

bool OpenOutput(OutputFile *out, const std::string &path, std::string *error);
bool WriteOutput(OutputFile *out, const void *data, size_t size);
// Flushes, closes and renames into place; false (with the reason) when any write failed, in
// which case nothing replaced the old file.
bool FinishOutput(OutputFile *out, std::string *error);
// Closes and removes the temporary file; harmless on an output never opened or finished.
void AbandonOutput(OutputFile *out);
// The whole file in one go.
bool WriteWholeOutput(const std::string &path, const void *data, size_t size, std::string *error);

// The unfinished files and folders of the run, removed by RemovePartialOutputs: a signal
// handler may call it (it only unlinks and removes folders). A folder is removed with the
// files directly inside it. Slots are reused when a name is dropped.
void AddPartialOutput(const std::string &path, bool folder);
void DropPartialOutput(const std::string &path);
void RemovePartialOutputs();
