// Feedback: a picture rotating and zooming into itself.
#pragma once
#include <cstdint>

bool StartFeedback(uint32_t tick);
bool FeedbackFrame(uint32_t tick);
bool StopFeedback(uint32_t tick);

// Renders count pixels (a positive multiple of 4) into target: each becomes the average,
// rounded down, of itself and the source texel under (u, v), 8.24 coordinates that wrap at
// 256 and step by (du, dv) per pixel.
void RenderFeedbackRow(uint8_t *target, int32_t count, uint32_t u, uint32_t v, uint32_t du,
                       uint32_t dv);

// The 256x256 buffer RenderFeedbackRow samples from (the previous frame).
extern uint8_t *FeedbackSource;
