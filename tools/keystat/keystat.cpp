// keystat: where the bytes of a keyframe store go. Reads the store's pages and keyframes, walks
// each keyframe's snapshot as the snapshot code lays it out (header, registered items, block
// list, then each block from a page boundary) and charges every page to the keyframe that first
// holds it and to the items or blocks lying in it; then estimates the store with unchanging
// blocks left to be rebuilt, and with its pages kept as changes from the keyframe before.
//   keystat [STORE]            (default VANTREL.KEY; run where the store was made: the items
//                               are this build's, and a store of another layout is refused)
//   keystat --timing [STORE]   also starts the demo on VANTREL.DAT and times the run forward
//                              (processor time) from each keyframe to the next,
//                              then estimates the store with keyframes spaced to a budget of
//                              run forward (KEYSTAT_BUDGET_MS, 100 by default).
// Blocks are named after the kept pointer that points into them; a block whose contents are the
// same at every keyframe it lives in is "unchanging": what its start function made and nothing
// after wrote to.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <libdeflate.h>

#include "core/demo.h"
#include "core/output_file.h"
#include "core/version.h"
#include "core/bytes.h"
#include "core/state.h"
#include "core/timeline.h"
#include "script/script.h"

enum : uint32_t { PageSize = 4096, BlockRegion = 0x80000000u, ScratchBit = 0x80000000u };

struct StorePage {
    uint32_t offset, packed;
};

struct StoreKeyframe {
    uint32_t tick, length;
    int32_t order, row;
    std::vector<uint32_t> pages;
};

struct Store {
    std::vector<uint8_t> file;
    uint64_t layout;
    std::vector<StorePage> pages;
    std::vector<StoreKeyframe> keyframes;
    uint32_t endTick;
};

// The store's index as core/keyframes.cpp writes it (format 2); the closing hash is not checked:
// this only reads.
static bool ReadStore(const char *path, Store *s)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        s->file.insert(s->file.end(), buffer, buffer + n);
    fclose(f);
    if (s->file.size() < 16 || memcmp(s->file.data(), "VKEY", 4) != 0)
        return false;
    ByteReader r = {s->file.data() + 4, s->file.data() + s->file.size() - 8, true};
    if (Take32(&r) != 2)
        return false;
    Take64(&r);
    s->layout = Take64(&r);
    Take64(&r);
    Take64(&r);
    uint32_t rows = Take32(&r);
    for (uint32_t i = 0; i < rows; i++)
        Take32(&r);
    s->endTick = Take32(&r);
    uint32_t indexBytes = Take32(&r), indexPacked = Take32(&r);
    if (!r.ok || indexPacked > (size_t)(r.end - r.p))
        return false;
    std::vector<uint8_t> index(indexBytes);
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    size_t got = 0;
    bool inflated = d && libdeflate_deflate_decompress(d, r.p, indexPacked, index.data(), index.size(),
                                                       &got) == LIBDEFLATE_SUCCESS && got == indexBytes;
    libdeflate_free_decompressor(d);
    if (!inflated)
        return false;
    uint32_t at = (uint32_t)(r.p + indexPacked - s->file.data());
    ByteReader x = {index.data(), index.data() + index.size(), true};
    s->pages.resize(Take32(&x));
    for (StorePage &p : s->pages) {
        p.offset = at;
        p.packed = Take32(&x);
        at += p.packed;
    }
    uint32_t count = Take32(&x);
    for (uint32_t i = 0; i < count && x.ok; i++) {
        StoreKeyframe k;
        k.tick = Take32(&x);
        k.order = (int32_t)Take32(&x);
        k.row = (int32_t)Take32(&x);
        k.length = Take32(&x);
        k.pages.resize(Take32(&x));
        for (uint32_t &p : k.pages)
            if ((p = Take32(&x)) >= s->pages.size())
                x.ok = false;
        s->keyframes.push_back(k);
    }
    return x.ok && at + 8 == s->file.size();
}

static bool Unpack(const Store &s, const StoreKeyframe &k, libdeflate_decompressor *d, std::vector<uint8_t> *out)
{
    out->assign(k.pages.size() * PageSize, 0);
    for (size_t i = 0; i < k.pages.size(); i++) {
        const StorePage &p = s.pages[k.pages[i]];
        size_t got = 0;
        if (libdeflate_deflate_decompress(d, s.file.data() + p.offset, p.packed, out->data() + i * PageSize,
                                          PageSize, &got) != LIBDEFLATE_SUCCESS || got != PageSize)
            return false;
    }
    return true;
}

