// The keyframe store beside the data set is trusted only whole and only by the build and data
// set it was made for: a missing, cut, damaged or stale one is refused in one line, and the
// demo makes its keyframes as it plays, its frames unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "core/keyframes.h"
#include "tests/support/child_run.h"

namespace {

void Reseal(std::vector<uint8_t> *store)
{
    uint64_t h = KeyframeStoreHash(store->data(), store->size() - 8);
    memcpy(store->data() + store->size() - 8, &h, 8);
}

// Every page of the store made unreadable (a deflate block of the reserved type), resealed: a
// store that passes its own checks and whose keyframes do not unpack.
std::vector<uint8_t> PagesUnreadable(std::vector<uint8_t> store)
{
    auto get32 = [&store](size_t at) {
        uint32_t v;
        memcpy(&v, &store[at], 4);
        return v;
    };
    const size_t rows = get32(40), indexPacked = get32(40 + 4 + rows * 4 + 4 + 4);
    const size_t pages = 40 + 4 + rows * 4 + 4 + 8 + indexPacked;
    memset(store.data() + pages, 0xFF, store.size() - 8 - pages);
    Reseal(&store);
    return store;
}

// demo_render over a short stretch past the first keyframes, in a folder holding the data set and the
// given store (none when empty and absent).
std::string Render(const std::string &folder, std::string *errors, int *status)
{
    std::string command = "cd '" + folder + "' && '" + BuildDirectory() +
                          "/demo_render' --from 8:1 --to 8:3 --hash 2>stderr.txt";
    std::string out = RunCommand(command, status);
    *errors = ReadText(folder + "/stderr.txt");
    return out;
}

TEST(KeyframeStore, RefusedInOneLineWhenMissingCutDamagedOrStale)
{
    const std::vector<uint8_t> good = ReadFileBytes(BuildDirectory() + "/VANTREL.KEY");
    const std::vector<uint8_t> data = ReadFileBytes(DataSetPath());
    ASSERT_GT(good.size(), 1000u);
    ASSERT_FALSE(data.empty());

    std::string folder = MakeTempDirectory();
    ASSERT_TRUE(WriteBytes(folder + "/VANTREL.DAT", data));
    ASSERT_TRUE(WriteBytes(folder + "/VANTREL.KEY", good));
    std::string errors;
    int status;
    const std::string expected = Render(folder, &errors, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(errors, "") << "the good store is taken without a word";
    ASSERT_GT(expected.size(), 100u);

    std::vector<uint8_t> damaged = good, stale = good, otherFormat = good;
    damaged[good.size() / 2] ^= 0x40;
    stale[8] ^= 1;  // the engine's identity: another build made it
    Reseal(&stale);
    otherFormat[4] = 99;
    Reseal(&otherFormat);
    const struct {
        const char *name;
        std::vector<uint8_t> store;
        bool present;
        const char *why;
    } cases[] = {
        {"missing", {}, false, "missing"},
        {"empty", {}, true, "damaged"},
        {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), true, "damaged"},
        {"a byte changed", damaged, true, "damaged"},
        {"made by another build", stale, true, "made by another build of the demo"},
        {"of another format", otherFormat, true, "of another format"},
        // The seek goes back keyframe by keyframe to the start, which it needs none for.
        {"its pages unreadable", PagesUnreadable(good), true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string key = folder + "/VANTREL.KEY";
        remove(key.c_str());
        if (c.present) {
            ASSERT_TRUE(WriteBytes(key, c.store));
        }
        std::string out = Render(folder, &errors, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, expected) << "the frames do not depend on the store";
        if (c.why)
            EXPECT_EQ(errors, "demo_render: keyframes VANTREL.KEY " + std::string(c.why) +
                                  "; making them as the demo plays\n");
        else
            EXPECT_TRUE(std::regex_match(errors, std::regex("demo_render: keyframes VANTREL.KEY damaged at "
                                                            "tick [0-9]+; making them as the demo plays\n")))
                << errors;
    }
    RunCommand("rm -rf '" + folder + "'");
}

}  // namespace
