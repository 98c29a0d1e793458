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
            "usage: %s [--from ORDER:ROW] | --help | --version\n"
            "Plays the Vantrel demo " VANTREL_PLAYER_SHOWS " from its first note to its end.\n"
            "  --from ORDER:ROW  start where the music has passed this position (order and\n"
            "                    row counted from 1): the demo starts from the keyframe\n"
            "                    before it and runs the few ticks on to it unseen\n"
            "  --help            this text\n"
            "  --version         the program's name and version\n"
            "Keys:\n"
            "  Escape               quit (so does closing the window)\n"
            "  Space, P             pause and go on\n"
            "  Left, Right          5 seconds back, on (paused, it stays paused)\n"
            "  Down, Up             a minute back, on\n"
            "  Home                 the start\n"
            "  Page Up, Page Down   the previous scene (this one's start, early in it the\n"
            "                       one before's), the next scene\n"
            "  , and . (comma, full stop)\n"
            "                       while paused: one tick back, on\n"
            "  S, F12               screenshot: the frame shown as vantrel-ORDER-ROW-TICK.png\n"
            "                       in $XDG_PICTURES_DIR, else ~/Pictures, else here\n"
            "  I, Tab               show or hide where the demo is (order, row, tick, time,\n"
            "                       scene, frames presented per second)\n"
            "%s"
            "Data come from VANTREL.DAT in the working directory, beside the program, or in\n"
            "../share/games/vantrel from the program's folder (where an installed demo keeps\n"
            "it); loose files of the same path in the working directory come first.\n",
            ProgramName,
            VANTREL_PLAYER_WINDOWED ? "  F, F11, Alt+Enter    fullscreen and back\n"
                                      "  Alt+1, Alt+2, Alt+4  the window at 1x, 2x or 4x\n"
                                    : "");
}

int main(int argc, char **argv)
{
    KeepStandardStreams();
    SetProgramName(argv[0], VANTREL_PLAYER);
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        Usage(stdout);
        return FinishStandardOutput(VANTREL_PLAYER) ? 0 : 1;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("%s " VANTREL_VERSION "\n", ProgramName);
        return FinishStandardOutput(ProgramName) ? 0 : 1;
    }
    if (argc > 1) {
        int32_t order, row;
        if (strcmp(argv[1], "--from") != 0) {
            fprintf(stderr, "%s: unknown option \"%s\"\n", ProgramName, argv[1]);
            Usage(stderr);
            return 1;
        }
        if (argc != 3 || !ParseScriptPosition(argv[2], &order, &row)) {
            int32_t lastOrder, lastRow;
            ScriptEndPosition(&lastOrder, &lastRow);
            fprintf(stderr, "%s: --from wants ORDER:ROW from 1:1 to the demo's end at %d:%d, such as 40:1\n",
                    ProgramName, (int)lastOrder, (int)lastRow);
            return 1;
        }
        SetStartPosition(order, row);
    }
    // Before SDL starts, which then leaves these signals to us.
    WatchSignals();
    if (!OpenDisplay("Vantrel", 640, 480))
        ExitDemo(1);
    SetSceneNames(TimelineSceneName);
    StartDemo(TimelineScript, TimelineScriptRows, PrepareTimelineScript);
    while (RunDemoPass()) {
    }
    ExitDemo(DemoExitCode());
}
