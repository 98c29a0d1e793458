#include "core/keyframes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <libdeflate.h>

#include "core/bytes.h"
#include "core/exit.h"
#include "core/output_file.h"
#include "core/program.h"
#include "core/state.h"
#include "core/timeline.h"
#include "engine_id.h"
#include "resources/archive.h"

// ---------------------------------------------------------------------------- page packing

// Pages are deflated one by one: a keyframe packs only the pages no other keyframe holds, and a
// restore inflates each alone. The build's store takes libdeflate's strongest level; keyframes
// made while the demo plays a quicker one, so that making one costs a player no frame.
enum { PageSize = 4096, StoreLevel = 12, PlayingLevel = 3 };

static bool Remake;  // the store is passed over and made anew
static libdeflate_compressor *Packer;
static libdeflate_decompressor *Unpacker;
LEAVE_STATE(Packer, "the keyframes' own");
LEAVE_STATE(Unpacker, "the keyframes' own");

static void PackPage(const uint8_t *in, std::vector<uint8_t> *out)
{
    if (!Packer && !(Packer = libdeflate_alloc_compressor(Remake ? StoreLevel : PlayingLevel)))
        FatalError("Out of memory for the keyframes' packer.\n");
    out->resize(libdeflate_deflate_compress_bound(Packer, PageSize));
    size_t n = libdeflate_deflate_compress(Packer, in, PageSize, out->data(), out->size());
    out->resize(n);
}

// False unless the packed bytes inflate to exactly a page.
static bool UnpackPage(const uint8_t *in, size_t packed, uint8_t *out)
{
    if (!Unpacker && !(Unpacker = libdeflate_alloc_decompressor()))
        return false;
    size_t got = 0;
    return libdeflate_deflate_decompress(Unpacker, in, packed, out, PageSize, &got) ==
               LIBDEFLATE_SUCCESS && got == PageSize;
}

// ---------------------------------------------------------------------------- the keyframes

struct Page {
    uint32_t offset, packed;  // in PageBytes
};

struct Keyframe {
    uint32_t tick;
    int32_t order, row;   // the music's position at the start of the tick's pass
    uint32_t length;      // bytes of the snapshot
    uint32_t firstPage;   // its pages in KeyPages, length / PageSize rounded up of them
};

static bool Used = true;
static bool Making;  // keyframes are made as the demo plays
static const char *StoreName;  // the store beside the data set, for the programs that use one
static bool StoreComesLater;   // the page's: fetched after the first picture, so not missing yet
static std::vector<uint8_t> PageBytes;  // the packed pages (or the whole store they came in)
static std::vector<Page> Pages;
static std::unordered_map<uint64_t, uint32_t> PageByHash;
static std::vector<uint32_t> KeyPages;
static std::vector<Keyframe> Keyframes;  // by tick
static std::vector<uint32_t> RowTicks;
static uint32_t EndTick;
static std::vector<uint8_t> Snapshot;  // scratch for capture and restore
// The keyframe made last, as its snapshot and pages.
static struct {
    uint32_t tick;
    std::vector<uint8_t> snapshot;
    std::vector<uint32_t> pages;
} LastMade;

LEAVE_STATE(Used, "the keyframes' own");
LEAVE_STATE(Making, "the keyframes' own");
LEAVE_STATE(Remake, "the keyframes' own");
LEAVE_STATE(StoreName, "the keyframes' own");
LEAVE_STATE(StoreComesLater, "the keyframes' own");
LEAVE_STATE(PageBytes, "the keyframes' own");
LEAVE_STATE(Pages, "the keyframes' own");
LEAVE_STATE(PageByHash, "the keyframes' own");
LEAVE_STATE(KeyPages, "the keyframes' own");
LEAVE_STATE(Keyframes, "the keyframes' own");
LEAVE_STATE(RowTicks, "the keyframes' own");
LEAVE_STATE(EndTick, "the keyframes' own");
LEAVE_STATE(Snapshot, "the keyframes' own");
LEAVE_STATE(LastMade, "the keyframes' own");

