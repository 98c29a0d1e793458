// The choreography: which event fires at which music position. Rows are in firing order;
// rows that share a position fire in table order.
#include "script/script.h"

#include <cstdlib>

#include "core/demo.h"
#include "core/fader.h"
#include "core/keyframes.h"
#include "endseq/font.h"
#include "endseq/greetings.h"
#include "scenes/beams.h"
#include "scenes/blobs.h"
#include "scenes/circler.h"
#include "scenes/feedback.h"
#include "scenes/pictures.h"
#include "scenes/raytrace.h"
#include "scenes/ripple.h"
#include "scenes/shake.h"
#include "scenes/sq.h"
#include "scenes/weave.h"

// The script is one table of positions and event functions, and the rest of the code reads it: to
// name the scene at a row count or a music position, to find where the demo ends, and to check a
// position typed by the user. RunDemo hands the same table to the main loop. Row order matters
// within one position too: StopWeave clears FrameCallback, so ArmIdleFrame comes after it, and it
// still draws from the picture store that ShowLogoPicture later frees. The row with the null event
// must stay last, as its position, 49:32, is the script's end.
const TimelineEvent TimelineScript[TimelineScriptRows] = {
    {1, 1, ArmIdleFrame},
    {1, 1, StartWeave},
    {2, 1, JumpWeave},
    {2, 32, JumpWeave},
    {3, 1, FlashInverse},
    {3, 1, JumpWeave},
    {3, 32, FlashWhite},
    {3, 32, StopWeave},
    {3, 32, ArmIdleFrame},
    {4, 1, FlashWhite},
    {4, 1, ShowLogoPicture},
    {5, 1, FlashWhite},
    {5, 1, StartRipple},
    {5, 1, FlashWhite},
    {6, 1, FlashWhite},
    {6, 1, StartShake},
    {8, 1, StartShake},
    {10, 1, StopRipple},
    {10, 1, StartBeams},
    {10, 1, FlashInverse},
    {10, 32, ReverseBeams},
    {10, 32, FlashInverse},
    {11, 1, ReverseBeams},
    {11, 1, FlashInverse},
    {11, 32, ReverseBeams},
    {11, 32, FlashInverse},
    {12, 1, ReverseBeams},
    {12, 1, FlashInverse},
    {12, 32, StartRaytrace},
    {13, 32, ResumeBeams},
    {14, 1, IdleFrame},
    {14, 1, ResumeRaytrace},
    {14, 1, FlashInverse},
    {18, 1, RotatePaletteGBR},
    {21, 1, RaytraceStep},
    {21, 1, FlashInverse},
    {22, 1, RaytraceStep},
    {22, 1, FlashInverse},
    {23, 1, RaytraceStep},
    {23, 1, FlashInverse},
    {24, 1, StopRaytrace},
    {24, 1, StartSq},
    {24, 1, FlashInverse},
    {25, 1, KickSq},
    {26, 1, KickSq},
    {26, 1, FlashInverse},
    {27, 1, KickSq},
    {28, 44, FadeOutToBlack},
    {29, 1, StopSq},
    {29, 1, StartShake},
    {29, 1, StartBlobs},
    {30, 1, RotatePaletteBRG},
    {30, 32, RotatePaletteBRG},
    {31, 1, RotatePaletteBRG},
    {31, 32, RotatePaletteBRG},
    {31, 46, FadeOutToBlack},
    {32, 1, ClearFrameCallback},
    {32, 1, ShowFullPicture},
    {32, 1, ArmIdleFrame},
    {33, 46, FadeOutToBlack},
    {34, 1, StartFeedback},
    {36, 1, StopFeedback},
    {36, 1, StartCircler},
    {37, 1, NextCirclerStage},
    {37, 1, RotatePaletteBRG},
    {38, 1, NextCirclerStage},
    {38, 1, RotatePaletteBRG},
    {39, 1, NextCirclerStage},
    {39, 1, RotatePaletteBRG},
    {40, 1, FadeOutToBlack},
    {40, 32, StopCircler},
    {40, 32, ShowCentredPicture},
    {40, 32, ArmIdleFrame},
    {40, 52, PrepareEndSequence},
    {41, 1, FadeOutToBlack},
    {41, 32, StartEndSequence},
    {49, 1, ArmIdleFrame},
    {49, 32, ClearFrameCallback},
    {49, 32, nullptr},
};

const char *TimelineSceneName(int rowsFired)
{
    // Events that put a scene on screen, including the two that resume one. Flashes, fades,
    // palette turns and StartShake are left out, so the scene before them keeps its name.
    static const struct {
        EventFunction start;
        const char *name;
    } scenes[] = {
        {StartWeave, "weave"},          {ShowLogoPicture, "logo"},
        {StartRipple, "ripple"},        {StartBeams, "beams"},
        {StartRaytrace, "ray tracer"},  {ResumeBeams, "beams"},
        {ResumeRaytrace, "ray tracer"}, {StartSq, "column"},
        {StartBlobs, "blobs"},          {ShowFullPicture, "full picture"},
        {StartFeedback, "feedback"},    {StartCircler, "circler"},
        {ShowCentredPicture, "centred picture"}, {StartEndSequence, "end sequence"},
    };
    // Walks back from the newest fired row to the nearest scene event. With 9 rows fired it starts
    // at index 8, ArmIdleFrame, and goes back to index 1, StartWeave, giving "weave".
    for (int i = rowsFired - 1; i >= 0 && i < TimelineScriptRows; i--)
        for (const auto &s : scenes)
            if (TimelineScript[i].event == s.start)
                return s.name;
    // Reached when no scene has started, as with 0 or 1 rows fired, and also for a count above the
    // table's size.
    return "start";
}

const char *TimelineSceneAt(int32_t order, int32_t row)
{
    // The first row counts as fired without a position test.
    int fired = 1;
    for (; fired < TimelineScriptRows && TimelineScript[fired].event; fired++) {
        const TimelineEvent &e = TimelineScript[fired];
        // Stopping at the first row not yet passed is right only while the table is sorted by
        // position.
        if (!PositionPassed(e.order, e.row, order, row))
            break;
    }
    return TimelineSceneName(fired);
}

bool PrepareTimelineScript(uint32_t)
{
    UseKeyframeStore("VANTREL.KEY");
    LoadFont(&TextFont, "GFX\\FONT2.FNT");
    return true;
}

void RunDemo()
{
    // The start-up function is passed on, not called here.
    RunScript(TimelineScript, TimelineScriptRows, PrepareTimelineScript);
}

void ScriptEndPosition(int32_t *order, int32_t *row)
{
    const TimelineEvent &last = TimelineScript[TimelineScriptRows - 1];
    *order = last.order;
    *row = last.row;
}

// On failure neither output is written.
bool ParseScriptPosition(const char *text, int32_t *order, int32_t *row)
{
    int32_t lastOrder, lastRow;
    ScriptEndPosition(&lastOrder, &lastRow);
    char *end;
    long o = strtol(text, &end, 10);
    // The range is tested on the long, before the narrowing cast; strtol clamps an overflowing
    // number, which then fails here.
    if (end == text || *end != ':' || o < 1 || o > lastOrder)
        return false;
    const char *r = end + 1;
    long w = strtol(r, &end, 10);
    // Text after the row is refused, as in "8:3x". The row limit tightens only in the last order:
    // 48:64 passes, 49:33 does not.
    if (end == r || *end || w < 1 || w > 64 || (o == lastOrder && w > lastRow))
        return false;
    *order = (int32_t)o;
    *row = (int32_t)w;
    return true;
}
