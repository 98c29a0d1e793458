// The presenter seam on the model's time: each present costs ModelPresentCost and nothing
// waits for a refresh, so the loop's own pace shows.
#include "core/presenter.h"
#include "core/viewer_input.h"
#include "tests/core/catchup/model.h"

uint64_t ModelPresentCost;
std::vector<uint64_t> ModelPresents;

bool OpenDisplay(const char *, int, int) { return true; }
void CloseDisplay() {}
int ProcessDisplayEvents(ViewerInput *, int) { return 0; }
bool DisplayWantsFrame() { return true; }
bool DisplayQuitRequested() { return false; }

bool PresentFrame(const uint32_t *)
{
    ModelNow += ModelPresentCost;
    ModelPresents.push_back(ModelNow);
    return true;
}

// No viewer here.
void IdleDisplay() {}
void ToggleFullscreen() {}
void SaveScreenshot(const uint32_t *, int, int, const char *) {}
