// The demo's keyframes: the engine's whole state at every KeyframeInterval-th tick, once its
// script rows have fired and before its frame call, held as pages shared between keyframes (what did not change is held once). They
// come from the store beside the data set, made by the build; a store that is missing, damaged
// or made for another build or data set is refused in one line, and the keyframes are then
// made as the demo plays.
#pragma once
#include <cstddef>
#include <cstdint>

// A keyframe every KeyframeInterval ticks, or as often as the frame function running asks
// (KEEP_FUNCTION_EVERY): a seek then runs few enough ticks on wherever it lands.
enum { KeyframeInterval = 140 };

// Before start-up, in the programs that play the demo's own script: its keyframes are in the
// store of this name beside the archive start-up opens ("VANTREL.KEY"). Without one (a test's
// script) they are made as the demo plays, without a word.
void UseKeyframeStore(const char *name);
// At start-up: the store, or the keyframes made as the demo plays when it cannot be used (one
// line on stderr says why).
void LoadKeyframes(int scriptRows);
// Before start-up, on the page: the store comes once the first picture is up, so its absence at
// start-up is said nothing of; LoadKeyframes takes it when it comes, and
// ReportKeyframeStoreMissing says the one line when it does not.
void ExpectKeyframeStoreLater();
void ReportKeyframeStoreMissing();
// Before start-up: the store is passed over and every keyframe made anew (the build's run that
// writes the store).
void RemakeKeyframes();
// Whether keyframes are used at all (a run whose every tick is not a pass of its own, such as
// a capture below 70 frames per second, does without).
void UseKeyframes(bool use);

// Tick's rows fired and every earlier tick called: keeps a keyframe when one is due and not
// yet kept. order and row are the music's position then.
void NoteKeyframeTick(uint32_t tick, int32_t order, int32_t row);
// A row of the script fired at tick; the end of the script at tick.
void NoteScriptRow(int row, uint32_t tick);
void NoteScriptEnd(uint32_t tick);

// The latest keyframe at or before tick; false when there is none.
bool FindKeyframe(uint32_t tick, uint32_t *keyTick);
// The latest keyframe whose music has not passed order:row; false when there is none.
bool FindKeyframeBeforePosition(int32_t order, int32_t row, uint32_t *keyTick);
// Gives the engine the state of the latest keyframe from lowest to tick, and its tick. A
// keyframe that does not unpack or fit (a store damaged in a way its own checks passed) is
// dropped for the one before, and keyframes are made as the demo plays from then on (one line
// on stderr says so). False, the engine unchanged, when no keyframe there fits.
bool RestoreKeyframeBefore(uint32_t tick, uint32_t lowest, uint32_t *keyTick);

// The ticks the script's rows fired at (UINT32_MAX where not known), and where it ended (0 when
// not known).
uint32_t ScriptRowTick(int row);
uint32_t ScriptEndTick();

// The hash a store closes with, over all the bytes before it.
uint64_t KeyframeStoreHash(const uint8_t *data, size_t size);
// Writes the keyframes, the rows' ticks and the end as a store; false with a line on stderr.
bool SaveKeyframes(const char *path);
// The bytes the keyframes take in memory, and their count.
size_t KeyframeMemory();
int KeyframeCount();
