#include "scenes/beams.h"

bool StartBeams(uint32_t) { return true; }
bool ReverseBeams(uint32_t) { return true; }
bool ResumeBeams(uint32_t) { return true; }
