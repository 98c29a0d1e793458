// Ripple: a tiling picture rippled and twisted through a polar map.
#pragma once
#include <cstdint>

bool StartRipple(uint32_t tick);
bool StopRipple(uint32_t tick);
