// The engine's state as one thing: every variable that decides a future frame or the music is
// registered where it is declared, every buffer comes from the engine's allocator, and a
// snapshot of all of it can be taken and given back (the keyframes of a seek).
//
// A module opts in beside its variables:
//   KEEP_STATE(Name);        plain data: numbers, arrays and structs of them, no pointers
//   KEEP_POINTER(Name);      a pointer, or an array of them, into kept state or an engine buffer
//   KEEP_FUNCTION(Function);  a function a kept function pointer may hold (the frame functions);
//   KEEP_FUNCTION_EVERY(Function, Ticks): one whose frames cost enough that keyframes come
//                             every Ticks (a multiple of 70) while it runs, not every 140
//   LEAVE_STATE(Name, "why"); a variable that a snapshot leaves alone, and the reason
//   REDRAWN_BY(Name, Function); a kept variable that Function, as the frame function, writes
//                            whole before it reads it: a snapshot taken then holds zeros for it
// A writable variable of the engine that is none of these fails the registry test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/timeline.h"

enum StateKind : uint8_t {
    StatePlain,
    StatePointer,
    StateCallback,
    StateFunction,
    StateLeft,
    StateRedrawn,
};

struct StateItem {
    const char *file;  // __FILE__ of the registration; its base name qualifies the name
    const char *name;
    void *address;     // the variable, or the function for StateFunction
    uint32_t size;     // bytes; pointers: the count of them
    StateKind kind;
    const void *by;    // StateRedrawn: the frame function that redraws the variable
    StateItem *next;
};

// Links an item into the registry; a static object's constructor calls it before main.
bool RegisterStateItem(StateItem *item);

#define STATE_JOIN2(a, b) a##b
#define STATE_JOIN(a, b) STATE_JOIN2(a, b)
#define STATE_ITEM_BY(name, address, size, kind, by)                                           \
    static StateItem STATE_JOIN(KeptItem_, __LINE__) = {__FILE__, name, (void *)(address),     \
                                                        (uint32_t)(size), kind, by, nullptr};  \
    [[maybe_unused]] static const bool STATE_JOIN(KeptItemLinked_, __LINE__) =                 \
        RegisterStateItem(&STATE_JOIN(KeptItem_, __LINE__))

#define STATE_ITEM(name, address, size, kind) STATE_ITEM_BY(name, address, size, kind, nullptr)
#define KEEP_STATE(var)                                                                         \
    static_assert(!std::is_pointer_v<std::remove_all_extents_t<decltype(var)>>,                \
                  "a pointer is kept with KEEP_POINTER");                                       \
    STATE_ITEM(#var, &(var), sizeof(var), StatePlain)
#define KEEP_POINTER(var)                                                                       \
    static_assert(std::is_pointer_v<std::remove_all_extents_t<decltype(var)>>,                 \
                  "KEEP_POINTER takes a pointer or an array of them");                          \
    STATE_ITEM(#var, &(var), sizeof(var) / sizeof(void *), StatePointer)
#define KEEP_CALLBACK(var)                                                                      \
    static_assert(std::is_same_v<decltype(&(var)), EventFunction *>, "an EventFunction");      \
    STATE_ITEM(#var, &(var), 1, StateCallback)
#define KEEP_FUNCTION(function) STATE_ITEM(#function, (void *)&(function), 0, StateFunction)
#define KEEP_FUNCTION_EVERY(function, ticks)                                                    \
    static_assert((ticks) % 70 == 0, "keyframes fall on whole seconds");                      \
    STATE_ITEM(#function, (void *)&(function), ticks, StateFunction)
#define LEAVE_STATE(var, why) STATE_ITEM(#var, &(var), sizeof(var), StateLeft)
#define REDRAWN_BY(var, function)                                                               \
    STATE_ITEM_BY(#var, &(var), sizeof(var), StateRedrawn, (const void *)&(function))

// Every registered item, in a fixed order (by file base name, then name), the same on every
// platform and link order.
const std::vector<const StateItem *> &StateItems();
// The kept functions among them, in the same order: a snapshot names a function by its index here.
const std::vector<const StateItem *> &StateFunctions();
// "ripple.cpp:PolarMap": the item's name qualified by its file's base name.
void StateItemName(const StateItem *item, char *out, size_t size);
// A hash of every item's name, kind and size: snapshots are given back only to a build of the
// same shape.
uint64_t StateLayoutSignature();

// The engine's allocator. Blocks are numbered in the order they were made; a snapshot holds
// every live block with its number, and giving it back keeps the blocks that are still alive
// in place, frees those made since and makes again those freed since.
void *EngineAlloc(size_t size);  // nullptr when memory runs out
void EngineFree(void *block);    // nullptr does nothing
// A block that every frame writes before it reads it: a snapshot holds its size, not its
// contents, and one given back leaves them as they are (zeros in a block made again).
void MarkScratchBlock(void *block);

// The allocator's blocks, for the snapshots: each led by its header, the live ones in a list.
struct alignas(16) BlockHeader {
    uint32_t id;
    uint32_t size;
    bool scratch;
    BlockHeader *prev, *next;
};
extern BlockHeader *LiveBlocks;
extern uint32_t NextBlockId;
void *MakeBlock(uint32_t id, size_t size);  // a block numbered id, linked in; nullptr when out
void DropBlock(BlockHeader *header);

// The whole state as bytes: portable between the platforms (numbers little-endian as they
// lie, pointers as block and offset, functions by name). False, with nothing taken, while a
// function pointer holds a function that is not kept (a test's own frame function).
bool CaptureState(std::vector<uint8_t> *out);
// Gives back a snapshot; false when it is not one of this build's (nothing is changed then).
bool RestoreState(const uint8_t *data, size_t size);
