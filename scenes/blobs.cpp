#include "scenes/blobs.h"

bool StartBlobs(uint32_t) { return true; }
