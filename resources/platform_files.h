// What file access needs from the platform, one implementation per platform (posix/, windows/):
// the program's own folder (ExecutableDirectory, in archive.h) and text streams.
#pragma once
#include <cstdint>
#include <cstdio>

// A read-only stream over the file open on fd, from position to the file's end, that delivers CR LF
// as LF, as a text-mode stream would; ftell and fseek work on it, and a saved position seeks back
// to the same byte. Takes ownership of fd, which is closed with the stream (or at once on failure).
FILE *OpenTextFilter(int fd, int64_t position);
