#include "core/signals.h"

#include <csignal>

#include "core/state.h"

static volatile sig_atomic_t EndSignal;
static volatile sig_atomic_t Continued;
LEAVE_STATE(EndSignal, "the process's");
LEAVE_STATE(Continued, "the process's");

static void NoteEndSignal(int signo)
{
    EndSignal = signo;
    // A second one ends the process at once, should the loop be stuck where it cannot look.
    signal(signo, SIG_DFL);
}

static void NoteContinue(int)
{
    Continued = 1;
}

static void Watch(int signo, void (*handler)(int))
{
    if (signal(signo, handler) == SIG_IGN)
        signal(signo, SIG_IGN);
}

void WatchSignals()
{
    Watch(SIGTERM, NoteEndSignal);
    Watch(SIGINT, NoteEndSignal);
    // Windows has neither a hang-up nor job control.
#ifdef SIGHUP
    Watch(SIGHUP, NoteEndSignal);
#endif
#ifdef SIGCONT
    Watch(SIGCONT, NoteContinue);
#endif
}

int ReceivedEndSignal()
{
    return EndSignal;
}

bool TakeContinueSignal()
{
    if (!Continued)
        return false;
    Continued = 0;
    return true;
}
