/*
 * Builds and splits integers with shifts, so the stored order does not depend on the host; every
 * number read passes through the one bounds check in TakeBytes.
 */
#include "core/bytes.h"

#include <cstring>

size_t BytesLeft(const ByteReader *r) { return (size_t)(r->end - r->p); }

const uint8_t *TakeBytes(ByteReader *r, size_t size)
{
    if (!r->ok || (size_t)(r->end - r->p) < size) {
        r->ok = false;
        return nullptr;
    }
    const uint8_t *at = r->p;
    r->p += size;
    return at;
}

uint32_t Take32(ByteReader *r)
{
    const uint8_t *b = TakeBytes(r, 4);
    return b ? (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24 : 0;
}

uint64_t Take64(ByteReader *r)
{
    uint64_t lo = Take32(r);
    // The low half is taken in a statement of its own, as the two operands of an or may be
    // evaluated in either order.
    return lo | (uint64_t)Take32(r) << 32;
}

void Put32(std::vector<uint8_t> *out, uint32_t v)
{
    uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    out->insert(out->end(), b, b + 4);
}

void Put64(std::vector<uint8_t> *out, uint64_t v)
{
    Put32(out, (uint32_t)v);
    Put32(out, (uint32_t)(v >> 32));
}

uint64_t HashBytes(const uint8_t *p, size_t size)
{
    uint64_t h = 0xCBF29CE484222325ull;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t v;
        memcpy(&v, p + i, 8);
        h = (h ^ v) * 0x100000001B3ull;
        // Multiplying carries changes only upward; this brings high bits back down.
        h ^= h >> 29;
    }
    for (; i < size; i++)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h ^ size;
}
