#include "endseq/greetings.h"

bool PrepareEndSequence(uint32_t) { return true; }
bool StartEndSequence(uint32_t) { return true; }
