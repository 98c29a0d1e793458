// The engine's state as one thing: every variable that decides a future frame or the music is
// registered where it is declared, every buffer comes from the engine's allocator, and a
// snapshot of all of it can be taken and given back (the keyframes of a seek).
//
// A module opts in beside its variables:
//   KEEP_STATE(Name);        plain data: numbers, arrays and structs of them, no pointers
//                            (a bool, or an array of them, is checked to be 0 or 1)
//   KEEP_STATE_IN(Name, Low, High); plain numbers, every one of them within Low..High
//   KEEP_STATE_CHECKED(Name, Check); plain data with a check of its own (below)
//   KEEP_POINTER(Name);      a pointer, or an array of them, into kept state or an engine buffer
//   KEEP_POINTER_CHECKED(Name, Check); the same with a check of its own
//   KEEP_FUNCTION(Function);  a function a kept function pointer may hold (the frame functions);
//   KEEP_FUNCTION_EVERY(Function, Ticks): one whose frames cost enough that keyframes come
//                             every Ticks (a multiple of 70) while it runs, not every 140
//   LEAVE_STATE(Name, "why"); a variable that a snapshot leaves alone, and the reason
//   REDRAWN_BY(Name, Function); a kept variable that Function, as the frame function, writes
//                            whole before it reads it: a snapshot taken then holds zeros for it
// A writable variable of the engine that is none of these fails the registry test.
//
// A snapshot is input: a store of keyframes can be crafted to pass its own checks. So every
// kept value that indexes memory or counts a loop is checked before anything is given back,
// where it is registered: a range, or a check that reads the snapshot through the Restored*
// functions below (its values, where its pointers lead and how far, its frame function). A
// snapshot that fails one is refused whole, the engine unchanged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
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

// Whether the snapshot being checked may be given back, as far as one item is concerned.
typedef bool StateCheck();

struct StateItem {
    const char *file;  // __FILE__ of the registration; its base name qualifies the name
    const char *name;
    void *address;     // the variable, or the function for StateFunction
    uint32_t size;     // bytes; pointers: the count of them
    StateKind kind;
    const void *by;    // StateRedrawn: the frame function that redraws the variable
    StateCheck *check; // run on every snapshot given back; none for most items
    StateItem *next;
};

// Links an item into the registry; a static object's constructor calls it before main.
bool RegisterStateItem(StateItem *item);

#define STATE_JOIN2(a, b) a##b
#define STATE_JOIN(a, b) STATE_JOIN2(a, b)
#define STATE_ITEM_CHECKED(name, address, size, kind, by, ...)                                  \
    static StateItem STATE_JOIN(KeptItem_, __LINE__) = {                                        \
        __FILE__, name, (void *)(address), (uint32_t)(size), kind, by, __VA_ARGS__, nullptr};   \
    [[maybe_unused]] static const bool STATE_JOIN(KeptItemLinked_, __LINE__) =                 \
        RegisterStateItem(&STATE_JOIN(KeptItem_, __LINE__))
#define STATE_ITEM_BY(name, address, size, kind, by)                                           \
    STATE_ITEM_CHECKED(name, address, size, kind, by, nullptr)

#define STATE_ITEM(name, address, size, kind) STATE_ITEM_BY(name, address, size, kind, nullptr)
#define STATE_PLAIN(var)                                                                        \
    static_assert(!std::is_pointer_v<std::remove_all_extents_t<decltype(var)>>,                \
                  "a pointer is kept with KEEP_POINTER")
// Any other byte in a bool is undefined behaviour the moment it is read.
#define KEEP_STATE(var)                                                                         \
    STATE_PLAIN(var);                                                                           \
    STATE_ITEM_CHECKED(#var, &(var), sizeof(var), StatePlain, nullptr,                         \
                       (std::is_same_v<std::remove_all_extents_t<decltype(var)>, bool>          \
                            ? +[] { return RestoredBools(&(var), sizeof(var)); }               \
                            : nullptr))
#define KEEP_STATE_IN(var, low, high)                                                           \
    STATE_PLAIN(var);                                                                           \
    static_assert(std::is_arithmetic_v<std::remove_all_extents_t<decltype(var)>>,              \
                  "a range is for numbers");                                                    \
    STATE_ITEM_CHECKED(#var, &(var), sizeof(var), StatePlain, nullptr,                         \
                       +[] { return RestoredWithin(var, low, high); })
