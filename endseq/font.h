// The bitmap font of the end text.
#pragma once
#include <cstdint>

struct Font {
    uint16_t flags;
    uint8_t fixedWidth;
    uint8_t height;
    uint8_t *data;
    uint32_t length;
    uint16_t *glyphOffsets;
};

extern Font TextFont;

bool LoadFont(Font *font, const char *name);
