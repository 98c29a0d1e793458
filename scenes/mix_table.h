// The weave's colour-mixing table and its saved form, shared by the scene and by mkdata,
// which ships it in the data set as "GFX\weave.mix".
//
// The saved form is the 65536-byte table, the 768-byte palette it was computed from, and a
// checksum of both (CRC-32, little-endian). It is used only when the palette is the one in use
// and the checksum holds, so a table from another data set, a torn write or a damaged member
// is computed again, never used.
#pragma once
#include <cstdint>
#include <string>

enum { MixTableBytes = 65536, MixFileBytes = MixTableBytes + 768 + 4 };

// Fills table (256 x 256) so that entry a * 256 + b is the palette index nearest to two
// thirds of colour a plus one third of colour b; on equal distances the lowest index.
void ComputeMixTable(const uint8_t *palette, uint8_t *table);

// The saved form of table and palette (MixFileBytes), and back: false when the bytes are
// not a whole saved table of this palette.
void PackMixFile(const uint8_t *table, const uint8_t *palette, uint8_t *file);
bool UnpackMixFile(const uint8_t *file, int32_t size, const uint8_t *palette, uint8_t *table);

// Where a table computed at run time is kept for later runs: the user's cache folder
// ($XDG_CACHE_HOME/vantrel, else ~/.cache/vantrel; %LOCALAPPDATA%\vantrel on Windows), one
// file per palette. Empty where there is none (the web page keeps the table in memory).
std::string MixCachePath(const uint8_t *palette);
// Writes the saved form there under a temporary name and renames it into place, so a reader
// sees a whole file or none; false when it could not (the table is then just not kept).
bool SaveMixFile(const std::string &path, const uint8_t *file);
