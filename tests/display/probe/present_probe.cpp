// Shows the known test frame through the presenter it is linked with, as the demo would,
// until the presenter reports a quit request (Escape, close), then closes the display and
// ends with code 0. Prints "presenting" once the first frame went through. Gives up after
// 30 seconds with code 3, should nobody quit it.
#include "core/program.h"
#include "core/presenter.h"
#include "core/viewer_input.h"
#include "tests/display/test_frame.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>

static uint32_t Frame[TestFrameWidth * TestFrameHeight];

int main()
{
    SetProgramName(nullptr, "present_probe");
    for (int y = 0; y < TestFrameHeight; y++)
        for (int x = 0; x < TestFrameWidth; x++)
            Frame[y * TestFrameWidth + x] = TestFramePixel(x, y);
    if (!OpenDisplay("Vantrel", TestFrameWidth, TestFrameHeight))
        return 1;
    Uint32 start = SDL_GetTicks();
    bool announced = false;
    while (SDL_GetTicks() - start < 30000) {
        ViewerInput requests[8];
        ProcessDisplayEvents(requests, 8);
        if (DisplayQuitRequested()) {
            CloseDisplay();
            return 0;
        }
        PresentFrame(Frame);
        if (!announced) {
            puts("presenting");
            fflush(stdout);
            announced = true;
        }
        // Leaves the shared processor to the X server and the test where vsync does not pace.
        SDL_Delay(2);
    }
    CloseDisplay();
    return 3;
}
