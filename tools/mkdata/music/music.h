// The demo's music: "MUSIC\VANTREL.S3M", arranged to the demo's script.
#pragma once
#include <cstdint>
#include <vector>

// Number of orders in the module; the demo ends on the last one.
constexpr int MUSIC_ORDERS = 49;

// Synthesises the instruments, arranges the song and writes the S3M file into `out`.
// Same bytes on every run. Returns false only if the writer refuses the song.
bool BuildMusicModule(std::vector<uint8_t> &out);
