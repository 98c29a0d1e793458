#include "scenes/shake.h"

bool StartShake(uint32_t) { return true; }
