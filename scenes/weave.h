// Weave: a picture woven with itself through a colour-mixing table.
#pragma once
#include <cstdint>

bool StartWeave(uint32_t tick);
bool JumpWeave(uint32_t tick);
bool StopWeave(uint32_t tick);
bool ShowLogoPicture(uint32_t tick);
