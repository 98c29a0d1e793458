#include "scenes/circler.h"

bool StartCircler(uint32_t) { return true; }
bool NextCirclerStage(uint32_t) { return true; }
bool StopCircler(uint32_t) { return true; }
