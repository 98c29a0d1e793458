// Snapshots of the engine's whole state: the registered variables and the allocator's blocks.
#include "core/state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "core/exit.h"

// A snapshot: magic, the next block number, the item and block counts; the registered items in
// the registry's order (plain bytes, pointers as region and offset, functions as their index);
// each block's number and size; then the blocks' contents, each from a page boundary, so that
// what did not change between two snapshots lies in the same pages of both.
enum : uint32_t {
    SnapshotMagic = 0x41545356u,
    SnapshotPage = 4096,
    BlockRegion = 0x80000000u,  // a pointer's region: a block, by its number
    LeftBehind = 0xFFFFFFFFu,   // a pointer's region: none that a snapshot holds
    ScratchBit = 0x80000000u,   // in a block's size: its contents are not held
    NoFunction = 0xFFFFFFFFu,
};

// The live blocks by number.
static std::vector<BlockHeader *> BlocksById()
{
    std::vector<BlockHeader *> blocks;
    for (BlockHeader *h = LiveBlocks; h; h = h->next)
        blocks.push_back(h);
    std::sort(blocks.begin(), blocks.end(),
              [](const BlockHeader *a, const BlockHeader *b) { return a->id < b->id; });
    return blocks;
}

// ---------------------------------------------------------------------------- capture

static void Put(std::vector<uint8_t> *out, const void *data, size_t size)
{
    const uint8_t *p = (const uint8_t *)data;
    out->insert(out->end(), p, p + size);
}

static void PadToPage(std::vector<uint8_t> *out)
{
    out->resize((out->size() + SnapshotPage - 1) / SnapshotPage * SnapshotPage, 0);
}

// Where a kept pointer points, as region and offset: a kept variable (its index + 1) or an
// engine block (its number with the top bit set). One past the end counts as inside, but only
// where nothing holds the address itself: the variable laid out next may begin there, and
// another platform's layout would not keep the two side by side. A pointer into neither was
// left behind by a scene that has ended (its buffer freed, never read again): it comes back as
// none, so that a read through it would fault at once.
static void LocatePointer(const void *pointer, const std::vector<BlockHeader *> &blocks,
                          uint32_t *region, uint32_t *offset)
{
    *region = *offset = 0;
    if (!pointer)
        return;
    // Addresses as numbers: the pointer is compared with objects it may not point into.
    uintptr_t p = (uintptr_t)pointer;
    const std::vector<const StateItem *> &items = SnapshotItems();
    for (uintptr_t pastEnd = 0; pastEnd <= 1; pastEnd++) {
        for (size_t i = 0; i < items.size(); i++) {
            uintptr_t start = (uintptr_t)items[i]->address;
            if (items[i]->kind == StatePlain && p >= start && p - start < items[i]->size + pastEnd) {
                *region = (uint32_t)i + 1;
                *offset = (uint32_t)(p - start);
                return;
            }
        }
        for (const BlockHeader *h : blocks) {
            uintptr_t start = (uintptr_t)(h + 1);
            if (p >= start && p - start < h->size + pastEnd) {
                *region = BlockRegion | h->id;
                *offset = (uint32_t)(p - start);
                return;
            }
        }
    }
    *region = LeftBehind;
}

// The function's index among the kept ones; false when it is not one of them.
static bool FunctionIndex(EventFunction f, uint32_t *index)
{
    *index = NoFunction;
    if (!f)
        return true;
    const std::vector<const StateItem *> &functions = StateFunctions();
    for (size_t i = 0; i < functions.size(); i++)
        if (functions[i]->address == (void *)f) {
            *index = (uint32_t)i;
            return true;
        }
    return false;
}