// The check is a bool() (a function or a lambda): it reads the snapshot's values, its own and
// any others it depends on.
#define KEEP_STATE_CHECKED(var, ...)                                                            \
    STATE_PLAIN(var);                                                                           \
    STATE_ITEM_CHECKED(#var, &(var), sizeof(var), StatePlain, nullptr, __VA_ARGS__)
#define STATE_POINTER(var)                                                                      \
    static_assert(std::is_pointer_v<std::remove_all_extents_t<decltype(var)>>,                 \
                  "KEEP_POINTER takes a pointer or an array of them")
#define KEEP_POINTER(var)                                                                       \
    STATE_POINTER(var);                                                                         \
    STATE_ITEM(#var, &(var), sizeof(var) / sizeof(void *), StatePointer)
#define KEEP_POINTER_CHECKED(var, ...)                                                          \
    STATE_POINTER(var);                                                                         \
    STATE_ITEM_CHECKED(#var, &(var), sizeof(var) / sizeof(void *), StatePointer, nullptr,      \
                       __VA_ARGS__)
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

// While a snapshot is checked: the value it holds for a kept variable (or for an element or
// member of one), copied out of it.
void CopyRestored(const void *variable, void *out, size_t size);
template <class T> T RestoredValue(const T &variable)
{
    static_assert(std::is_trivially_copyable_v<T> && !std::is_same_v<T, bool>,
                  "plain numbers; bools are checked by KEEP_STATE");
    T value;
    CopyRestored(&variable, &value, sizeof value);
    return value;
}
// Whether the snapshot's bytes for a kept variable (or a bool member: size 1) are all 0 or 1.
bool RestoredBools(const void *variable, size_t size);
// Whether a number lies within low..high; never for a NaN.
template <class T, class L, class H> bool Within(T value, L low, H high)
{
    if constexpr (std::is_floating_point_v<T>)
        return value >= (double)low && value <= (double)high;
    else
        return (int64_t)value >= (int64_t)low && (int64_t)value <= (int64_t)high;
}
// Whether each number of a kept variable (or an array of them) lies within low..high.
template <class T, class L, class H> bool RestoredWithin(const T &variable, L low, H high)
{
    using Number = std::remove_cv_t<std::remove_all_extents_t<T>>;
    Number values[sizeof(T) / sizeof(Number)];  // copied out whole: one look-up
    CopyRestored(&variable, values, sizeof values);
    for (Number v : values)
        if (!Within(v, low, high))
            return false;
    return true;
}
// The bytes the snapshot's kept pointer (or an element of a kept array of them) may reach:
// from where it points to the end of the variable or block it points into; -1 for none.
int64_t RestoredPointerRoom(const void *pointerVariable);
template <class T> int64_t RestoredRoom(T *const &pointer) { return RestoredPointerRoom(&pointer); }
// Whether the snapshot's kept pointer is none or the start of an engine block of at least
// bytes: what a module frees, and reads as that many bytes of its own type.
bool RestoredPointerBlock(const void *pointerVariable, int64_t bytes);
template <class T> bool RestoredBlock(T *const &pointer, int64_t bytes)
{
    return RestoredPointerBlock(&pointer, bytes);
}
// The snapshot's bytes from where its kept pointer points to the end of the block or variable
// it points into, and how many; nullptr for none, or for a block whose contents it does not
// hold. Read them with memcpy: they keep no alignment.
const uint8_t *RestoredPointerBytes(const void *pointerVariable, int64_t *size);
template <class T> const uint8_t *RestoredBytes(T *const &pointer, int64_t *size)
{
    return RestoredPointerBytes(&pointer, size);
}
// Whether every whole T in the snapshot's bytes from where its kept pointer points passes ok
// (a table whose contents index memory); true for none.
template <class T, class P, class F> bool RestoredEach(P *const &pointer, F ok)
{
    int64_t size;
    const uint8_t *bytes = RestoredBytes(pointer, &size);
    for (int64_t at = 0; bytes && at + (int64_t)sizeof(T) <= size; at += sizeof(T)) {
        T value;
        memcpy(&value, bytes + at, sizeof value);
        if (!ok(value))
            return false;
    }
    return true;
}
// Whether the snapshot's kept pointer points at target, a place in a kept variable.
bool RestoredPointerAt(const void *pointerVariable, const void *target);
template <class T> bool RestoredPointsAt(T *const &pointer, const void *target)
{
    return RestoredPointerAt(&pointer, target);
}
// The function the snapshot's kept function pointer holds (KEEP_CALLBACK).
EventFunction RestoredCallback(const EventFunction &variable);
// A scene's buffers, as its check reads them: each kept pointer none or the start of a block of
// its size, and every one of them there while frame is the frame function.
struct RestoredBuffer {
    const void *pointerVariable;
    int64_t bytes;
};
bool RestoredSceneBuffers(EventFunction frame, std::initializer_list<RestoredBuffer> buffers);

// Every registered item, in a fixed order (by file base name, then name), the same on every
// platform and link order.
const std::vector<const StateItem *> &StateItems();
// The items a snapshot lays out, in the same order: all but those left alone, whose set
// depends on which of the program's modules are linked (an output file's, a player's).
const std::vector<const StateItem *> &SnapshotItems();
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
