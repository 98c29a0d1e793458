#include "scenes/sq.h"

bool StartSq(uint32_t) { return true; }
bool KickSq(uint32_t) { return true; }
bool StopSq(uint32_t) { return true; }
