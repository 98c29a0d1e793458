// Small fixtures for the end sequence's tests: fonts and archives written byte by byte, and
// reading back what was drawn on the 320x200 true-colour screen.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/screen.h"

inline void PutLittle32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int k = 0; k < 4; k++)
        out.push_back((uint8_t)(v >> (8 * k)));
}

inline std::vector<uint8_t> FontFile(uint16_t flags, uint8_t height, uint8_t fixedWidth,
                                     const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> out = {(uint8_t)flags, (uint8_t)(flags >> 8), height, fixedWidth};
    PutLittle32(out, (uint32_t)data.size());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// An archive whose members lie back to back in the given order, then the directory and
// the trailer.
inline std::vector<uint8_t> ArchiveFile(const std::vector<std::pair<std::string, std::string>> &members)
{
    std::vector<uint8_t> out;
    std::vector<uint32_t> starts;
    for (const auto &[name, bytes] : members) {
        starts.push_back((uint32_t)out.size());
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    const uint32_t directory = (uint32_t)out.size();
    for (size_t i = 0; i < members.size(); i++) {
        char name[24] = {};
        strncpy(name, members[i].first.c_str(), sizeof name - 1);
        out.insert(out.end(), name, name + sizeof name);
        PutLittle32(out, directory - starts[i]);
        PutLittle32(out, (uint32_t)members[i].second.size());
    }
    PutLittle32(out, 0xDF73B489);
    PutLittle32(out, (uint32_t)members.size());
    PutLittle32(out, 0);
    PutLittle32(out, (uint32_t)(members.size() * 32 + 16));
    return out;
}

// Tests that draw on a 320x200 true-colour screen (opened by their own set-up).
class TrueColourDrawing : public ::testing::Test {
protected:
    uint32_t Pixel(int x, int y) const { return TrueColourScreen[y * 320 + x]; }
    int Lit() const
    {
        int n = 0;
        for (int k = 0; k < 320 * 200; k++)
            n += TrueColourScreen[k] != 0;
        return n;
    }
};