bool CaptureState(std::vector<uint8_t> *out)
{
    const std::vector<const StateItem *> &items = SnapshotItems();
    std::vector<BlockHeader *> blocks = BlocksById();
    // The variables the frame function now set writes whole before it reads them.
    std::vector<const void *> redrawn;
    for (const StateItem *r : items)
        if (r->kind == StateRedrawn && FrameCallback && r->by == (const void *)FrameCallback)
            redrawn.push_back(r->address);
    out->clear();
    Put32(out, SnapshotMagic);
    Put32(out, NextBlockId);
    Put32(out, (uint32_t)items.size());
    Put32(out, (uint32_t)blocks.size());
    for (const StateItem *it : items) {
        if (it->kind == StatePlain) {
            if (std::find(redrawn.begin(), redrawn.end(), it->address) != redrawn.end())
                out->resize(out->size() + it->size, 0);
            else
                Put(out, it->address, it->size);
        } else if (it->kind == StatePointer) {
            for (uint32_t k = 0; k < it->size; k++) {
                uint32_t region, offset;
                LocatePointer(((void **)it->address)[k], blocks, &region, &offset);
                Put32(out, region);
                Put32(out, offset);
            }
        } else if (it->kind == StateCallback) {
            uint32_t index;
            if (!FunctionIndex(*(EventFunction *)it->address, &index)) {
                out->clear();
                return false;
            }
            Put32(out, index);
        }
    }
    for (const BlockHeader *h : blocks) {
        Put32(out, h->id);
        Put32(out, h->scratch ? h->size | ScratchBit : h->size);
    }
    for (const BlockHeader *h : blocks) {
        if (h->scratch)
            continue;
        PadToPage(out);
        Put(out, h + 1, h->size);
    }
    return true;
}

// ---------------------------------------------------------------------------- restore

static void SkipToPage(ByteReader *r, const uint8_t *base)
{
    size_t at = (size_t)(r->p - base);
    TakeBytes(r, (SnapshotPage - at % SnapshotPage) % SnapshotPage);
}

struct BlockRecord {
    uint32_t id, size;
    bool scratch;
    const uint8_t *data;  // none for a scratch block
};

static const BlockRecord *FindRecord(const std::vector<BlockRecord> &records, uint32_t id)
{
    auto at = std::lower_bound(records.begin(), records.end(), id,
                               [](const BlockRecord &b, uint32_t v) { return b.id < v; });
    return at != records.end() && at->id == id ? &*at : nullptr;
}

// Whether a pointer's region and offset land in the snapshot's own blocks or variables.
static bool PointerFits(uint32_t region, uint32_t offset, const std::vector<BlockRecord> &records)
{
    const std::vector<const StateItem *> &items = SnapshotItems();
    if (region == 0 || region == LeftBehind)
        return offset == 0;
    if (region & BlockRegion) {
        const BlockRecord *b = FindRecord(records, region & ~BlockRegion);
        return b && offset <= b->size;
    }
    return region <= items.size() && items[region - 1]->kind == StatePlain &&
           offset <= items[region - 1]->size;
}

// The snapshot being checked: where each item's bytes start in it, and its blocks (none when
// no snapshot is being checked).
static struct {
    std::vector<const uint8_t *> offsets;
    const std::vector<BlockRecord> *records;
} Checking;
LEAVE_STATE(Checking, "the snapshots' own");

// The item whose variable holds address, and where in it; fatal for any other address, which
// only a check written wrong can ask for.
static size_t ItemHolding(const void *address, size_t size, uint32_t *at)
{
    const std::vector<const StateItem *> &items = SnapshotItems();
    uintptr_t p = (uintptr_t)address;
    for (size_t i = 0; i < items.size(); i++) {
        uintptr_t start = (uintptr_t)items[i]->address;
        size_t bytes = items[i]->kind == StatePointer    ? items[i]->size * sizeof(void *)
                       : items[i]->kind == StateCallback ? sizeof(EventFunction)
                                                         : items[i]->size;
        if (items[i]->kind != StateFunction && items[i]->kind != StateLeft &&
            items[i]->kind != StateRedrawn && p >= start &&
            p - start + size <= bytes) {
            *at = (uint32_t)(p - start);
            if (!Checking.records)
                break;
            return i;
        }
    }
    FatalError("A state check read what no snapshot being checked holds.\n");
}

void CopyRestored(const void *variable, void *out, size_t size)
{
    uint32_t at;
    size_t i = ItemHolding(variable, size, &at);
    memcpy(out, Checking.offsets[i] + at, size);
}

bool RestoredBools(const void *variable, size_t size)
{
    uint32_t at;
    const uint8_t *bytes = Checking.offsets[ItemHolding(variable, size, &at)] + at;
    for (size_t k = 0; k < size; k++)
        if (bytes[k] > 1)
            return false;
    return true;
}