// The page's index, kept once whatever the number of keyframes that hold it.
static uint32_t KeepPage(const uint8_t *data)
{
    uint64_t h = HashBytes(data, PageSize);
    auto found = PageByHash.find(h);
    if (found != PageByHash.end()) {
        const Page &p = Pages[found->second];
        uint8_t check[PageSize];
        if (UnpackPage(PageBytes.data() + p.offset, p.packed, check) &&
            memcmp(check, data, PageSize) == 0)
            return found->second;
    }
    std::vector<uint8_t> packed;
    PackPage(data, &packed);
    Page p = {(uint32_t)PageBytes.size(), (uint32_t)packed.size()};
    PageBytes.insert(PageBytes.end(), packed.begin(), packed.end());
    Pages.push_back(p);
    PageByHash[h] = (uint32_t)Pages.size() - 1;
    return (uint32_t)Pages.size() - 1;
}

static Keyframe *KeyframeAt(uint32_t tick)
{
    auto at = std::lower_bound(Keyframes.begin(), Keyframes.end(), tick,
                               [](const Keyframe &k, uint32_t t) { return k.tick < t; });
    return at != Keyframes.end() && at->tick == tick ? &*at : nullptr;
}

// The ticks between keyframes while the frame function now set runs: its own where it gave one.
static EventFunction StepOf;  // the frame function the step below is for
static uint32_t Step = KeyframeInterval;
LEAVE_STATE(StepOf, "the keyframes' own");
LEAVE_STATE(Step, "the keyframes' own");

static uint32_t KeyframeStep()
{
    if (FrameCallback != StepOf) {
        StepOf = FrameCallback;
        Step = KeyframeInterval;
        for (const StateItem *i : StateItems())
            if (i->kind == StateFunction && i->address == (void *)FrameCallback && i->size)
                Step = i->size;
    }
    return Step;
}

void UseKeyframes(bool use) { Used = use; }

void NoteKeyframeTick(uint32_t tick, int32_t order, int32_t row)
{
    if (!Used || !Making || tick % KeyframeStep() != 0 || KeyframeAt(tick))
        return;
    if (!CaptureState(&Snapshot))
        return;  // a frame function the keyframes do not know: none here
    size_t length = Snapshot.size();
    Snapshot.resize((length + PageSize - 1) / PageSize * PageSize, 0);
    Keyframe k = {tick, order, row, (uint32_t)length, (uint32_t)KeyPages.size()};
    // Most pages are those of the keyframe made just before, in the same place: compared with
    // its snapshot directly, they need no hash and no unpacking.
    const bool follows = !LastMade.pages.empty() && LastMade.tick < tick &&
                         tick - LastMade.tick <= KeyframeInterval;
    std::vector<uint32_t> pages;
    for (size_t at = 0, i = 0; at < Snapshot.size(); at += PageSize, i++) {
        if (follows && i < LastMade.pages.size() && at + PageSize <= LastMade.snapshot.size() &&
            memcmp(LastMade.snapshot.data() + at, Snapshot.data() + at, PageSize) == 0)
            pages.push_back(LastMade.pages[i]);
        else
            pages.push_back(KeepPage(Snapshot.data() + at));
    }
    KeyPages.insert(KeyPages.end(), pages.begin(), pages.end());
    LastMade.tick = tick;
    LastMade.pages.swap(pages);
    LastMade.snapshot.swap(Snapshot);
    auto place = std::lower_bound(Keyframes.begin(), Keyframes.end(), tick,
                                  [](const Keyframe &a, uint32_t t) { return a.tick < t; });
    Keyframes.insert(place, k);
}

void NoteScriptRow(int row, uint32_t tick)
{
    if (row >= 0 && (size_t)row < RowTicks.size() && RowTicks[(size_t)row] == UINT32_MAX)
        RowTicks[(size_t)row] = tick;
}

void NoteScriptEnd(uint32_t tick)
{
    if (!EndTick)
        EndTick = tick;
}

uint32_t ScriptRowTick(int row)
{
    return row >= 0 && (size_t)row < RowTicks.size() ? RowTicks[(size_t)row] : UINT32_MAX;
}

uint32_t ScriptEndTick() { return EndTick; }

bool FindKeyframe(uint32_t tick, uint32_t *keyTick)
{
    if (!Used)
        return false;
    auto at = std::upper_bound(Keyframes.begin(), Keyframes.end(), tick,
                               [](uint32_t t, const Keyframe &k) { return t < k.tick; });
    if (at == Keyframes.begin())
        return false;
    *keyTick = (at - 1)->tick;
    return true;
}