// A stretch of a snapshot and what it holds: an owner's index in Owners.
struct Span {
    uint32_t start, end;
    int owner;
    uint32_t block;  // the block's number, or 0 for an item
};

static std::vector<std::string> Owners;
static std::map<std::string, int> OwnerIndex;

static int Owner(const std::string &name)
{
    auto found = OwnerIndex.find(name);
    if (found != OwnerIndex.end())
        return found->second;
    Owners.push_back(name);
    return OwnerIndex[name] = (int)Owners.size() - 1;
}

static std::string ItemName(const StateItem *item)
{
    char name[160];
    StateItemName(item, name, sizeof name);
    return name;
}

struct Layout {
    std::vector<Span> spans;
    std::string frame;  // the frame function's name, or "-"
    std::map<uint32_t, uint64_t> blockHash;  // each non-scratch block's contents, hashed
    std::map<uint32_t, uint32_t> blockAt;    // where each non-scratch block starts
};

// Walks a snapshot as CaptureState lays it out.
static bool WalkSnapshot(const uint8_t *data, uint32_t length, Layout *out)
{
    const std::vector<const StateItem *> &items = SnapshotItems();
    ByteReader c = {data, data + length, true};
    Take32(&c);
    Take32(&c);
    if (Take32(&c) != items.size())
        return false;
    uint32_t blocks = Take32(&c);
    out->spans.push_back({0, 16, Owner("(snapshot header and block list)"), 0});
    // Which pointer names each block: the first that points at its start, else any into it.
    std::map<uint32_t, std::string> namedAt, namedIn;  // the names, joined
    out->frame = "-";
    for (const StateItem *it : items) {
        uint32_t start = (uint32_t)(c.p - data);
        if (it->kind == StatePlain) {
            c.p += it->size;
        } else if (it->kind == StatePointer) {
            for (uint32_t k = 0; k < it->size; k++) {
                uint32_t region = Take32(&c), offset = Take32(&c);
                if (!(region & BlockRegion) || region == 0xFFFFFFFFu)
                    continue;
                std::string name = ItemName(it);
                if (it->size > 1)
                    name += "[" + std::to_string(k) + "]";
                std::string &names = (offset == 0 ? namedAt : namedIn)[region & ~BlockRegion];
                if (names.find(name) == std::string::npos)
                    names += (names.empty() ? "" : " = ") + name;
            }
        } else if (it->kind == StateCallback) {
            uint32_t f = Take32(&c);
            if (strcmp(it->name, "FrameCallback") == 0 && f < StateFunctions().size())
                out->frame = ItemName(StateFunctions()[f]);
        }
        if (c.p > c.end)
            return false;
        if ((uint32_t)(c.p - data) > start)
            out->spans.push_back({start, (uint32_t)(c.p - data), Owner(ItemName(it)), 0});
    }
    std::vector<std::pair<uint32_t, uint32_t>> records;
    uint32_t listStart = (uint32_t)(c.p - data);
    for (uint32_t i = 0; i < blocks; i++) {
        uint32_t id = Take32(&c), size = Take32(&c);
        records.push_back({id, size});
    }
    if (!c.ok)
        return false;
    out->spans.push_back({listStart, (uint32_t)(c.p - data), Owner("(snapshot header and block list)"), 0});
    uint32_t at = (uint32_t)(c.p - data);
    for (const auto &[id, size] : records) {
        if (size & ScratchBit)
            continue;
        at = (at + PageSize - 1) / PageSize * PageSize;
        if (at + size > length)
            return false;
        auto named = namedAt.count(id) ? namedAt.find(id) : namedIn.find(id);
        std::string name = named != namedIn.end() && named != namedAt.end()
                               ? "block " + named->second
                               : "block #" + std::to_string(id) + " (" + std::to_string(size) + " B)";
        out->spans.push_back({at, at + size, Owner(name), id});
        out->blockHash[id] = HashBytes(data + at, size);
        out->blockAt[id] = at;
        at += size;
    }
    return true;
}

