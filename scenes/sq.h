// Sq: a textured column twisting on springs.
#pragma once
#include <cstdint>

bool StartSq(uint32_t tick);
bool KickSq(uint32_t tick);
bool StopSq(uint32_t tick);
