// A fatal error's banner and message: on standard output in the players, on standard error in
// the offline tools, whose standard output carries the hashes and chapters a script reads.
#include <gtest/gtest.h>

#include "core/exit.h"

TEST(FatalError, OfflineToolsReportOnStandardError)
{
    EXPECT_EXIT(
        {
            ReportErrorsOnStandardError();
            FatalError("Probe: %d bytes short.\n", 42);
        },
        testing::ExitedWithCode(1), "\xE2\x94\x80 ERROR \xE2\x94\x80.*\nProbe: 42 bytes short.");
}
