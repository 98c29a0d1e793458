// Frames pinned by the CRC-32 of the 640x480 output frame, as `demo_render --hash` prints it
// ("TICK ORDER ROW CRC32" per presented frame): reading those lines, and checking frames
// against pins inside a run of the engine's own.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct HashLine {
    uint32_t tick;
    int order, row;
    uint32_t crc;
};

// The lines of `demo_render --hash` output, in order; other lines are passed over.
std::vector<HashLine> ParseHashLines(const std::string &text);

// The CRC-32 demo_render prints for a 640x480 output frame.
uint32_t OutputFrameCrc(const uint32_t *pixels);

struct FramePin {
    uint32_t tick, crc;
};

// The tally of a run that checks its frames in the engine's frame sink; failures go to the
// report stream, the first 20 in words.
struct PinnedRun {
    FILE *report = nullptr;
    int failures = 0;
    size_t pinsSeen = 0;
};

void FailRun(PinnedRun *run, uint32_t tick, const char *what);

// Compares a frame presented at tick with every pin of that tick, counting the pins seen.
void CheckPins(PinnedRun *run, const FramePin *pins, size_t count, const uint32_t *pixels,
               uint32_t tick);
