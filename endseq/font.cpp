#include "endseq/font.h"

Font TextFont;

bool LoadFont(Font *font, const char *name)
{
    (void)name;
    font->data = nullptr;
    font->glyphOffsets = nullptr;
    return false;
}
