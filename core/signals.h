// What the operating system asks of a running player: to end (SIGTERM, SIGHUP, SIGINT), and
// the continue after a stop (SIGCONT). The handlers only note what came; the main loop and
// the clock take it at their next pass, so every end goes through the one way out.
#pragma once

// Installs the handlers; a signal the program was started with ignored (nohup) stays ignored.
// Where the system has no such signal the call leaves it alone.
void WatchSignals();
// The signal that asked the program to end, or 0. Stays set once received.
int ReceivedEndSignal();
// True once after each continue.
bool TakeContinueSignal();
