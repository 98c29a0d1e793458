// Circler: a tunnel through the shared polar map, in four stages.
#pragma once
#include <cstdint>

bool StartCircler(uint32_t tick);
bool NextCirclerStage(uint32_t tick);
bool StopCircler(uint32_t tick);
