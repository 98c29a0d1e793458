// The whole data set: every member of VANTREL.DAT under its archive path.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Member {
    std::string name;  // backslash-separated archive path, e.g. "GFX\GREET\gre.gif"
    std::vector<uint8_t> bytes;
};

struct PictureMember;
// Builds every member in archive order; false (with a message on stderr) if any fails.
// The pictures behind the GIF members are handed out too when `pictures` is given.
bool BuildDataSet(std::vector<Member> &members, std::vector<PictureMember> *pictures = nullptr);
// Writes the members as loose files under `directory`, '\' turned into '/'.
bool WriteMembers(const std::vector<Member> &members, const std::string &directory);
