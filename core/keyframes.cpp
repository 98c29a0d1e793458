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

// How the program uses the keyframes.
static struct {
    bool on = true;
    bool making;            // keyframes are made as the demo plays
    bool remake;            // the store is passed over and made anew
    const char *storeName;  // the store beside the data set, for the programs that use one
    bool storeComesLater;   // the page's: fetched after the first picture, so not missing yet
} Use;
LEAVE_STATE(Use, "the keyframes' own");

static struct {
    libdeflate_compressor *packer;
    libdeflate_decompressor *unpacker;
} Deflate;
LEAVE_STATE(Deflate, "the keyframes' own");

static void PackPage(const uint8_t *in, std::vector<uint8_t> *out)
{
    if (!Deflate.packer &&
        !(Deflate.packer = libdeflate_alloc_compressor(Use.remake ? StoreLevel : PlayingLevel)))
        FatalError("Out of memory for the keyframes' packer.\n");
    out->resize(libdeflate_deflate_compress_bound(Deflate.packer, PageSize));
    size_t n = libdeflate_deflate_compress(Deflate.packer, in, PageSize, out->data(), out->size());
    out->resize(n);
}

// False unless the packed bytes inflate to exactly a page.
static bool UnpackPage(const uint8_t *in, size_t packed, uint8_t *out)
{
    if (!Deflate.unpacker && !(Deflate.unpacker = libdeflate_alloc_decompressor()))
        return false;
    size_t got = 0;
    return libdeflate_deflate_decompress(Deflate.unpacker, in, packed, out, PageSize, &got) ==
               LIBDEFLATE_SUCCESS && got == PageSize;
}

// ---------------------------------------------------------------------------- the keyframes

struct Page {
    uint32_t offset, packed;  // in Held.pageBytes
};

struct Keyframe {
    uint32_t tick;
    int32_t order, row;   // the music's position at the start of the tick's pass
    uint32_t length;      // bytes of the snapshot
    uint32_t firstPage;   // its pages in Held.keyPages, length / PageSize rounded up of them
};

// The keyframes held, made or read from a store, and the script's ticks they were made along.
static struct {
    std::vector<uint8_t> pageBytes;  // the packed pages (or the whole store they came in)
    std::vector<Page> pages;
    std::unordered_map<uint64_t, uint32_t> pageByHash;
    std::vector<uint32_t> keyPages;
    std::vector<Keyframe> keyframes;  // by tick
    std::vector<uint32_t> rowTicks;
    uint32_t endTick;
    std::vector<uint8_t> snapshot;  // scratch for capture and restore
    // The keyframe made last, as its snapshot and pages.
    struct {
        uint32_t tick;
        std::vector<uint8_t> snapshot;
        std::vector<uint32_t> pages;
    } lastMade;
} Held;
LEAVE_STATE(Held, "the keyframes' own");

// The page's index, kept once whatever the number of keyframes that hold it.
static uint32_t KeepPage(const uint8_t *data)
{
    uint64_t h = HashBytes(data, PageSize);
    auto found = Held.pageByHash.find(h);
    if (found != Held.pageByHash.end()) {
        const Page &p = Held.pages[found->second];
        uint8_t check[PageSize];
        if (UnpackPage(Held.pageBytes.data() + p.offset, p.packed, check) &&
            memcmp(check, data, PageSize) == 0)
            return found->second;
    }
    std::vector<uint8_t> packed;
    PackPage(data, &packed);
    Page p = {(uint32_t)Held.pageBytes.size(), (uint32_t)packed.size()};
    Held.pageBytes.insert(Held.pageBytes.end(), packed.begin(), packed.end());
    Held.pages.push_back(p);
    Held.pageByHash[h] = (uint32_t)Held.pages.size() - 1;
    return (uint32_t)Held.pages.size() - 1;
}

static Keyframe *KeyframeAt(uint32_t tick)
{
    auto at = std::lower_bound(Held.keyframes.begin(), Held.keyframes.end(), tick,
                               [](const Keyframe &k, uint32_t t) { return k.tick < t; });
    return at != Held.keyframes.end() && at->tick == tick ? &*at : nullptr;
}

// The ticks between keyframes while the frame function now set runs: its own where it gave one.
static struct {
    EventFunction of;  // the frame function the ticks are for
    uint32_t ticks = KeyframeInterval;
} Step;
LEAVE_STATE(Step, "the keyframes' own");

static uint32_t KeyframeStep()
{
    if (FrameCallback != Step.of) {
        Step.of = FrameCallback;
        Step.ticks = KeyframeInterval;
        for (const StateItem *i : StateItems())
            if (i->kind == StateFunction && i->address == (void *)FrameCallback && i->size)
                Step.ticks = i->size;
    }
    return Step.ticks;
}

void UseKeyframes(bool use) { Use.on = use; }

