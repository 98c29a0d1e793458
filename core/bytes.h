// Little-endian numbers in byte buffers, read with bounds and written at the end, and the hash
// of a run of bytes: what the snapshots and the keyframe store are made of.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A bounded reader: a read past the end takes nothing, gives zero and clears ok, and every read
// after it does the same, so a run of reads is checked once at its end.
struct ByteReader {
    const uint8_t *p, *end;
    bool ok;
};

size_t BytesLeft(const ByteReader *r);
// The next size bytes, or nullptr when fewer are left.
const uint8_t *TakeBytes(ByteReader *r, size_t size);
uint32_t Take32(ByteReader *r);
uint64_t Take64(ByteReader *r);

void Put32(std::vector<uint8_t> *out, uint32_t v);
void Put64(std::vector<uint8_t> *out, uint64_t v);

// FNV-1a eight bytes at a time, folded, then the rest byte by byte and the length. A keyframe
// store ends with it: its values must stay as they are.
uint64_t HashBytes(const uint8_t *p, size_t size);
