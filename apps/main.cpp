// The two players: the same entry, linked with the windowed or the fullscreen presenter;
// the build names each (VANTREL_PLAYER, the name when argv[0] gives none) and says how it
// shows the demo (VANTREL_PLAYER_SHOWS).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apps/settings.h"
#include "core/demo.h"
#include "core/output_file.h"
#include "core/program.h"
#include "core/signals.h"
#include "core/version.h"
#include "core/viewer_keys.h"
#include "script/script.h"
#include "core/exit.h"
#include "core/presenter.h"

// Runs the demo live in a window or on the full screen, and remembers the viewer's level, mute and
// gentle mode between runs. The saved settings are loaded first and command-line options are laid
// over them, so an option wins over what was remembered. The result is handed to the engine before
// the display opens and the script starts; then passes run until the engine reports the end.
// During that loop the settings flow the other way, from the engine back to the settings file.
static void Usage(FILE *to)
{
    fprintf(to,
            "usage: %s [--from ORDER:ROW] [--volume N] [--gentle] | --help | --version\n"
            "Plays the Vantrel demo " VANTREL_PLAYER_SHOWS " from its first note to its end.\n"
            "Warning: the demo flashes the whole screen white or inverted, in bursts on the\n"
            "beat. If flashing light troubles you, play it with --gentle (or press G).\n"
            "  --from ORDER:ROW  start where the music has passed this position (order and\n"
            "                    row counted from 1): the demo starts from the keyframe\n"
            "                    before it and runs the few ticks on to it unseen\n"
            "  --volume N        the music at N percent, 0 to 100 (otherwise the level\n"
            "                    remembered from the last run, at first 100)\n"
            "  --gentle          gentle mode: the flashes soft, so that no frame is much\n"
            "                    brighter or darker than the one before\n"
            "  --help            this text\n"
            "  --version         the program's name and version\n"
            "Keys:\n"
            "  Escape               quit (so does closing the window)\n",
            ProgramName);
    // The same build constant picks the key list here and the Alt+digit line below, so the help
    // matches the presenter this player is linked with.
    PrintViewerKeys(to, VANTREL_PLAYER_WINDOWED);
    if (VANTREL_PLAYER_WINDOWED)
        fputs("  Alt+1, Alt+2, Alt+4  the window at 1x, 2x or 4x\n", to);
    fputs(
            "The level, mute and gentle mode are remembered in $XDG_CONFIG_HOME/vantrel/\n"
            "settings (else ~/.config/vantrel/settings).\n"
            "Data come from VANTREL.DAT in the working directory, beside the program, or in\n"
            "../share/games/vantrel from the program's folder (where an installed demo keeps\n"
            "it); loose files of the same path in the working directory come first.\n",
            to);
}

int main(int argc, char **argv)
{
    KeepStandardStreams();
    SetProgramName(argv[0], VANTREL_PLAYER);
    // Recognised only as the sole argument: "--gentle --help" reaches the loop below, which
    // refuses --help as unknown and prints the usage on standard error with exit code 1.
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        Usage(stdout);
        return FinishStandardOutput(VANTREL_PLAYER) ? 0 : 1;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("%s " VANTREL_VERSION "\n", ProgramName);
        return FinishStandardOutput(ProgramName) ? 0 : 1;
    }
    PlayerSettings settings = LoadPlayerSettings();
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "--gentle") == 0) {
            settings.gentle = true;
            continue;
        }
        if (strcmp(a, "--from") != 0 && strcmp(a, "--volume") != 0) {
            fprintf(stderr, "%s: unknown option \"%s\"\n", ProgramName, a);
            Usage(stderr);
            return 1;
        }
        // A missing value becomes an empty string, so "--volume" given last fails the check below
        // instead of reading past argv.
        const char *value = i + 1 < argc ? argv[++i] : "";
        if (strcmp(a, "--volume") == 0) {
            char *end;
            long level = strtol(value, &end, 10);
            // The whole text must be a number: "80" passes, while "80x" leaves end at the x and is
            // refused. A number too large for long is clamped by strtol and so fails the range
            // test.
            if (!*value || *end || level < 0 || level > 100) {
                fprintf(stderr, "%s: --volume wants a number from 0 to 100, not \"%s\"\n", ProgramName, value);
                return 1;
            }
            settings.volume = (int32_t)level;
            // Asking for a level also lifts a mute remembered from an earlier run, which would
            // otherwise keep the music silent.
            settings.muted = false;
            continue;
        }
        int32_t order, row;
        if (!ParseScriptPosition(value, &order, &row)) {
            int32_t lastOrder, lastRow;
            ScriptEndPosition(&lastOrder, &lastRow);
            fprintf(stderr, "%s: --from wants ORDER:ROW from 1:1 to the demo's end at %d:%d, such as 40:1\n",
                    ProgramName, (int)lastOrder, (int)lastRow);
            return 1;
        }
        SetStartPosition(order, row);
    }
    // Applied once after all arguments are read, so the order of --volume and --gentle does not
    // matter.
    SetViewerSettings(settings.volume, settings.muted, settings.gentle);
    // Before SDL starts, which then leaves these signals to us.
    WatchSignals();
    if (!OpenDisplay("Vantrel", 640, 480))
        ExitDemo(1);
    SetSceneNames(TimelineSceneName);
    StartDemo(TimelineScript, TimelineScriptRows, PrepareTimelineScript);
    // What the keys change is remembered at once: a run may end any way.
    uint32_t remembered = 0;
    while (RunDemoPass()) {
        // Comparing the change count saves at most once per pass and leaves the file alone while
        // nothing changes.
        if (ViewerSettingsChanges() != remembered) {
            remembered = ViewerSettingsChanges();
            // The values come from the running demo, since the local settings still hold those of
            // the start.
            SavePlayerSettings({DemoVolume(), DemoMuted(), DemoGentle()});
        }
    }
    ExitDemo(DemoExitCode());
}
