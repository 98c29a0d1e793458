// Beams: additive light beams swinging around the screen.
#pragma once
#include <cstdint>

bool StartBeams(uint32_t tick);
bool ReverseBeams(uint32_t tick);
bool ResumeBeams(uint32_t tick);
