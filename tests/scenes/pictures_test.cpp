/*
 * Checks the two picture events, one filling the whole 640x480 screen and one showing a band 360
 * pixels wide, both with the archive open and with the pictures absent. Each test hands a function
 * to a child run; that function fires the events, compares the screen and palettes with what it
 * expects, and returns an exit code. Code 0 is a pass and 1 means a check failed, while 2 and 3
 * report that the setup was not as needed. The parent test turns the code into a pass, a failure
 * with the child's output, or a skip.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/fader.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "resources/archive.h"
#include "resources/image.h"
#include "scenes/pictures.h"
#include "tests/support/child_run.h"

namespace {

// The picture events run in a child each: they switch screen modes and draw from the
// generator, which the rest of this binary should not see.
std::string Archive;
int Failures;

// Needs a FILE pointer named report in scope. A failed check is printed and counted but does not
// stop the run, so one run lists every mismatch.
#define CHECK(cond, ...)                            \
    do {                                            \
        if (!(cond)) {                              \
            fprintf(report, "%s: ", #cond);         \
            fprintf(report, __VA_ARGS__);           \
            fprintf(report, "\n");                  \
            Failures++;                             \
        }                                           \
    } while (0)

bool AllZero(const uint8_t *p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (p[i])
            return false;
    return true;
}

// What both events leave behind: 640x480, a black palette on display, a fade at speed 1.
void CheckFadeFromBlack(FILE *report)
{
    CHECK(ScreenMode == Screen640x480 && ScreenWidth == 640 && ScreenHeight == 480, "mode %d", ScreenMode);
    CHECK(AllZero(CurrentPalette, 768), "current palette not black");
    // Folded into one flag so that a wrong palette gives one line of report, not one per entry.
    bool black = true;
    for (uint32_t c : DisplayPalette)
        black = black && c == 0;
    CHECK(black, "display palette not black");
    CHECK(FadeActive && FadeSpeed == 1, "fade %d speed %d", FadeActive, FadeSpeed);
}

void CheckSideBands(FILE *report)
{
    // The picture takes columns 140 to 499, leaving 140 + 360 + 140 = 640.
    for (int y = 0; y < 480; y++) {
        const uint8_t *line = WorkScreen + y * 640;
        CHECK(AllZero(line, 140) && AllZero(line + 500, 140), "line %d has colour beside the picture", y);
    }
}

int PicturesWithData(FILE *report)
{
    BuildSineTable();
    if (!OpenArchive(Archive.c_str()))
        return 2;
    // Starting in the small mode makes the first event prove that it switches to 640x480 itself.
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    std::vector<uint8_t> picture(307200);
    uint8_t palette[768];

    ShowFullPicture(0);
    CheckFadeFromBlack(report);
    CHECK(LoadImage("GFX\\KORVELIN.GIF", picture.data(), 307200, palette, nullptr, nullptr, 0) == 1, "load");
    CHECK(memcmp(WorkScreen, picture.data(), 307200) == 0, "full picture differs");
    CHECK(memcmp(TargetPalette, palette, 768) == 0, "full picture palette differs");

    ShowCentredPicture(0);
    CheckFadeFromBlack(report);
    CheckSideBands(report);
    CHECK(LoadImage("GFX\\PELMO640.GIF", picture.data(), 307200, palette, nullptr, nullptr, 0) == 1, "load");
    // The decoded rows are packed 360 bytes apart but lie 640 apart on screen: row 2 is at 720 in
    // the picture and at 1420 in WorkScreen.
    for (int y = 0; y < 480; y++)
        CHECK(memcmp(WorkScreen + y * 640 + 140, picture.data() + y * 360, 360) == 0, "line %d", y);
    CHECK(memcmp(TargetPalette, palette, 768) == 0, "centred picture palette differs");
    return Failures ? 1 : 0;
}

int PicturesMissing(FILE *report)
{
    if (ResourceSize("GFX\\KORVELIN.GIF") > 0 || ResourceSize("GFX\\PELMO640.GIF") > 0)
        return 3;  // an archive opened earlier in this process supplies them
    BuildSineTable();
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    ShowFullPicture(0);
    CheckFadeFromBlack(report);
    CHECK(AllZero(WorkScreen, 307200), "a missing full picture leaves the cleared screen");

    // The centre band shows the scratch buffer's noise, the sides stay 0.
    ShowCentredPicture(0);
    CheckFadeFromBlack(report);
    CheckSideBands(report);
    int zeros = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 140; x < 500; x++)
            zeros += WorkScreen[y * 640 + x] == 0;
    // The limit is 172800 / 64 = 2700; evenly spread random bytes would give about 172800 / 256 =
    // 675 zeros, while a cleared band would give 172800.
    CHECK(zeros < 360 * 480 / 64, "%d zero bytes in the band", zeros);
    return Failures ? 1 : 0;
}

}  // namespace

TEST(Pictures, ShownFromBlackWithBandsOfColourZero)
{
    // Set before the child run, which reads the path from this global.
    Archive = DataSetPath();
    if (Archive.empty())
        GTEST_SKIP() << "no data set in " << BuildDirectory();
    ChildResult r = RunInTempDirectory(PicturesWithData);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(Pictures, MissingPicturesLeaveZerosOrNoise)
{
    ChildResult r = RunInTempDirectory(PicturesMissing);  // no archive open, no loose files there
    if (r.exitCode == 3)
        GTEST_SKIP() << "the pictures are not missing in this process";
    EXPECT_EQ(r.exitCode, 0) << r.output;
}