// The bytes of span's a..b in keyframe k that differ from the same item's or block's bytes in
// the keyframe kept before it (all of them where that one did not hold it, or there is none).
static uint32_t ChangedBytes(const std::vector<std::vector<uint8_t>> &snapshots,
                             const std::vector<Layout> &layouts, size_t k, int keptBefore,
                             const Span &span, uint32_t a, uint32_t b)
{
    if (keptBefore < 0)
        return b - a;
    const std::vector<uint8_t> &now = snapshots[k], &before = snapshots[(size_t)keptBefore];
    int64_t shift = 0;  // where the same bytes lie in the keyframe before, relative to now
    if (span.block) {
        auto at = layouts[(size_t)keptBefore].blockAt.find(span.block);
        if (at == layouts[(size_t)keptBefore].blockAt.end())
            return b - a;
        shift = (int64_t)at->second - span.start;
    }
    uint32_t n = 0;
    for (uint32_t i = a; i < b; i++) {
        int64_t j = i + shift;
        n += j < 0 || j >= (int64_t)before.size() || before[(size_t)j] != now[i];
    }
    return n;
}

// Where a set of keyframes' pages go. Each page is charged once, to the keyframe that first
// holds it, and within it to what changed since the keyframe kept before (to all it holds where
// nothing did: a page seen again after a change back).
struct Charges {
    std::vector<double> owner, unchanging;  // packed bytes by owner; those of unchanging blocks
    std::vector<int> first;                 // the keyframe each owner was first charged at
    std::vector<uint64_t> bytes;            // by keyframe
    std::vector<uint32_t> pages;            // by keyframe
    uint64_t total = 0;
};

// The spans that lie in page i of a keyframe; false for none (padding only).
static bool PageParts(const Layout &l, uint32_t i, std::vector<const Span *> *spans)
{
    uint32_t lo = i * PageSize, hi = lo + PageSize;
    spans->clear();
    for (const Span &sp : l.spans)
        if (sp.start < hi && sp.end > lo && sp.end > sp.start)
            spans->push_back(&sp);
    return !spans->empty();
}

// A page is rebuildable when every keyframe that holds it holds it as part of an unchanging block.
static std::vector<bool> RebuildablePages(const Store &s, const std::vector<Layout> &layouts,
                                          std::map<uint32_t, bool> &changes)
{
    std::vector<bool> rebuildable(s.pages.size(), true);
    std::vector<const Span *> spans;
    for (size_t k = 0; k < s.keyframes.size(); k++)
        for (uint32_t i = 0; i < s.keyframes[k].pages.size(); i++) {
            bool only = PageParts(layouts[k], i, &spans);
            for (const Span *sp : spans)
                only = only && sp->block && !changes[sp->block];
            uint32_t page = s.keyframes[k].pages[i];
            rebuildable[page] = rebuildable[page] && only;
        }
    return rebuildable;
}

// Page i of keyframe k deflated as its bytes exclusive-or'ed with the same items' and blocks'
// bytes in the keyframe kept before (zeros where that one had none): what a page stored as a
// change would take.
static uint32_t PackedAsChange(const std::vector<std::vector<uint8_t>> &snapshots,
                               const std::vector<Layout> &layouts, size_t k, int keptBefore,
                               const std::vector<const Span *> &spans, uint32_t i)
{
    static libdeflate_compressor *packer = libdeflate_alloc_compressor(12);
    uint8_t page[PageSize], packed[2 * PageSize];
    uint32_t lo = i * PageSize;
    memcpy(page, snapshots[k].data() + lo, PageSize);
    const std::vector<uint8_t> &before = snapshots[(size_t)keptBefore];
    for (const Span *sp : spans) {
        int64_t shift = 0;
        if (sp->block) {
            auto at = layouts[(size_t)keptBefore].blockAt.find(sp->block);
            if (at == layouts[(size_t)keptBefore].blockAt.end())
                continue;
            shift = (int64_t)at->second - sp->start;
        }
        for (uint32_t a = std::max(lo, sp->start); a < std::min(lo + PageSize, sp->end); a++) {
            int64_t j = a + shift;
            if (j >= 0 && j < (int64_t)before.size())
                page[a - lo] ^= before[(size_t)j];
        }
    }
    return (uint32_t)libdeflate_deflate_compress(packer, page, PageSize, packed, sizeof packed);
}

