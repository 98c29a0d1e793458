/*
 * Turns a table of differences into cosines and runs two repeatable generators with separate
 * state, so draws from one do not shift the other. BuildSineTable must run before SineTable is
 * read.
 */
#include "core/numeric.h"

#include <cstdlib>

#include "core/state.h"

// Third differences of the table until BuildSineTable sums them up in place.
int32_t SineTable[4096] = {
#include "sine_diffs.inc"
};

static uint32_t NoiseS0 = 0x7834348B, NoiseS1 = 0x78ED7F34, NoiseS2 = 0xA78332BF;
static uint32_t LibraryRandomState = 1;
KEEP_STATE(NoiseS0);
KEEP_STATE(NoiseS1);
KEEP_STATE(NoiseS2);
KEEP_STATE(LibraryRandomState);
LEAVE_STATE(SineTable, "summed once at start-up, then only read");

static bool SineTableBuilt;
LEAVE_STATE(SineTableBuilt, "the table is summed once per process");

void BuildSineTable()
{
    if (SineTableBuilt)  // summing again would corrupt the table
        return;
    SineTableBuilt = true;
    uint32_t *t = (uint32_t *)SineTable;
    // Each pass is a running sum: 1, 0, 0 becomes 1, 1, 1, then 1, 2, 3, then 1, 3, 6.
    for (int pass = 0; pass < 3; pass++)
        for (int i = 1; i < 4096; i++)
            t[i] += t[i - 1];
}

int32_t FixMul30(int32_t a, int32_t b)
{
    // The 64-bit product keeps the high bits: 1<<29 (0.5) squared gives 1<<28 (0.25).
    return (int32_t)(((int64_t)a * b) >> 30);
}

static uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
static uint32_t RotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

uint32_t NoiseRandom()
{
    // Order matters: each word mixes in the one just updated.
    NoiseS0 = RotateLeft(NoiseS0 + 0xB35FA137u, 2);
    NoiseS1 = RotateRight(NoiseS1 + 0x354C63F7u + NoiseS0, 1);
    NoiseS2 = NoiseS2 + 0x067B784Bu - NoiseS1;
    return (NoiseS0 ^ NoiseS2) + NoiseS1;
}

int LibraryRandom()
{
    // From state 1 the next is 2745024, which returns 41.
    LibraryRandomState = LibraryRandomState * 214013u + 2531011u;
    return (int)((LibraryRandomState >> 16) & 0x7FFF);
}

uint8_t *AllocNoise(int32_t length)
{
    // Failing here or at allocation draws nothing, leaving the sequence unmoved.
    if (length < 0)
        return nullptr;
    uint8_t *p = (uint8_t *)EngineAlloc((size_t)length);
    if (!p)
        return nullptr;
    for (int32_t k = 0; k < length; k++)
        p[k] = (uint8_t)LibraryRandom();
    return p;
}
