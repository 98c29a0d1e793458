// The whole data set: every member of VANTREL.DAT under its archive path.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Member {
    std::string name;  // backslash-separated archive path, e.g. "GFX\GREET\gre.gif"
    std::vector<uint8_t> bytes;
};

// Builds every member in archive order; false (with a message on stderr) if any fails.
bool BuildDataSet(std::vector<Member> &members);
// Writes the members as loose files under `directory`, '\' turned into '/'.
bool WriteMembers(const std::vector<Member> &members, const std::string &directory);
