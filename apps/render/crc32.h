// zlib's CRC-32 (reflected, polynomial 0xEDB88320): the same values as its crc32() and
// crc32_combine(), computed by our own code on every platform. Where the processor multiplies
// without carries (PCLMULQDQ, VPCLMULQDQ), the data is folded 64 or 256 bytes at a time.
#pragma once
#include <cstddef>
#include <cstdint>

enum CrcMethod {
    CrcTables,      // eight table lookups per eight bytes; any processor
    CrcFold128,     // x86-64 PCLMULQDQ (AVX encoding) on 128-bit registers
    CrcFold512,     // x86-64 VPCLMULQDQ on 512-bit registers (AVX-512)
};

// The fastest method this processor runs.
CrcMethod BestCrcMethod();

// Continues crc (0 to start) over size bytes.
uint32_t Crc32(uint32_t crc, const void *data, size_t size);
uint32_t Crc32With(CrcMethod method, uint32_t crc, const void *data, size_t size);

// Appending: the CRC of A followed by B from the CRCs of both and an operator made once for
// B's length. CRCs and operators are polynomials modulo the CRC's; they add by exclusive or.
uint32_t CrcShiftOperator(uint64_t bytes);
uint32_t CrcAppend(uint32_t crcA, uint32_t crcB, uint32_t shiftOperator);
uint32_t CrcMultiply(uint32_t a, uint32_t b);

// Multiplying by one polynomial again and again: four table lookups each time.
struct CrcMultiplier {
    uint32_t byByte[4][256];
};
void MakeCrcMultiplier(uint32_t polynomial, CrcMultiplier *multiplier);
inline uint32_t ApplyCrcMultiplier(const CrcMultiplier &m, uint32_t value)
{
    return m.byByte[0][value & 0xFF] ^ m.byByte[1][value >> 8 & 0xFF] ^ m.byByte[2][value >> 16 & 0xFF] ^
           m.byByte[3][value >> 24];
}
