// Data archive and file access: every data file is read by name through here. A loose
// file of the same path comes first; then the archives, newest first, by base name.
#pragma once
#include <cstdint>
#include <cstdio>

bool OpenArchive(const char *path);
int32_t ResourceSize(const char *name);
int32_t ReadWholeResource(const char *name, void *destination, int32_t capacity);
FILE *OpenResource(const char *name);
FILE *OpenTextResource(const char *name);
void CloseResource(FILE *handle);

// Why the last OpenArchive refused a file it could open ("no archive trailer at its end", ...);
// empty when the file could not be opened.
const char *ArchiveDamage();
// For the archive opened n-th: why it is damaged when a member lies outside its data, else none.
const char *ArchiveMemberDamage(int archive);

// Start-up's archive: the name in the working directory, else beside the executable, else in
// the installed share folder relative to it. A file found on the way that is there but damaged
// (or unreadable) is not passed over: the result is false and StartupArchiveDamage says
// "<path>: damaged archive: <why>" (none when nothing was damaged).
bool OpenStartupArchive(const char *name);
const char *StartupArchiveDamage();
// The path of the archive start-up opened, or none.
const char *StartupArchiveOpened();
// The index-th place start-up tries (0 = the working directory), as a path; false past the last.
bool StartupArchivePath(int index, const char *name, char *path, size_t capacity);
// The folder of the running program, where the data set is looked for second.
const char *ExecutableDirectory();

// For tools: entry index of the archive opened n-th (0 = the first), with its name, absolute
// start and size. False when there is no such archive or entry.
bool ArchiveEntryAt(int archive, int32_t index, const char **name, int32_t *start, int32_t *size);

// Closes every archive and empties the table. The demo never does; tools and fuzzing do, to
// open archive after archive in one process.
void CloseArchives();
