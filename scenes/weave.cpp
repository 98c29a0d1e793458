#include "scenes/weave.h"

bool StartWeave(uint32_t) { return true; }
bool JumpWeave(uint32_t) { return true; }
bool StopWeave(uint32_t) { return true; }
bool ShowLogoPicture(uint32_t) { return true; }