// asChange: each page charged as the smaller of itself and its change from the keyframe kept
// before (a restore would then need that one first).
static Charges Charge(const Store &s, const std::vector<std::vector<uint8_t>> &snapshots,
                      const std::vector<Layout> &layouts, std::map<uint32_t, bool> &changes,
                      const std::vector<bool> &rebuildable, const std::vector<bool> &kept, bool rebuild,
                      bool asChange = false)
{
    Charges c;
    c.owner.assign(Owners.size(), 0);
    c.unchanging.assign(Owners.size(), 0);
    c.first.assign(Owners.size(), -1);
    c.bytes.assign(s.keyframes.size(), 0);
    c.pages.assign(s.keyframes.size(), 0);
    std::vector<bool> seen(s.pages.size(), false);
    std::vector<const Span *> spans;
    int before = -1;
    for (size_t k = 0; k < s.keyframes.size(); k++) {
        if (!kept[k])
            continue;
        const StoreKeyframe &key = s.keyframes[k];
        for (uint32_t i = 0; i < key.pages.size(); i++) {
            uint32_t page = key.pages[i];
            if (seen[page] || (rebuild && rebuildable[page]))
                continue;
            seen[page] = true;
            PageParts(layouts[k], i, &spans);
            uint32_t lo = i * PageSize, hi = lo + PageSize;
            std::vector<uint32_t> held, changed;
            uint32_t heldAll = 0, changedAll = 0;
            bool only = !spans.empty();
            for (const Span *sp : spans) {
                uint32_t a = std::max(lo, sp->start), b = std::min(hi, sp->end);
                held.push_back(b - a);
                changed.push_back(ChangedBytes(snapshots, layouts, k, before, *sp, a, b));
                heldAll += b - a;
                changedAll += changed.back();
                only = only && sp->block && !changes[sp->block];
            }
            const std::vector<uint32_t> &share = changedAll ? changed : held;
            uint32_t whole = changedAll ? changedAll : heldAll;
            uint32_t packed = s.pages[page].packed;
            if (asChange && before >= 0) {
                uint32_t change = PackedAsChange(snapshots, layouts, k, before, spans, i);
                if (change && change < packed)
                    packed = change;
            }
            c.bytes[k] += packed;
            c.pages[k]++;
            c.total += packed;
            for (size_t j = 0; j < spans.size() && whole; j++) {
                int o = spans[j]->owner;
                c.owner[o] += (double)packed * share[j] / whole;
                if (only)
                    c.unchanging[o] += (double)packed * share[j] / whole;
                if (c.first[o] < 0 && share[j])
                    c.first[o] = (int)k;
            }
        }
        before = (int)k;
    }
    return c;
}

// The process's processor time (a seek runs on this one thread): on a machine busy with other
// work, wall time would charge the run forward with that work too.
static double Seconds()
{
    return (double)std::clock() / CLOCKS_PER_SEC;
}

// The seconds SeekDemo takes to reach tick, the least of a few tries.
static double TimeSeek(uint32_t tick)
{
    double best = 1e9;
    for (int i = 0; i < 3; i++) {
        double start = Seconds();
        SeekDemo(tick);
        best = std::min(best, Seconds() - start);
    }
    return best;
}

static const char UsageText[] =
    "usage: keystat [--timing] [STORE] | --help | --version\n"
    "Where the bytes of a keyframe store (VANTREL.KEY by default) go: by keyframe, by scene and\n"
    "by kept item or engine block, and the store's size with unchanging blocks rebuilt. --timing\n"
    "also times the run forward between keyframes on VANTREL.DAT and estimates the store with\n"
    "keyframes spaced to KEYSTAT_BUDGET_MS (100) of run forward.\n";

