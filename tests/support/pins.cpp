/*
 * Turns printed hash lines into records and checks presented frames against pinned CRCs.
 * Mismatches are tallied in the PinnedRun, so a run carries on past its first failure.
 */
#include "tests/support/pins.h"

#include <zlib.h>

std::vector<HashLine> ParseHashLines(const std::string &text)
{
    std::vector<HashLine> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        unsigned tick, crc;
        int order, row;
        // All four fields must convert: "120 3 16 ff" becomes tick 120, order 3, row 16, crc 255,
        // while a line of words is dropped.
        if (sscanf(line.c_str(), "%u %d %d %x", &tick, &order, &row, &crc) == 4)
            lines.push_back({tick, order, row, crc});
    }
    return lines;
}

uint32_t OutputFrameCrc(const uint32_t *pixels)
{
    return (uint32_t)crc32(0L, (const Bytef *)pixels, 640 * 480 * 4);
}

void FailRun(PinnedRun *run, uint32_t tick, const char *what)
{
    // The count goes on rising after the twentieth message, so it stays the true total.
    if (run->failures++ < 20)
        fprintf(run->report, "tick %u: %s\n", tick, what);
}

void CheckPins(PinnedRun *run, const FramePin *pins, size_t count, const uint32_t *pixels,
               uint32_t tick)
{
    for (size_t i = 0; i < count; i++) {
        if (pins[i].tick != tick)
            continue;
        run->pinsSeen++;
        uint32_t crc = OutputFrameCrc(pixels);
        if (crc != pins[i].crc) {
            char what[64];
            snprintf(what, sizeof what, "crc %08x, pinned %08x", crc, pins[i].crc);
            FailRun(run, tick, what);
        }
    }
}
