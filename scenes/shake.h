// Shake: the work screen copied to the page with decaying line offsets.
#pragma once
#include <cstdint>

bool StartShake(uint32_t tick);
