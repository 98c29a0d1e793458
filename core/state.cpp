/*
 * Registration pushes items onto an intrusive list; the first query after that sorts them and
 * fills three vectors, which the accessors return by reference. The layout signature is hashed
 * from the same sorted order. The allocator puts a header before each block and links the live
 * ones both ways, so a block is unlinked without a search and its header is found by stepping back
 * from the payload.
 */
#include "core/state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"

static StateItem *FirstItem;  // constant-initialised, so registration order does not matter
static std::vector<const StateItem *> SortedItems, SortedFunctions, SortedSnapshotItems;
LEAVE_STATE(FirstItem, "the registry's, not the engine's");
LEAVE_STATE(SortedItems, "the registry's, not the engine's");
LEAVE_STATE(SortedFunctions, "the registry's, not the engine's");
LEAVE_STATE(SortedSnapshotItems, "the registry's, not the engine's");

bool RegisterStateItem(StateItem *item)
{
    item->next = FirstItem;
    FirstItem = item;
    SortedItems.clear();  // sorted again with it when next asked for
    return true;
}

static const char *BaseName(const char *path)
{
    const char *base = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}

void StateItemName(const StateItem *item, char *out, size_t size)
{
    snprintf(out, size, "%s:%s", BaseName(item->file), item->name);
}

static bool ItemBefore(const StateItem *a, const StateItem *b)
{
    // Whole paths would make the order depend on the directory the sources were built in.
    int byFile = strcmp(BaseName(a->file), BaseName(b->file));
    return byFile != 0 ? byFile < 0 : strcmp(a->name, b->name) < 0;
}

const std::vector<const StateItem *> &StateItems()
{
    // Emptiness is the only sign that the lists are stale, and the two derived ones are refilled
    // only here, so their accessors must call this first.
    if (SortedItems.empty()) {
        for (StateItem *i = FirstItem; i; i = i->next)
            SortedItems.push_back(i);
        std::sort(SortedItems.begin(), SortedItems.end(), ItemBefore);
        SortedFunctions.clear();
        SortedSnapshotItems.clear();
        for (const StateItem *i : SortedItems) {
            if (i->kind == StateFunction)
                SortedFunctions.push_back(i);
            if (i->kind != StateLeft)
                SortedSnapshotItems.push_back(i);
        }
    }
    return SortedItems;
}

const std::vector<const StateItem *> &SnapshotItems()
{
    StateItems();
    return SortedSnapshotItems;
}

const std::vector<const StateItem *> &StateFunctions()
{
    StateItems();
    return SortedFunctions;
}

uint64_t StateLayoutSignature()
{
    std::vector<uint8_t> shape;
    for (const StateItem *i : StateItems()) {
        if (i->kind == StateLeft || i->kind == StateRedrawn)
            continue;
        char name[160];
        StateItemName(i, name, sizeof name);
        // The terminating zero goes in too, so a name cannot run into the kind byte after it.
        shape.insert(shape.end(), name, name + strlen(name) + 1);
        shape.push_back(i->kind);
        // For a function, size holds its keyframe interval, not bytes; as 0 here, a changed
        // interval keeps the signature.
        Put32(&shape, i->kind == StateFunction ? 0 : i->size);
    }
    return HashBytes(shape.data(), shape.size());
}

// ---------------------------------------------------------------------------- allocator

// Each block is led by its header; the live ones form a list.
BlockHeader *LiveBlocks;
uint32_t NextBlockId = 1;
LEAVE_STATE(NextBlockId, "held by every snapshot on its own");
LEAVE_STATE(LiveBlocks, "the blocks, which a snapshot holds one by one");

void *MakeBlock(uint32_t id, size_t size)
{
    // The header stores the size in 32 bits; the margin also keeps the addition below from
    // wrapping where size_t is 32 bits.
    if (size > UINT32_MAX - sizeof(BlockHeader))
        return nullptr;
    // An empty block still gets one byte behind its header, while its recorded size stays 0.
    BlockHeader *h = (BlockHeader *)malloc(sizeof(BlockHeader) + (size ? size : 1));
    if (!h)
        return nullptr;
    h->id = id;
    h->size = (uint32_t)size;
    h->scratch = false;
    h->prev = nullptr;
    h->next = LiveBlocks;
    if (LiveBlocks)
        LiveBlocks->prev = h;
    LiveBlocks = h;
    return h + 1;
}

void DropBlock(BlockHeader *h)
{
    if (h->prev)
        h->prev->next = h->next;
    else
        LiveBlocks = h->next;
    if (h->next)
        h->next->prev = h->prev;
    free(h);
}

void *EngineAlloc(size_t size)
{
    // The number advances only on success, so a failed allocation leaves no gap in the numbering.
    void *p = MakeBlock(NextBlockId, size);
    if (p)
        NextBlockId++;
    return p;
}

void MarkScratchBlock(void *block)
{
    if (block)
        ((BlockHeader *)block - 1)->scratch = true;
}

void EngineFree(void *block)
{
    if (block)
        DropBlock((BlockHeader *)block - 1);
}

