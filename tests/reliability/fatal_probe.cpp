// A live player (the windowed presenter, live music and clock) whose script reports a fatal
// error once the music has passed its second row: the way out of FatalError, seen from outside.
#include "core/demo.h"
#include "core/presenter.h"

static bool Fail(uint32_t)
{
    FatalError("Probe: a fatal error in the middle of the demo.\n");
}

static const TimelineEvent FailingScript[] = {
    {1, 1, ArmIdleFrame},
    {1, 2, Fail},
    {1, 2, nullptr},
};

int main()
{
    if (!OpenDisplay("Vantrel", 640, 480))
        ExitDemo(1);
    StartDemo(FailingScript, 3);
    while (RunDemoPass()) {
    }
    ExitDemo(0);
}