bool FindKeyframeBeforePosition(int32_t order, int32_t row, uint32_t *keyTick)
{
    if (!Used)
        return false;
    bool found = false;
    for (const Keyframe &k : Keyframes) {
        if (PositionPassed(order, row, k.order, k.row))
            break;
        *keyTick = k.tick;
        found = true;
    }
    return found;
}

static std::string StorePath();

// The keyframe k given back; false, the engine unchanged and k dropped, when it does not fit.
static bool RestoreKeyframe(Keyframe *k)
{
    size_t pages = (k->length + PageSize - 1) / PageSize;
    Snapshot.resize(pages * PageSize);
    bool unpacked = true;
    for (size_t i = 0; i < pages && unpacked; i++) {
        const Page &p = Pages[KeyPages[k->firstPage + i]];
        unpacked = UnpackPage(PageBytes.data() + p.offset, p.packed, Snapshot.data() + i * PageSize);
    }
    if (unpacked && RestoreState(Snapshot.data(), k->length))
        return true;
    // Only a store can hold such a keyframe: one made to pass its own checks. The engine is as
    // it was; the keyframe goes, and from here on keyframes are made as the demo plays.
    if (!Making)
        fprintf(stderr, "%s: keyframes %s damaged at tick %u; making them as the demo plays\n",
                ProgramName, StorePath().c_str(), (unsigned)k->tick);
    Making = true;
    Keyframes.erase(Keyframes.begin() + (k - Keyframes.data()));
    return false;
}

bool RestoreKeyframeBefore(uint32_t tick, uint32_t lowest, uint32_t *keyTick)
{
    while (FindKeyframe(tick, keyTick) && *keyTick >= lowest)
        if (RestoreKeyframe(KeyframeAt(*keyTick)))
            return true;
    return false;
}

size_t KeyframeMemory()
{
    return PageBytes.capacity() + Pages.capacity() * sizeof(Page) +
           PageByHash.size() * (sizeof(uint64_t) + sizeof(uint32_t) + 2 * sizeof(void *)) +
           KeyPages.capacity() * 4 + Keyframes.capacity() * sizeof(Keyframe) + Snapshot.capacity() +
           LastMade.snapshot.capacity() + LastMade.pages.capacity() * 4;
}

int KeyframeCount() { return (int)Keyframes.size(); }

// ---------------------------------------------------------------------------- the store

// "VKEY", the format, then what it was made from: the engine's identity (its sources), the
// state's shape, the data set's hash and size; then the rows' ticks and the end, the pages, the
// keyframes, and last a hash of everything before it. Numbers are little-endian.
static const char StoreMagic[4] = {'V', 'K', 'E', 'Y'};
// A keyframe of more than MaxSnapshot bytes is not one of this engine's (its whole state is a
// few megabytes): refused before anything is allocated for it.
enum : uint32_t { StoreFormat = 2, MaxStoreIndex = 64u << 20, MaxSnapshot = 64u << 20 };