void NoteKeyframeTick(uint32_t tick, int32_t order, int32_t row)
{
    if (!Use.on || !Use.making || tick % KeyframeStep() != 0 || KeyframeAt(tick))
        return;
    if (!CaptureState(&Held.snapshot))
        return;  // a frame function the keyframes do not know: none here
    size_t length = Held.snapshot.size();
    Held.snapshot.resize((length + PageSize - 1) / PageSize * PageSize, 0);
    Keyframe k = {tick, order, row, (uint32_t)length, (uint32_t)Held.keyPages.size()};
    // Most pages are those of the keyframe made just before, in the same place: compared with
    // its snapshot directly, they need no hash and no unpacking.
    const bool follows = !Held.lastMade.pages.empty() && Held.lastMade.tick < tick &&
                         tick - Held.lastMade.tick <= KeyframeInterval;
    std::vector<uint32_t> pages;
    for (size_t at = 0, i = 0; at < Held.snapshot.size(); at += PageSize, i++) {
        if (follows && i < Held.lastMade.pages.size() &&
            at + PageSize <= Held.lastMade.snapshot.size() &&
            memcmp(Held.lastMade.snapshot.data() + at, Held.snapshot.data() + at, PageSize) == 0)
            pages.push_back(Held.lastMade.pages[i]);
        else
            pages.push_back(KeepPage(Held.snapshot.data() + at));
    }
    Held.keyPages.insert(Held.keyPages.end(), pages.begin(), pages.end());
    Held.lastMade.tick = tick;
    Held.lastMade.pages.swap(pages);
    Held.lastMade.snapshot.swap(Held.snapshot);
    auto place = std::lower_bound(Held.keyframes.begin(), Held.keyframes.end(), tick,
                                  [](const Keyframe &a, uint32_t t) { return a.tick < t; });
    Held.keyframes.insert(place, k);
}

void NoteScriptRow(int row, uint32_t tick)
{
    if (row >= 0 && (size_t)row < Held.rowTicks.size() && Held.rowTicks[(size_t)row] == UINT32_MAX)
        Held.rowTicks[(size_t)row] = tick;
}

void NoteScriptEnd(uint32_t tick)
{
    if (!Held.endTick)
        Held.endTick = tick;
}

uint32_t ScriptRowTick(int row)
{
    return row >= 0 && (size_t)row < Held.rowTicks.size() ? Held.rowTicks[(size_t)row] : UINT32_MAX;
}

uint32_t ScriptEndTick() { return Held.endTick; }

bool FindKeyframe(uint32_t tick, uint32_t *keyTick)
{
    if (!Use.on)
        return false;
    auto at = std::upper_bound(Held.keyframes.begin(), Held.keyframes.end(), tick,
                               [](uint32_t t, const Keyframe &k) { return t < k.tick; });
    if (at == Held.keyframes.begin())
        return false;
    *keyTick = (at - 1)->tick;
    return true;
}

bool FindKeyframeBeforePosition(int32_t order, int32_t row, uint32_t *keyTick)
{
    if (!Use.on)
        return false;
    bool found = false;
    for (const Keyframe &k : Held.keyframes) {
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
    Held.snapshot.resize(pages * PageSize);
    bool unpacked = true;
    for (size_t i = 0; i < pages && unpacked; i++) {
        const Page &p = Held.pages[Held.keyPages[k->firstPage + i]];
        unpacked = UnpackPage(Held.pageBytes.data() + p.offset, p.packed,
                              Held.snapshot.data() + i * PageSize);
    }
    if (unpacked && RestoreState(Held.snapshot.data(), k->length))
        return true;
    // Only a store can hold such a keyframe: one made to pass its own checks. The engine is as
    // it was; the keyframe goes, and from here on keyframes are made as the demo plays.
    if (!Use.making)
        fprintf(stderr, "%s: keyframes %s damaged at tick %u; making them as the demo plays\n",
                ProgramName, StorePath().c_str(), (unsigned)k->tick);
    Use.making = true;
    Held.keyframes.erase(Held.keyframes.begin() + (k - Held.keyframes.data()));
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
    return Held.pageBytes.capacity() + Held.pages.capacity() * sizeof(Page) +
           Held.pageByHash.size() * (sizeof(uint64_t) + sizeof(uint32_t) + 2 * sizeof(void *)) +
           Held.keyPages.capacity() * 4 + Held.keyframes.capacity() * sizeof(Keyframe) +
           Held.snapshot.capacity() + Held.lastMade.snapshot.capacity() +
           Held.lastMade.pages.capacity() * 4;
}

int KeyframeCount() { return (int)Held.keyframes.size(); }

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
static struct {
    std::string path;
    uint64_t hash, size;
} HashedDataSet;
LEAVE_STATE(HashedDataSet, "the keyframes' own");

static bool CurrentOrigin(StoreOrigin *origin)
{
    const char *dataSet = StartupArchiveOpened();
    if (!dataSet)
        return false;
    if (HashedDataSet.path != dataSet) {
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(dataSet, &bytes))
            return false;
        HashedDataSet.path = dataSet;
        HashedDataSet.hash = HashBytes(bytes.data(), bytes.size());
        HashedDataSet.size = bytes.size();
    }
    origin->engine = EngineIdentity;
    origin->layout = StateLayoutSignature();
    origin->dataSet = HashedDataSet.hash;
    origin->dataSetSize = HashedDataSet.size;
    return true;
}

