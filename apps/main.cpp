// The two players: the same entry, linked with the windowed or the fullscreen presenter.
#include "core/demo.h"
#include "display/display.h"

int main()
{
    if (!OpenDisplay("Vantrel", 640, 480))
        ExitDemo(1);
    StartDemo(TimelineScript, TimelineScriptRows);
    while (RunDemoPass()) {
    }
    ExitDemo(0);
}
