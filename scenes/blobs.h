// Blobs: glowing particles under gravity.
#pragma once
#include <cstdint>

bool StartBlobs(uint32_t tick);
