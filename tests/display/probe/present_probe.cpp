// Shows the known test frame through the presenter it is linked with, as the demo would,
// until the presenter reports a quit request (Escape, close), then closes the display and
// ends with code 0. Prints "presenting" once the first frame went through. Gives up after
// 30 seconds with code 3, should nobody quit it.
#include "core/demo.h"
#include "core/exit.h"
#include "core/program.h"
#include "display/display.h"
#include "tests/display/test_frame.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>

// The players' one way out and their name are the core's, which the probe does not link.
const char *ProgramName = "present_probe";

void ExitDemo(int code)
{
    CloseDisplay();
    exit(code);
}

// Nor the main loop that takes the viewer's requests.
void PostViewerRequest(ViewerRequest, int32_t) {}

static uint32_t Frame[TestFrameWidth * TestFrameHeight];

int main()
{
    for (int y = 0; y < TestFrameHeight; y++)
        for (int x = 0; x < TestFrameWidth; x++)
            Frame[y * TestFrameWidth + x] = TestFramePixel(x, y);
    if (!OpenDisplay("Vantrel", TestFrameWidth, TestFrameHeight))
        return 1;
    Uint32 start = SDL_GetTicks();
    bool announced = false;
    while (SDL_GetTicks() - start < 30000) {
        ProcessDisplayEvents();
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
