// A clock and a presenter for measuring the main loop on a model of a slow machine: time
// moves only when the test says so (a frame call costs what the test sets, a present costs
// the compose), so each run is the same whatever else the machine is doing.
#pragma once
#include <cstdint>
#include <vector>

// The model's time, in microseconds since the start.
extern uint64_t ModelNow;
// What each present costs: composing, converting and handing over the frame.
extern uint64_t ModelPresentCost;
// The model's time at each present.
extern std::vector<uint64_t> ModelPresents;
