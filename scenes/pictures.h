// Still pictures shown full screen or centred in 640x480.
#pragma once
#include <cstdint>

bool ShowFullPicture(uint32_t tick);
bool ShowCentredPicture(uint32_t tick);
