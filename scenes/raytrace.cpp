#include "scenes/raytrace.h"

bool StartRaytrace(uint32_t) { return true; }
bool ResumeRaytrace(uint32_t) { return true; }
bool RaytraceStep(uint32_t) { return true; }
bool StopRaytrace(uint32_t) { return true; }