// The snapshot's region and offset for a kept pointer.
static void RestoredPointer(const void *pointerVariable, uint32_t *region, uint32_t *offset)
{
    uint32_t at;
    size_t i = ItemHolding(pointerVariable, sizeof(void *), &at);
    if (SnapshotItems()[i]->kind != StatePointer)
        FatalError("A state check read a pointer that is not kept as one.\n");
    const uint8_t *p = Checking.offsets[i] + at / sizeof(void *) * 8;
    ByteReader r = {p, p + 8, true};
    *region = Take32(&r);
    *offset = Take32(&r);
}

int64_t RestoredPointerRoom(const void *pointerVariable)
{
    uint32_t region, offset;
    RestoredPointer(pointerVariable, &region, &offset);
    if (region == 0 || region == LeftBehind)
        return -1;
    if (region & BlockRegion)
        return (int64_t)FindRecord(*Checking.records, region & ~BlockRegion)->size - offset;
    return (int64_t)SnapshotItems()[region - 1]->size - offset;
}

bool RestoredPointerBlock(const void *pointerVariable, int64_t bytes)
{
    uint32_t region, offset;
    RestoredPointer(pointerVariable, &region, &offset);
    if (region == 0 || region == LeftBehind)
        return true;
    return (region & BlockRegion) && offset == 0 &&
           FindRecord(*Checking.records, region & ~BlockRegion)->size >= bytes;
}

const uint8_t *RestoredPointerBytes(const void *pointerVariable, int64_t *size)
{
    uint32_t region, offset;
    RestoredPointer(pointerVariable, &region, &offset);
    *size = 0;
    if (region == 0 || region == LeftBehind)
        return nullptr;
    if (region & BlockRegion) {
        const BlockRecord *b = FindRecord(*Checking.records, region & ~BlockRegion);
        if (!b->data)
            return nullptr;
        *size = (int64_t)b->size - offset;
        return b->data + offset;
    }
    *size = (int64_t)SnapshotItems()[region - 1]->size - offset;
    return Checking.offsets[region - 1] + offset;
}

bool RestoredPointerAt(const void *pointerVariable, const void *target)
{
    uint32_t region, offset;
    RestoredPointer(pointerVariable, &region, &offset);
    return region != 0 && region != LeftBehind && !(region & BlockRegion) &&
           (const uint8_t *)SnapshotItems()[region - 1]->address + offset == target;
}

EventFunction RestoredCallback(const EventFunction &variable)
{
    uint32_t at;
    size_t i = ItemHolding(&variable, sizeof variable, &at);
    ByteReader r = {Checking.offsets[i], Checking.offsets[i] + 4, true};
    uint32_t f = Take32(&r);
    return f == NoFunction ? nullptr : (EventFunction)StateFunctions()[f]->address;
}

bool RestoredSceneBuffers(EventFunction frame, std::initializer_list<RestoredBuffer> buffers)
{
    const bool running = RestoredCallback(FrameCallback) == frame;
    for (const RestoredBuffer &b : buffers)
        if (!RestoredPointerBlock(b.pointerVariable, b.bytes) ||
            (running && RestoredPointerRoom(b.pointerVariable) < 0))
            return false;
    return true;
}

