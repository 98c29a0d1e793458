// Feedback: a picture rotating and zooming into itself.
#pragma once
#include <cstdint>

bool StartFeedback(uint32_t tick);
bool StopFeedback(uint32_t tick);