static std::string StorePath()
{
    std::string path = StartupArchiveOpened() ? StartupArchiveOpened() : "";
    size_t slash = path.find_last_of("/\\");
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return path + Use.storeName;
}

static void ForgetKeyframes(int scriptRows)
{
    Held.pageBytes.clear();
    Held.pages.clear();
    Held.pageByHash.clear();
    Held.keyPages.clear();
    Held.keyframes.clear();
    Held.rowTicks.assign((size_t)(scriptRows > 0 ? scriptRows : 0), UINT32_MAX);
    Held.endTick = 0;
    Held.lastMade.tick = 0;
    Held.lastMade.pages.clear();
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
        Held.rowTicks[i] = Take32(&r);
    Held.endTick = Take32(&r);
    // The index, deflated: the pages' packed sizes and each keyframe's list of pages, which
    // repeat from one keyframe to the next.
    uint32_t indexBytes = Take32(&r), indexPacked = Take32(&r);
    const uint8_t *packedIndex = TakeBytes(&r, indexPacked);
    if (!packedIndex || indexBytes > MaxStoreIndex)
        return false;
    std::vector<uint8_t> index(indexBytes);
    size_t got = 0;
    if (!Deflate.unpacker && !(Deflate.unpacker = libdeflate_alloc_decompressor()))
        return false;
    if (libdeflate_deflate_decompress(Deflate.unpacker, packedIndex, indexPacked, index.data(),
                                      index.size(), &got) != LIBDEFLATE_SUCCESS ||
        got != indexBytes)
        return false;
    const uint8_t *pageBytes = r.p;
    size_t pageByteCount = BytesLeft(&r);
    ByteReader x = {index.data(), index.data() + index.size(), true};
    uint32_t pageCount = Take32(&x);
    if (!x.ok || pageCount > BytesLeft(&x) / 4)
        return false;
    Held.pages.resize(pageCount);
    uint64_t total = 0, start = (uint64_t)(pageBytes - file.data());
    for (Page &p : Held.pages) {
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
        k.firstPage = (uint32_t)Held.keyPages.size();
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
            Held.keyPages.push_back(page);
        }
        Held.keyframes.push_back(k);
    }
    if (!x.ok || BytesLeft(&x) != 0)
        return false;
    // The pages stay where they are in the store, unpacked when a keyframe is given back; the
    // hash at the end vouches for them.
    Held.pageBytes.swap(file);
    return true;
}

void LoadKeyframes(int scriptRows)
{
    ForgetKeyframes(scriptRows);
    Use.making = true;
    if (!Use.on || Use.remake || !Use.storeName)
        return;
    StoreOrigin origin;
    if (!CurrentOrigin(&origin))
        return;  // loose files only: nothing to check a store against
    std::string path = StorePath();
    std::vector<uint8_t> file;
    const char *why = "missing";
    bool found = ReadWholeFile(path.c_str(), &file);
    if (found && ReadStore(file, origin, scriptRows, &why)) {
        Use.making = false;
        return;
    }
    ForgetKeyframes(scriptRows);
    if (!found && Use.storeComesLater)
        return;
    fprintf(stderr, "%s: keyframes %s %s; making them as the demo plays\n", ProgramName,
            path.c_str(), why);
}

void ExpectKeyframeStoreLater() { Use.storeComesLater = true; }

void ReportKeyframeStoreMissing()
{
    fprintf(stderr, "%s: keyframes %s missing; making them as the demo plays\n", ProgramName,
            StorePath().c_str());
}

void RemakeKeyframes() { Use.remake = true; }
void UseKeyframeStore(const char *name) { Use.storeName = name; }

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
    Put32(&out, (uint32_t)Held.rowTicks.size());
    for (uint32_t t : Held.rowTicks)
        Put32(&out, t);
    Put32(&out, Held.endTick);
    std::vector<uint8_t> index;
    Put32(&index, (uint32_t)Held.pages.size());
    for (const Page &p : Held.pages)
        Put32(&index, p.packed);
    Put32(&index, (uint32_t)Held.keyframes.size());
    for (const Keyframe &k : Held.keyframes) {
        Put32(&index, k.tick);
        Put32(&index, (uint32_t)k.order);
        Put32(&index, (uint32_t)k.row);
        Put32(&index, k.length);
        uint32_t pages = (k.length + PageSize - 1) / PageSize;
        Put32(&index, pages);
        for (uint32_t j = 0; j < pages; j++)
            Put32(&index, Held.keyPages[k.firstPage + j]);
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
    for (const Page &p : Held.pages)
        out.insert(out.end(), Held.pageBytes.begin() + p.offset,
                   Held.pageBytes.begin() + p.offset + p.packed);
    Put64(&out, HashBytes(out.data(), out.size()));
    std::string error;
    if (!WriteWholeOutput(path, out.data(), out.size(), &error)) {
        fprintf(stderr, "%s: %s\n", ProgramName, error.c_str());
        return false;
    }
    return true;
}