// Checks a snapshot through before anything is changed: its items, pointers, functions and
// blocks all fit this build. Gives the next block number, where the items start and the blocks.
static bool ReadSnapshot(const uint8_t *data, size_t size, uint32_t *nextId,
                         const uint8_t **itemsStart, std::vector<BlockRecord> *records)
{
    const std::vector<const StateItem *> &items = SnapshotItems();
    ByteReader r = {data, data + size, true};
    if (Take32(&r) != SnapshotMagic)
        return false;
    *nextId = Take32(&r);
    if (Take32(&r) != items.size())
        return false;
    uint32_t count = Take32(&r);
    if (!r.ok || count > size / 8)
        return false;
    *itemsStart = r.p;
    // Past the items to the blocks' records, which the pointers are checked against.
    for (const StateItem *it : items) {
        if (it->kind == StatePlain)
            TakeBytes(&r, it->size);
        else if (it->kind == StatePointer)
            TakeBytes(&r, (size_t)it->size * 8);
        else if (it->kind == StateCallback)
            TakeBytes(&r, 4);
    }
    records->resize(count);
    for (BlockRecord &b : *records) {
        b.id = Take32(&r);
        b.size = Take32(&r);
        b.scratch = (b.size & ScratchBit) != 0;
        b.size &= ~ScratchBit;
        b.data = nullptr;
        if (b.id >= *nextId)
            return false;
    }
    for (BlockRecord &b : *records) {
        if (b.scratch)
            continue;
        SkipToPage(&r, data);
        b.data = TakeBytes(&r, b.size);
    }
    for (size_t i = 1; i < records->size(); i++)
        if ((*records)[i].id <= (*records)[i - 1].id)
            return false;
    if (!r.ok)
        return false;
    ByteReader x = {*itemsStart, data + size, true};
    Checking.offsets.resize(items.size());
    for (size_t i = 0; i < items.size(); i++) {
        const StateItem *it = items[i];
        Checking.offsets[i] = x.p;
        if (it->kind == StatePlain) {
            TakeBytes(&x, it->size);
        } else if (it->kind == StatePointer) {
            for (uint32_t k = 0; k < it->size; k++) {
                uint32_t region = Take32(&x), offset = Take32(&x);
                if (!PointerFits(region, offset, *records))
                    return false;
            }
        } else if (it->kind == StateCallback) {
            uint32_t f = Take32(&x);
            if (f != NoFunction && f >= StateFunctions().size())
                return false;
        }
    }
    if (!x.ok)
        return false;
    // The values, now that every item and block is known to be there.
    Checking.records = records;
    bool fits = true;
    for (const StateItem *it : items)
        if (it->check && !it->check()) {
            fits = false;
            break;
        }
    Checking.records = nullptr;
    return fits;
}

// The address of a region and offset that fits, once the blocks are back.
static void *ResolvePointer(uint32_t region, uint32_t offset)
{
    if (region == 0 || region == LeftBehind)
        return nullptr;
    if (region & BlockRegion) {
        for (BlockHeader *h = LiveBlocks; h; h = h->next)
            if (h->id == (region & ~BlockRegion))
                return (uint8_t *)(h + 1) + offset;
        return nullptr;
    }
    return (uint8_t *)SnapshotItems()[region - 1]->address + offset;
}

bool RestoreState(const uint8_t *data, size_t size)
{
    uint32_t nextId;
    const uint8_t *itemsStart;
    std::vector<BlockRecord> records;
    if (!ReadSnapshot(data, size, &nextId, &itemsStart, &records))
        return false;

    // Blocks: those alive in both stay where they are, the others are freed or made again.
    for (BlockHeader *h : BlocksById()) {
        const BlockRecord *b = FindRecord(records, h->id);
        if (!b || b->size != h->size)
            DropBlock(h);
    }
    std::vector<BlockHeader *> live = BlocksById();
    size_t k = 0;
    for (const BlockRecord &b : records) {
        while (k < live.size() && live[k]->id < b.id)
            k++;
        void *target;
        if (k < live.size() && live[k]->id == b.id) {
            target = live[k] + 1;
        } else {
            if (!(target = MakeBlock(b.id, b.size)))
                FatalError("Out of memory for a keyframe's block of %u bytes.\n", (unsigned)b.size);
            if (b.scratch)
                memset(target, 0, b.size);
        }
        ((BlockHeader *)target - 1)->scratch = b.scratch;
        if (!b.scratch)
            memcpy(target, b.data, b.size);
    }
    NextBlockId = nextId;

    ByteReader r = {itemsStart, data + size, true};
    for (const StateItem *it : SnapshotItems()) {
        if (it->kind == StatePlain) {
            memcpy(it->address, TakeBytes(&r, it->size), it->size);
        } else if (it->kind == StatePointer) {
            for (uint32_t j = 0; j < it->size; j++) {
                uint32_t region = Take32(&r), offset = Take32(&r);
                ((void **)it->address)[j] = ResolvePointer(region, offset);
            }
        } else if (it->kind == StateCallback) {
            uint32_t f = Take32(&r);
            *(EventFunction *)it->address =
                f == NoFunction ? nullptr : (EventFunction)StateFunctions()[f]->address;
        }
    }
    return true;
}
