// The two players: the same entry, linked with the windowed or the fullscreen presenter;
// the build names each (VANTREL_PLAYER, the name when argv[0] gives none) and says how it
// shows the demo (VANTREL_PLAYER_SHOWS).
#include <cstdio>
#include <cstring>

#include "core/demo.h"
#include "core/output_file.h"
#include "core/program.h"
#include "core/signals.h"
#include "core/version.h"
#include "script/script.h"
#include "display/display.h"

static void Usage(FILE *to)
{
    fprintf(to,
            "usage: %s [--help | --version]\n"
            "Plays the Vantrel demo " VANTREL_PLAYER_SHOWS " from its first note to its end.\n"
            "  --help       this text\n"
            "  --version    the program's name and version\n"
            "Keys: Escape quits (so does closing the window); in the windowed player Alt+1,\n"
            "Alt+2 and Alt+4 zoom the window to 1x, 2x or 4x.\n"
            "Data come from VANTREL.DAT in the working directory, beside the program, or in\n"
            "../share/games/vantrel from the program's folder (where an installed demo keeps\n"
            "it); loose files of the same path in the working directory come first.\n",
            ProgramName);
}

int main(int argc, char **argv)
{
    KeepStandardStreams();
    SetProgramName(argv[0], VANTREL_PLAYER);
    if (argc > 1) {
        if (argc == 2 && strcmp(argv[1], "--help") == 0) {
            Usage(stdout);
            return FinishStandardOutput(VANTREL_PLAYER) ? 0 : 1;
        }
        if (argc == 2 && strcmp(argv[1], "--version") == 0) {
            printf("%s " VANTREL_VERSION "\n", ProgramName);
            return FinishStandardOutput(ProgramName) ? 0 : 1;
        }
        fprintf(stderr, "%s: unknown option \"%s\"\n", ProgramName, argv[1]);
        Usage(stderr);
        return 1;
    }
    // Before SDL starts, which then leaves these signals to us.
    WatchSignals();
    if (!OpenDisplay("Vantrel", 640, 480))
        ExitDemo(1);
    StartDemo(TimelineScript, TimelineScriptRows, PrepareTimelineScript);
    while (RunDemoPass()) {
    }
    ExitDemo(DemoExitCode());
}
