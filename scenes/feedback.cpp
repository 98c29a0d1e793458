#include "scenes/feedback.h"

bool StartFeedback(uint32_t) { return true; }
bool StopFeedback(uint32_t) { return true; }
