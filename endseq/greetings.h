// The end sequence: warped background, greeting logos, end text pages.
#pragma once
#include <cstdint>

bool PrepareEndSequence(uint32_t tick);
bool StartEndSequence(uint32_t tick);
