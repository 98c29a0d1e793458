// Every program answers --help (usage on stdout, code 0) and --version (name and the project's
// one version, code 0); an unknown option gets the usage on stderr and code 1.
#include <gtest/gtest.h>

#include <cstring>

#include "core/version.h"
#include "tests/support/child_run.h"

TEST(Options, HelpVersionAndUnknownOptions)
{
    for (const char *program : {"demo_window", "demo_fullscreen", "demo_render", "datpack", "mkdata", "mathcheck",
                                "keystat"}) {
        SCOPED_TRACE(program);
        // No display is needed: the options are answered before anything opens.
        const std::string run = "DISPLAY= '" + BuildDirectory() + "/" + program + "' ";
        int status;
        std::string out = RunCommand(run + "--help 2>/dev/null", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out.rfind(std::string("usage: ") + program, 0), 0u) << out;
        if (out.find("--from") != std::string::npos) {  // a start is a keyframe's restore, not a run from the start
            EXPECT_NE(out.find("keyframe"), std::string::npos) << out;
        }
        out = RunCommand(run + "--version 2>/dev/null", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, std::string(program) + " " VANTREL_VERSION "\n");
        out = RunCommand(run + "--no-such-option 2>&1 >/dev/null", &status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(out.find("unknown option \"--no-such-option\""), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("usage: ") + program), std::string::npos) << out;
        EXPECT_EQ(RunCommand(run + "--no-such-option 2>/dev/null"), "");
    }
}

// The players' --from takes ORDER:ROW from 1:1 to the demo's end; anything else is refused before a
// window opens.
TEST(Options, PlayersRefuseABadStartPosition)
{
    for (const char *program : {"demo_window", "demo_fullscreen"})
        for (const char *bad : {"--from", "--from 0:1", "--from 40", "--from 40:x", "--from 40:1 more", "--from :1", "--from 999:1"}) {
            SCOPED_TRACE(std::string(program) + " " + bad);
            int status;
            std::string out = RunCommand("DISPLAY= '" + BuildDirectory() + "/" + program + "' " + bad + " 2>&1", &status);
            EXPECT_EQ(status, 1);
            // A word after a good position is an option of its own, and not one the players know.
            const char *says = strstr(bad, "more") ? "unknown option \"more\"" : "--from wants ORDER:ROW";
            EXPECT_NE(out.find(says), std::string::npos) << out;
        }
}
