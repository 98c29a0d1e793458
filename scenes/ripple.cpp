#include "scenes/ripple.h"

bool StartRipple(uint32_t) { return true; }
bool StopRipple(uint32_t) { return true; }
