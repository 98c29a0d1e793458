// Shared numeric kit: the fixed-point cosine table, its multiply, and the two
// deterministic generators (the shake's and the C library's rand sequence).
#pragma once
#include <cstdint>

// 2.30 fixed-point cosine, 4096 entries per turn. A 16-bit angle a reads
// SineTable[(a & 0xFFFF) >> 4]; add 0x4000 to the angle for the sine.
extern int32_t SineTable[4096];

void BuildSineTable();
int32_t FixMul30(int32_t a, int32_t b);
uint32_t NoiseRandom();
int LibraryRandom();

// Every picture-sized buffer comes from here: length bytes of the engine's allocator, each
// byte filled with one LibraryRandom draw, so later particle start positions depend on every
// call. Released with EngineFree() (core/state.h). Returns nullptr when the allocation fails.
uint8_t *AllocNoise(int32_t length);
