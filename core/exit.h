// The ways out of a program that plays the demo. Every exit after start-up goes through
// ExitDemo, so the machine is given back the same way whatever ends the run.
#pragma once

// Stops and frees the audio (its mixer has finished when this returns), closes the display
// (its mode and the screen saver given back), flushes the standard streams and ends the
// process with code. Safe from any state: what was never opened is left alone.
[[noreturn]] void ExitDemo(int code);

// Prints a banner line and the printf-style message on standard output (standard error once
// ReportErrorsOnStandardError was called) and leaves through ExitDemo with code 1.
[[noreturn]] void FatalError(const char *format, ...) __attribute__((format(printf, 1, 2)));
// For the offline tools, whose standard output carries data a script reads.
void ReportErrorsOnStandardError();