int main(int argc, char **argv)
{
    KeepStandardStreams();
    bool timing = false;
    const char *path = "VANTREL.KEY";
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "--version")) {
            fputs(argv[i][2] == 'h' ? UsageText : "keystat " VANTREL_VERSION "\n", stdout);
            return FinishStandardOutput("keystat") ? 0 : 1;
        }
        if (!strcmp(argv[i], "--timing")) {
            timing = true;
        } else if (argv[i][0] == '-' || i + 1 < argc) {
            fprintf(stderr, "keystat: unknown option \"%s\"\n%s", argv[i], UsageText);
            return 1;
        } else {
            path = argv[i];
        }
    }
    Store s;
    if (!ReadStore(path, &s)) {
        fprintf(stderr, "keystat: %s is no keyframe store this tool reads\n", path);
        return 1;
    }
    if (s.layout != StateLayoutSignature()) {
        fprintf(stderr, "keystat: %s was made by a build of another state layout\n", path);
        return 1;
    }
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    size_t keyCount = s.keyframes.size();
    std::vector<Layout> layouts(keyCount);
    std::vector<std::vector<uint8_t>> snapshots(keyCount);
    for (size_t k = 0; k < keyCount; k++)
        if (!Unpack(s, s.keyframes[k], d, &snapshots[k]) ||
            !WalkSnapshot(snapshots[k].data(), s.keyframes[k].length, &layouts[k])) {
            fprintf(stderr, "keystat: keyframe at tick %u does not unpack\n", s.keyframes[k].tick);
            return 1;
        }
    // An unchanging block: the same contents at every keyframe that holds it.
    std::map<uint32_t, uint64_t> firstHash;
    std::map<uint32_t, bool> changes;
    for (const Layout &l : layouts)
        for (const auto &[id, h] : l.blockHash) {
            auto [at, fresh] = firstHash.emplace(id, h);
            changes[id] = changes[id] || (!fresh && at->second != h);
        }

    std::vector<bool> all(keyCount, true);
    std::vector<bool> rebuildable = RebuildablePages(s, layouts, changes);
    Charges stored = Charge(s, snapshots, layouts, changes, rebuildable, all, false);
    const std::vector<double> &ownerBytes = stored.owner, &ownerUnchanging = stored.unchanging;
    const std::vector<int> &ownerFirst = stored.first;
    const std::vector<uint64_t> &newBytes = stored.bytes;
    uint64_t total = stored.total;

    // The run forward from each keyframe to the tick before the next: the seek there less the
    // seek to the keyframe itself (its restore).
    std::vector<double> runForward(keyCount, 0);
    if (timing) {
        StartDemo(TimelineScript, TimelineScriptRows, PrepareTimelineScript);
        for (size_t k = 0; k < keyCount; k++) {
            uint32_t next = k + 1 < keyCount ? s.keyframes[k + 1].tick : s.endTick;
            if (next <= s.keyframes[k].tick + 1)
                continue;
            runForward[k] = std::max(0.0, TimeSeek(next - 1) - TimeSeek(s.keyframes[k].tick));
        }
    }

    printf("store %s: %zu bytes, %zu pages (%llu packed bytes), %zu keyframes\n\n", path, s.file.size(),
           s.pages.size(), (unsigned long long)total, keyCount);
    printf("keyframe  tick  secs  scene            frame function            new pages  new bytes%s\n",
           timing ? "  run to next ms  x real time" : "");
    for (size_t k = 0; k < keyCount; k++) {
        const StoreKeyframe &key = s.keyframes[k];
        size_t fresh = stored.pages[k];
        printf("%8zu %5u %5.1f  %-16s %-25s %9zu %10llu", k, key.tick, key.tick / 70.0,
               TimelineSceneAt(key.order, key.row), layouts[k].frame.c_str(), fresh,
               (unsigned long long)newBytes[k]);
        if (timing) {
            uint32_t next = k + 1 < keyCount ? s.keyframes[k + 1].tick : s.endTick;
            double ticks = next > key.tick + 1 ? next - 1 - key.tick : 0;
            printf("  %14.1f  %11.0f", runForward[k] * 1000,
                   runForward[k] > 0 ? ticks / 70.0 / runForward[k] : 0.0);
        }
        printf("\n");
    }

    // By scene: the keyframe that first shows it (its start function's work, mostly) and the rest.
    struct SceneBytes {
        uint32_t firstTick, keyframes;
        uint64_t first, rest;
    };
    std::vector<std::pair<std::string, SceneBytes>> scenes;
    for (size_t k = 0; k < keyCount; k++) {
        std::string name = TimelineSceneAt(s.keyframes[k].order, s.keyframes[k].row);
        if (scenes.empty() || scenes.back().first != name)
            scenes.push_back({name, {s.keyframes[k].tick, 0, newBytes[k], 0}});
        else
            scenes.back().second.rest += newBytes[k];
        scenes.back().second.keyframes++;
    }
    printf("\nscene             from tick  keyframes  first keyframe  the others\n");
    for (const auto &[name, b] : scenes)
        printf("%-17s %9u %10u %15llu %11llu\n", name.c_str(), b.firstTick, b.keyframes,
               (unsigned long long)b.first, (unsigned long long)b.rest);

    std::vector<int> order(Owners.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = (int)i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return ownerBytes[a] > ownerBytes[b]; });
    printf("\nitem or block                                      packed bytes  unchanging  first at tick\n");
    for (int i : order)
        if (ownerBytes[i] >= 1)
            printf("%-50s %12.0f %11.0f %14u\n", Owners[i].c_str(), ownerBytes[i], ownerUnchanging[i],
                   ownerFirst[i] >= 0 ? s.keyframes[ownerFirst[i]].tick : 0);

    // Estimates: the pages of the keyframes kept, less those rebuildable.
    auto size = [&](const std::vector<bool> &kept, bool rebuild) {
        return Charge(s, snapshots, layouts, changes, rebuildable, kept, rebuild).total;
    };
    uint64_t index = s.file.size() - total;  // header, index and closing hash
    printf("\nestimates (packed page bytes; the store adds %llu of header and index today)\n",
           (unsigned long long)index);
    printf("  as stored:                        %10llu\n", (unsigned long long)size(all, false));
    printf("  unchanging blocks rebuilt:        %10llu\n", (unsigned long long)size(all, true));
    printf("  that, pages kept as changes:      %10llu\n",
           (unsigned long long)Charge(s, snapshots, layouts, changes, rebuildable, all, true, true).total);
    if (timing) {
        double budget = getenv("KEYSTAT_BUDGET_MS") ? atof(getenv("KEYSTAT_BUDGET_MS")) / 1000 : 0.1;
        // Greedy: a keyframe is kept once the run from the last one kept would pass the budget.
        std::vector<bool> kept(keyCount, false);
        double run = 0, worst = 0;
        size_t keptCount = 0;
        for (size_t k = 0; k < keyCount; k++) {
            if (k == 0 || run + runForward[k] > budget) {
                kept[k] = true;
                keptCount++;
                run = 0;
            }
            run += runForward[k];
            worst = std::max(worst, run);
        }
        printf("  keyframes spaced to %.0f ms:       %10llu  (%zu keyframes, worst run forward %.1f ms)\n",
               budget * 1000, (unsigned long long)size(kept, false), keptCount, worst * 1000);
        Charges both = Charge(s, snapshots, layouts, changes, rebuildable, kept, true);
        printf("  both:                             %10llu\n", (unsigned long long)both.total);
        printf("  both, pages kept as changes:      %10llu\n",
               (unsigned long long)Charge(s, snapshots, layouts, changes, rebuildable, kept, true, true).total);
        std::vector<int> left(Owners.size());
        for (size_t i = 0; i < left.size(); i++)
            left[i] = (int)i;
        std::sort(left.begin(), left.end(), [&](int a, int b) { return both.owner[a] > both.owner[b]; });
        printf("\nwhat is left with both, the largest\n");
        for (size_t i = 0; i < left.size() && i < 20 && both.owner[left[i]] >= 1; i++)
            printf("  %-60s %10.0f\n", Owners[left[i]].c_str(), both.owner[left[i]]);
        printf("\nkeyframes kept with both: tick, scene, new bytes\n");
        for (size_t k = 0; k < keyCount; k++)
            if (kept[k])
                printf("  %6u %-16s %9llu\n", s.keyframes[k].tick,
                       TimelineSceneAt(s.keyframes[k].order, s.keyframes[k].row),
                       (unsigned long long)both.bytes[k]);
        // Per scene: the mean speed of the run forward, as a multiple of real time.
        std::map<std::string, std::pair<double, double>> speed;  // ticks, seconds
        for (size_t k = 0; k + 1 < keyCount; k++) {
            auto &sp = speed[layouts[k].frame];
            sp.first += s.keyframes[k + 1].tick - 1 - s.keyframes[k].tick;
            sp.second += runForward[k];
        }
        printf("\nframe function              x real time  ticks per 100 ms\n");
        for (const auto &[name, sp] : speed)
            if (sp.second > 0)
                printf("%-27s %12.0f %17.0f\n", name.c_str(), sp.first / 70.0 / sp.second,
                       sp.first / sp.second * 0.1);
    }
    libdeflate_free_decompressor(d);
    return FinishStandardOutput("keystat") ? 0 : 1;
}