static bool ReadWholeFile(const char *path, std::vector<uint8_t> *out)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    out->clear();
    // Room for the whole file at once where its size is known.
    if (fseek(f, 0, SEEK_END) == 0) {
        long size = ftell(f);
        if (size > 0)
            out->reserve((size_t)size);
        rewind(f);
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        out->insert(out->end(), buffer, buffer + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// What a store must have been made from: this engine, this state's shape, this data set.
struct StoreOrigin {
    uint64_t engine, layout, dataSet, dataSetSize;
};

// The data set's hash and size, read once: the archive start-up opened stays what it is.
static std::string HashedDataSet;
static uint64_t DataSetHash, DataSetSize;
LEAVE_STATE(HashedDataSet, "the keyframes' own");
LEAVE_STATE(DataSetHash, "the keyframes' own");
LEAVE_STATE(DataSetSize, "the keyframes' own");

static bool CurrentOrigin(StoreOrigin *origin)
{
    const char *dataSet = StartupArchiveOpened();
    if (!dataSet)
        return false;
    if (HashedDataSet != dataSet) {
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(dataSet, &bytes))
            return false;
        HashedDataSet = dataSet;
        DataSetHash = HashBytes(bytes.data(), bytes.size());
        DataSetSize = bytes.size();
    }
    origin->engine = EngineIdentity;
    origin->layout = StateLayoutSignature();
    origin->dataSet = DataSetHash;
    origin->dataSetSize = DataSetSize;
    return true;
}

static std::string StorePath()
{
    std::string path = StartupArchiveOpened() ? StartupArchiveOpened() : "";
    size_t slash = path.find_last_of("/\\");
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return path + StoreName;
}

static void ForgetKeyframes(int scriptRows)
{
    PageBytes.clear();
    Pages.clear();
    PageByHash.clear();
    KeyPages.clear();
    Keyframes.clear();
    RowTicks.assign((size_t)(scriptRows > 0 ? scriptRows : 0), UINT32_MAX);
    EndTick = 0;
    LastMade.tick = 0;
    LastMade.pages.clear();
}

uint64_t KeyframeStoreHash(const uint8_t *data, size_t size)
{
    return HashBytes(data, size);
}

// Takes the store's contents; false (and nothing kept) when any part of it does not hold.
static bool ReadStore(std::vector<uint8_t> &file, const StoreOrigin &origin, int scriptRows,
                      const char **why)
{
    *why = "damaged";
    if (file.size() < 16 || memcmp(file.data(), StoreMagic, 4) != 0)
        return false;
    ByteReader closing = {file.data() + file.size() - 8, file.data() + file.size(), true};
    if (HashBytes(file.data(), file.size() - 8) != Take64(&closing))
        return false;
    ByteReader r = {file.data() + 4, file.data() + file.size() - 8, true};
    if (Take32(&r) != StoreFormat)
        return *why = "of another format", false;
    uint64_t engine = Take64(&r), layout = Take64(&r), dataSet = Take64(&r), dataSetSize = Take64(&r);
    if (!r.ok)
        return false;
    if (engine != origin.engine || layout != origin.layout)
        return *why = "made by another build of the demo", false;
    if (dataSet != origin.dataSet || dataSetSize != origin.dataSetSize)
        return *why = "made for another data set", false;
    uint32_t rows = Take32(&r);
    if (!r.ok || rows != (uint32_t)scriptRows)
        return *why = "made for another script", false;
    for (uint32_t i = 0; i < rows; i++)
        RowTicks[i] = Take32(&r);
    EndTick = Take32(&r);
    // The index, deflated: the pages' packed sizes and each keyframe's list of pages, which
    // repeat from one keyframe to the next.
    uint32_t indexBytes = Take32(&r), indexPacked = Take32(&r);
    const uint8_t *packedIndex = TakeBytes(&r, indexPacked);
    if (!packedIndex || indexBytes > MaxStoreIndex)
        return false;
    std::vector<uint8_t> index(indexBytes);
    size_t got = 0;
    if (!Unpacker && !(Unpacker = libdeflate_alloc_decompressor()))
        return false;
    if (libdeflate_deflate_decompress(Unpacker, packedIndex, indexPacked, index.data(), index.size(),
                                      &got) != LIBDEFLATE_SUCCESS || got != indexBytes)
        return false;
    const uint8_t *pageBytes = r.p;
    size_t pageByteCount = BytesLeft(&r);
    ByteReader x = {index.data(), index.data() + index.size(), true};
    uint32_t pageCount = Take32(&x);
    if (!x.ok || pageCount > BytesLeft(&x) / 4)
        return false;
    Pages.resize(pageCount);
    uint64_t total = 0, start = (uint64_t)(pageBytes - file.data());
    for (Page &p : Pages) {
        p.offset = (uint32_t)(start + total);
        p.packed = Take32(&x);
        total += p.packed;
    }
    if (!x.ok || total != pageByteCount)
        return false;
    uint32_t keyframes = Take32(&x);
    if (!x.ok || keyframes > BytesLeft(&x) / 20)
        return false;
    uint32_t lastTick = 0;
    for (uint32_t i = 0; i < keyframes; i++) {
        Keyframe k;
        k.tick = Take32(&x);
        k.order = (int32_t)Take32(&x);
        k.row = (int32_t)Take32(&x);
        k.length = Take32(&x);
        k.firstPage = (uint32_t)KeyPages.size();
        uint32_t pages = Take32(&x);
        if (!x.ok || (i > 0 && k.tick <= lastTick) || k.length > MaxSnapshot ||
            pages != (k.length + PageSize - 1) / PageSize ||
            pages > BytesLeft(&x) / 4)
            return false;
        lastTick = k.tick;
        for (uint32_t j = 0; j < pages; j++) {
            uint32_t page = Take32(&x);
            if (page >= pageCount)
                return false;
            KeyPages.push_back(page);
        }
        Keyframes.push_back(k);
    }
    if (!x.ok || BytesLeft(&x) != 0)
        return false;
    // The pages stay where they are in the store, unpacked when a keyframe is given back; the
    // hash at the end vouches for them.
    PageBytes.swap(file);
    return true;
}

void LoadKeyframes(int scriptRows)
{
    ForgetKeyframes(scriptRows);
    Making = true;
    if (!Used || Remake || !StoreName)
        return;
    StoreOrigin origin;
    if (!CurrentOrigin(&origin))
        return;  // loose files only: nothing to check a store against
    std::string path = StorePath();
    std::vector<uint8_t> file;
    const char *why = "missing";
    bool found = ReadWholeFile(path.c_str(), &file);
    if (found && ReadStore(file, origin, scriptRows, &why)) {
        Making = false;
        return;
    }
    ForgetKeyframes(scriptRows);
    if (!found && StoreComesLater)
        return;
    fprintf(stderr, "%s: keyframes %s %s; making them as the demo plays\n", ProgramName,
            path.c_str(), why);
}

void ExpectKeyframeStoreLater() { StoreComesLater = true; }

void ReportKeyframeStoreMissing()
{
    fprintf(stderr, "%s: keyframes %s missing; making them as the demo plays\n", ProgramName,
            StorePath().c_str());
}

void RemakeKeyframes() { Remake = true; }
void UseKeyframeStore(const char *name) { StoreName = name; }

bool SaveKeyframes(const char *path)
{
    StoreOrigin origin;
    if (!CurrentOrigin(&origin)) {
        fprintf(stderr, "%s: keyframes are made from the data set VANTREL.DAT, which was not found\n",
                ProgramName);
        return false;
    }
    std::vector<uint8_t> out(StoreMagic, StoreMagic + 4);
    Put32(&out, StoreFormat);
    Put64(&out, origin.engine);
    Put64(&out, origin.layout);
    Put64(&out, origin.dataSet);
    Put64(&out, origin.dataSetSize);
    Put32(&out, (uint32_t)RowTicks.size());
    for (uint32_t t : RowTicks)
        Put32(&out, t);
    Put32(&out, EndTick);
    std::vector<uint8_t> index;
    Put32(&index, (uint32_t)Pages.size());
    for (const Page &p : Pages)
        Put32(&index, p.packed);
    Put32(&index, (uint32_t)Keyframes.size());
    for (const Keyframe &k : Keyframes) {
        Put32(&index, k.tick);
        Put32(&index, (uint32_t)k.order);
        Put32(&index, (uint32_t)k.row);
        Put32(&index, k.length);
        uint32_t pages = (k.length + PageSize - 1) / PageSize;
        Put32(&index, pages);
        for (uint32_t j = 0; j < pages; j++)
            Put32(&index, KeyPages[k.firstPage + j]);
    }
    libdeflate_compressor *packer = libdeflate_alloc_compressor(StoreLevel);
    std::vector<uint8_t> packed(packer ? libdeflate_deflate_compress_bound(packer, index.size()) : 0);
    size_t n = packer ? libdeflate_deflate_compress(packer, index.data(), index.size(), packed.data(), packed.size()) : 0;
    libdeflate_free_compressor(packer);
    if (n == 0) {
        fprintf(stderr, "%s: out of memory for the keyframes' index\n", ProgramName);
        return false;
    }
    Put32(&out, (uint32_t)index.size());
    Put32(&out, (uint32_t)n);
    out.insert(out.end(), packed.begin(), packed.begin() + (long)n);
    for (const Page &p : Pages)
        out.insert(out.end(), PageBytes.begin() + p.offset, PageBytes.begin() + p.offset + p.packed);
    Put64(&out, HashBytes(out.data(), out.size()));
    std::string error;
    if (!WriteWholeOutput(path, out.data(), out.size(), &error)) {
        fprintf(stderr, "%s: %s\n", ProgramName, error.c_str());
        return false;
    }
    return true;
}
