// The program's life: start-up, main loop, shut-down, fatal errors.
#pragma once
#include <cstdint>
#include "core/timeline.h"

extern uint32_t Tick;  // 1/70 s since ResetClock, read once per pass

// The main loop over any script; RunDemo (script/script.h) runs it over the TimelineScript.
void RunScript(const TimelineEvent *script, int rows);

[[noreturn]] void FatalError(const char *format, ...) __attribute__((format(printf, 1, 2)));
