// Keyframes: the engine's whole state captured and restored, for seeking and starting anywhere.
#include "core/demo.h"

void SeekDemo(uint32_t) {}
uint32_t DemoShownTick() { return 0; }
uint32_t DemoEndTick() { return 0; }
int DemoChapterCount() { return 0; }
uint32_t DemoChapterTick(int) { return 0; }
const char *DemoChapterName(int) { return ""; }
