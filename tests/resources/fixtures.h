// Small fixtures for the resource tests: a scratch working directory, byte builders for
// archives and pictures, and giflib-written GIFs.
#pragma once
#include "tests/support/child_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The build directory as an absolute path, fixed before any test changes directory (the tests
// start in the build directory).
inline const std::string &BuildPath()
{
    static const std::string path = [] {
        char resolved[4096];
        return std::string(realpath(BuildDirectory().c_str(), resolved) ? resolved : ".");
    }();
    return path;
}

// Each test runs in a fresh directory of its own, so loose files never leak between tests.
class ScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildPath();
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        previous = here;
        dir = MakeTempDirectory();
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        if (chdir(previous.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << previous;
        if (!HasFailure())
            RunCommand("rm -rf '" + dir + "'");
    }
    std::string dir, previous;
};

inline void PutLE16(Bytes &b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
inline void PutLE32(Bytes &b, uint32_t v)
{
    PutLE16(b, v & 0xFFFF);
    PutLE16(b, v >> 16);
}
inline void PutBE32(Bytes &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back((uint8_t)(v >> s));
}
inline void Append(Bytes &b, const Bytes &more) { b.insert(b.end(), more.begin(), more.end()); }
inline void Append(Bytes &b, const std::string &text) { b.insert(b.end(), text.begin(), text.end()); }

// An IFF chunk: its id, the big-endian size, the data and a pad byte after odd data.
inline Bytes Chunk(const char *id, const Bytes &data)
{
    Bytes b;
    Append(b, std::string(id, 4));
    PutBE32(b, (uint32_t)data.size());
    Append(b, data);
    if (data.size() & 1)
        b.push_back(0);
    return b;
}

// An IFF FORM of the four-letter type around the chunks.
inline Bytes Form(const char *type, const Bytes &chunks)
{
    Bytes b;
    Append(b, std::string("FORM"));
    PutBE32(b, (uint32_t)(4 + chunks.size()));
    Append(b, std::string(type, 4));
    Append(b, chunks);
    return b;
}

struct Member {
    std::string name;
    Bytes data;
};

// An archive laid out as datpack lays it out: data, directory, trailer.
inline Bytes MakeArchive(const std::vector<Member> &members)
{
    Bytes out;
    std::vector<uint32_t> starts;
    for (const Member &m : members) {
        starts.push_back((uint32_t)out.size());
        Append(out, m.data);
    }
    uint32_t directoryStart = (uint32_t)out.size();
    for (size_t i = 0; i < members.size(); i++) {
        Bytes name(24, 0);
        std::copy(members[i].name.begin(), members[i].name.end(), name.begin());
        Append(out, name);
        PutLE32(out, directoryStart - starts[i]);
        PutLE32(out, (uint32_t)members[i].data.size());
    }
    PutLE32(out, 0xDF73B489u);
    PutLE32(out, (uint32_t)members.size());
    PutLE32(out, 0);
    PutLE32(out, (uint32_t)members.size() * 32 + 16);
    return out;
}

inline Bytes operator+(Bytes a, const Bytes &b)
{
    Append(a, b);
    return a;
}

// WriteBytes for a file that may be empty (an empty vector has no data pointer to hand on).
inline bool WriteFile(const std::string &path, const Bytes &bytes)
{
    if (!bytes.empty())
        return WriteBytes(path, bytes);
    if (!WriteBytes(path, Bytes(1)))  // makes the parent folders
        return false;
    FILE *f = fopen(path.c_str(), "wb");
    return f && fclose(f) == 0;
}

inline std::string Quote(const std::string &s) { return "'" + s + "'"; }
