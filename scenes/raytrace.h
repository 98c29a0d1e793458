// Ray tracer: spheres and planes traced adaptively.
#pragma once
#include <cstdint>

bool StartRaytrace(uint32_t tick);
bool ResumeRaytrace(uint32_t tick);
bool RaytraceStep(uint32_t tick);
bool StopRaytrace(uint32_t tick);
