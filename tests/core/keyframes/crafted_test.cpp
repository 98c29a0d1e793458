// A keyframe is input: a store's hash is no secret, so one can be crafted that passes every
// check of its format. A value the engine would index memory or count a loop with, out of what
// the engine ever sets, gets the snapshot refused whole, the engine as it was; a store holding
// one is passed over in one line and the frames stay the straight run's.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/demo.h"
#include "core/keyframes.h"
#include "core/state.h"
#include "platform/offline/offline.h"
#include "scenes/raytrace.h"
#include "scenes/sq.h"
#include "script/script.h"
#include "tests/support/child_run.h"

namespace {

// Where the kept item of this qualified name ("screen.cpp:ScreenWidth") lies in a snapshot:
// this process's, or (engineOnly) that of a program of this build, without the tests' items.
size_t ItemAt(const char *qualified, bool engineOnly = false)
{
    size_t at = 16;
    for (const StateItem *it : StateItems()) {
        if (engineOnly && strstr(it->file, "tests/"))
            continue;
        char name[160];
        StateItemName(it, name, sizeof name);
        if (strcmp(name, qualified) == 0)
            return at;
        at += it->kind == StatePlain     ? it->size
              : it->kind == StatePointer ? it->size * 8
              : it->kind == StateCallback ? 4
                                          : 0;
    }
    ADD_FAILURE() << qualified << " is not kept";
    return 0;
}

uint32_t FunctionNumber(EventFunction f)
{
    const std::vector<const StateItem *> &functions = StateFunctions();
    for (size_t i = 0; i < functions.size(); i++)
        if (functions[i]->address == (void *)f)
            return (uint32_t)i;
    ADD_FAILURE() << "not a kept function";
    return 0;
}

bool NoFrame(const uint32_t *, uint32_t, int32_t, int32_t, void *) { return true; }

struct Crafted {
    const char *item;
    uint32_t offset;  // within the item: 4 bytes of a pointer's are its offset
    int64_t value;
    int width;  // bytes
    bool refused;
};

// The values found to fault the engine, and beside them values it does set, which must pass.
const Crafted Cases[] = {
    {"screen.cpp:ScreenWidth", 0, 321, 4, true},             // Compose reads past the work screen
    {"screen.cpp:ScreenWidth", 0, 0, 4, true},
    {"screen.cpp:ScreenSize", 0, 640 * 480, 4, true},        // bigger than the work screen
    {"demo.cpp:ScriptIndex", 0, -1, 4, true},                // before the script
    {"demo.cpp:ScriptIndex", 0, TimelineScriptRows + 1, 4, true},
    {"raytrace.cpp:TraceObjectCount", 0, 9, 4, true},        // past the objects and the spans
    {"raytrace.cpp:TraceLightCount", 0, 3, 4, true},
    {"raytrace.cpp:TraceWidth", 0, 321, 4, true},            // past the ray tables
    {"fader.cpp:FadeActive", 0, 2, 1, true},                 // a bool neither false nor true
    {"screen.cpp:TrueColourActive", 0, 2, 1, true},
    {"fader.cpp:FadeSpeed", 0, 1 << 30, 4, true},            // a loop of a billion steps a tick
    {"fader.cpp:FadeClock", 0, 0, 4, true},                  // the fader's catch-up from tick 0
    {"weave.cpp:WeaveLevel", 0, 32, 4, true},                // past the wave table
    {"beams.cpp:BeamSpinStep", 0, 0x7FFFFFFF, 4, true},      // overflows the spin
    {"screen.cpp:WorkScreen", 4, 63000, 4, true},            // 1000 bytes before the page's end
    {"fader.cpp:FadeSpeed", 0, 4, 4, false},
    {"raytrace.cpp:TraceObjectCount", 0, 8, 4, false},
    {"weave.cpp:WeaveLevel", 0, 31, 4, false},
};

// The checks refuse nothing the engine makes: every keyframe of the build's store is given back
// (a refused one would be dropped, and the seek land on the one before).
TEST(CraftedKeyframes, EveryKeyframeOfTheBuildsStorePassesTheChecks)
{
    OfflineRun run;
    run.frame = NoFrame;
    SetOfflineRun(run);
    StartDemo(TimelineScript, TimelineScriptRows, PrepareTimelineScript);
    std::vector<uint32_t> ticks;
    uint32_t k;
    for (uint32_t t = UINT32_MAX; FindKeyframe(t, &k) && k > 0; t = k - 1)
        ticks.push_back(k);
    ASSERT_GT(ticks.size(), 100u) << "the store is taken";
    for (uint32_t tick : ticks) {
        SeekDemo(tick);
        ASSERT_TRUE(FindKeyframe(tick, &k));
        EXPECT_EQ(k, tick) << "refused";
    }
}

TEST(CraftedKeyframes, AValueOutOfWhatTheEngineSetsIsRefusedAndNothingChanges)
{
    OfflineRun run;
    run.frame = NoFrame;
    SetOfflineRun(run);
    StartDemo(TimelineScript, TimelineScriptRows, PrepareTimelineScript);
    while (RunDemoPass() && Tick < 6000) {  // into the demo, past its first scenes
    }
    std::vector<uint8_t> snapshot, after;
    ASSERT_TRUE(CaptureState(&snapshot));
    for (const Crafted &c : Cases) {
        SCOPED_TRACE(std::string(c.item) + " = " + std::to_string(c.value));
        std::vector<uint8_t> crafted = snapshot;
        size_t at = ItemAt(c.item) + c.offset;
        for (int i = 0; i < c.width; i++)
            crafted[at + i] = (uint8_t)((uint64_t)c.value >> (8 * i));
        EXPECT_EQ(RestoreState(crafted.data(), crafted.size()), !c.refused);
        ASSERT_TRUE(CaptureState(&after));
        if (c.refused) {
            EXPECT_TRUE(after == snapshot) << "the engine changed";
        }
        ASSERT_TRUE(RestoreState(snapshot.data(), snapshot.size()));
    }

    // A frame function whose buffers are not there: a scene's that is not running.
    std::vector<uint8_t> crafted = snapshot;
    uint32_t f = FunctionNumber(FrameCallback != RaytraceFrame ? RaytraceFrame : SqFrame);
    memcpy(&crafted[ItemAt("timeline.cpp:FrameCallback")], &f, 4);
    EXPECT_FALSE(RestoreState(crafted.data(), crafted.size()));
}

// ------------------------------------------------------------------- crafted stores

uint32_t Get32(const std::vector<uint8_t> &b, size_t at)
{
    uint32_t v;
    memcpy(&v, &b[at], 4);
    return v;
}

void Put32(std::vector<uint8_t> *b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b->push_back((uint8_t)(v >> (8 * i)));
}

// The store with `width` bytes at `offset` of every keyframe's snapshot set to value, packed
// and hashed again as the build packs its own: a store that passes every check of its format.
std::vector<uint8_t> Craft(const std::vector<uint8_t> &store, size_t offset, int64_t value, int width)
{
    const size_t rows = Get32(store, 40);
    const size_t lengths = 40 + 4 + rows * 4 + 4;
    const uint32_t indexBytes = Get32(store, lengths), indexPacked = Get32(store, lengths + 4);
    const size_t pagesAt = lengths + 8 + indexPacked;
    std::vector<uint8_t> index(indexBytes);
    libdeflate_decompressor *unpacker = libdeflate_alloc_decompressor();
    libdeflate_compressor *packer = libdeflate_alloc_compressor(6);
    size_t got = 0;
    EXPECT_EQ(libdeflate_deflate_decompress(unpacker, &store[lengths + 8], indexPacked, index.data(),
                                            index.size(), &got),
              LIBDEFLATE_SUCCESS);
    // The pages' places in the store, then each keyframe's pages.
    uint32_t pageCount = Get32(index, 0);
    std::vector<size_t> pageAt(pageCount + 1, pagesAt);
    for (uint32_t p = 0; p < pageCount; p++)
        pageAt[p + 1] = pageAt[p] + Get32(index, 4 + p * 4);
    std::vector<uint8_t> newPages;
    std::map<uint32_t, uint32_t> changed;  // a page and its crafted copy
    size_t at = 4 + pageCount * 4;
    const uint32_t keyframes = Get32(index, at);
    at += 4;
    std::vector<uint8_t> keyIndex;
    std::vector<uint32_t> newSizes;
    for (uint32_t k = 0; k < keyframes; k++, at += 20) {
        const uint32_t pages = Get32(index, at + 16);
        keyIndex.insert(keyIndex.end(), &index[at], &index[at + 20]);
        for (uint32_t j = 0; j < pages; j++) {
            uint32_t page = Get32(index, at + 20 + j * 4);
            const size_t first = offset / 4096, last = (offset + width - 1) / 4096;
            if (j >= first && j <= last) {
                auto found = changed.find(page * 16 + j - first);
                if (found == changed.end()) {
                    uint8_t bytes[4096];
                    libdeflate_deflate_decompress(unpacker, &store[pageAt[page]],
                                                  pageAt[page + 1] - pageAt[page], bytes, 4096, nullptr);
                    for (int i = 0; i < width; i++)
                        if ((offset + i) / 4096 == j)
                            bytes[(offset + i) % 4096] = (uint8_t)((uint64_t)value >> (8 * i));
                    std::vector<uint8_t> packed(libdeflate_deflate_compress_bound(packer, 4096));
                    packed.resize(libdeflate_deflate_compress(packer, bytes, 4096, packed.data(), packed.size()));
                    newPages.insert(newPages.end(), packed.begin(), packed.end());
                    newSizes.push_back((uint32_t)packed.size());
                    found = changed.emplace(page * 16 + j - first, pageCount + (uint32_t)newSizes.size() - 1).first;
                }
                page = found->second;
            }
            Put32(&keyIndex, page);
        }
        at += pages * 4;
    }
    std::vector<uint8_t> newIndex;
    Put32(&newIndex, pageCount + (uint32_t)newSizes.size());
    newIndex.insert(newIndex.end(), &index[4], &index[4 + pageCount * 4]);
    for (uint32_t s : newSizes)
        Put32(&newIndex, s);
    Put32(&newIndex, keyframes);
    newIndex.insert(newIndex.end(), keyIndex.begin(), keyIndex.end());
    std::vector<uint8_t> packedIndex(libdeflate_deflate_compress_bound(packer, newIndex.size()));
    packedIndex.resize(libdeflate_deflate_compress(packer, newIndex.data(), newIndex.size(),
                                                   packedIndex.data(), packedIndex.size()));
    libdeflate_free_compressor(packer);
    libdeflate_free_decompressor(unpacker);

    std::vector<uint8_t> out(store.begin(), store.begin() + (long)lengths);
    Put32(&out, (uint32_t)newIndex.size());
    Put32(&out, (uint32_t)packedIndex.size());
    out.insert(out.end(), packedIndex.begin(), packedIndex.end());
    out.insert(out.end(), store.begin() + (long)pagesAt, store.end() - 8);
    out.insert(out.end(), newPages.begin(), newPages.end());
    out.resize(out.size() + 8);
    uint64_t h = KeyframeStoreHash(out.data(), out.size() - 8);
    memcpy(out.data() + out.size() - 8, &h, 8);
    return out;
}

std::string Render(const std::string &folder, std::string *errors, int *status)
{
    std::string out = RunCommand("cd '" + folder + "' && '" + BuildDirectory() +
                                     "/demo_render' --from 8:1 --to 8:3 --hash 2>stderr.txt",
                                 status);
    *errors = ReadText(folder + "/stderr.txt");
    return out;
}

TEST(CraftedKeyframes, AStoreWithAValueOutOfRangeIsPassedOverInOneLine)
{
    const std::vector<uint8_t> good = ReadFileBytes(BuildDirectory() + "/VANTREL.KEY");
    const std::vector<uint8_t> data = ReadFileBytes(DataSetPath());
    ASSERT_GT(good.size(), 1000u);
    std::string folder = MakeTempDirectory();
    ASSERT_TRUE(WriteBytes(folder + "/VANTREL.DAT", data));
    ASSERT_TRUE(WriteBytes(folder + "/VANTREL.KEY", good));
    std::string errors;
    int status;
    const std::string expected = Render(folder, &errors, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(errors, "");

    const Crafted cases[] = {
        {"screen.cpp:ScreenWidth", 0, 321, 4, true},
        {"fader.cpp:FadeActive", 0, 2, 1, true},
        {"fader.cpp:FadeSpeed", 0, 1 << 30, 4, true},
    };
    for (const Crafted &c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_TRUE(WriteBytes(folder + "/VANTREL.KEY", Craft(good, ItemAt(c.item, true), c.value, c.width)));
        std::string out = Render(folder, &errors, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, expected) << "the frames are the straight run's";
        EXPECT_TRUE(std::regex_match(errors, std::regex("demo_render: keyframes VANTREL.KEY damaged at "
                                                        "tick [0-9]+; making them as the demo plays\n")))
            << errors;
    }
    RunCommand("rm -rf '" + folder + "'");
}

}  // namespace
