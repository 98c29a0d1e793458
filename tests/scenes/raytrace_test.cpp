#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/demo.h"
#include "core/fader.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/timeline.h"
#include "platform/offline/offline.h"
#include "scenes/raytrace.h"
#include "scenes/sq.h"
#include "tests/scenes/scene_fixtures.h"
#include "tests/support/child_run.h"
#include "tests/support/pins.h"

namespace {

const TraceVector AlongZ = {0.0f, 0.0f, 1.0f};

TraceObject Sphere(float x, float y, float z, float r, uint8_t subtract = 0)
{
    TraceObject o = {{x, y, z}, r, 0.0f, TestSphere, subtract};
    o.sphereConstant = x * x + y * y + z * z - r * r;
    return o;
}

TraceObject HalfSpace(float nx, float ny, float nz, float d)
{
    return TraceObject{{nx, ny, nz}, d, 0.0f, TestHalfSpace, 0};
}

// The scene tables are module state shared by the whole test program: every test that
// changes them puts them back.
struct TraceTables : ::testing::Test {
    TraceObject savedObjects[TraceObjectLimit];
    TraceVector savedLights[TraceLightLimit];
    int32_t savedObjectCount = 0, savedLightCount = 0;
    void SetUp() override
    {
        memcpy(savedObjects, TraceObjects, sizeof savedObjects);
        memcpy(savedLights, TraceLights, sizeof savedLights);
        savedObjectCount = TraceObjectCount;
        savedLightCount = TraceLightCount;
    }
    void TearDown() override
    {
        memcpy(TraceObjects, savedObjects, sizeof savedObjects);
        memcpy(TraceLights, savedLights, sizeof savedLights);
        TraceObjectCount = savedObjectCount;
        TraceLightCount = savedLightCount;
    }
    void UseObjects(std::initializer_list<TraceObject> objects)
    {
        TraceObjectCount = 0;
        for (const TraceObject &o : objects)
            TraceObjects[TraceObjectCount++] = o;
    }
    void UseLights(std::initializer_list<TraceVector> lights)
    {
        TraceLightCount = 0;
        for (const TraceVector &l : lights)
            TraceLights[TraceLightCount++] = l;
    }
};

TEST(RaytraceHits, TangentAndParallelRaysMiss)
{
    float nearT = -1, farT = -1;
    // Through the centre: the interval is the diameter.
    TraceObject through = Sphere(0, 0, 5, 1);
    ASSERT_TRUE(HitSphere(&AlongZ, &through, &nearT, &farT));
    EXPECT_EQ(nearT, 4.0f);
    EXPECT_EQ(farT, 6.0f);
    // Grazing the rim: disc is exactly 0.
    TraceObject tangent = Sphere(1, 0, 5, 1);
    EXPECT_FALSE(HitSphere(&AlongZ, &tangent, &nearT, &farT));

    TraceObject parallel = HalfSpace(0, -1, 0, 1.5f);
    EXPECT_FALSE(HitHalfSpace(&AlongZ, &parallel, &nearT, &farT));
    // Facing the camera, the solid starts at the plane and runs on for ever...
    TraceObject facing = HalfSpace(0, 0, -1, 8);
    ASSERT_TRUE(HitHalfSpace(&AlongZ, &facing, &nearT, &farT));
    EXPECT_EQ(nearT, 8.0f);
    EXPECT_EQ(farT, 8.0f + 5000000.0f);
    // ...facing away, it ends at the plane.
    TraceObject away = HalfSpace(0, 0, 1, -8);
    ASSERT_TRUE(HitHalfSpace(&AlongZ, &away, &nearT, &farT));
    EXPECT_EQ(farT, 8.0f);
    EXPECT_EQ(nearT, 8.0f - 5000000.0f);
}

TEST_F(TraceTables, VisibleSurfaceOfTheSpanWalk)
{
    const TraceVector origin = {0, 0, 0};
    struct Case {
        const char *what;
        std::vector<TraceObject> objects;
        int32_t index;
        float t;
    } cases[] = {
        {"nothing hit", {Sphere(3, 0, 5, 1)}, -1, 1.0e35f},
        // Events at distance 0 or behind the camera are never the surface.
        {"plane through the camera", {HalfSpace(0, 0, -1, 0)}, -1, 1.0e35f},
        {"camera inside a sphere", {Sphere(0, 0, 0, 10)}, -1, 1.0e35f},
        // Inside added solid, the first event beyond 0 that leaves us inside is the surface.
        {"inside, looking at a carved hole", {Sphere(0, 0, 0, 10), Sphere(0, 0, 5, 1, 1)}, 1, 6.0f},
        // A carving sphere shows its far wall through the solid it cuts.
        {"carved front", {Sphere(0, 0, 5, 2), Sphere(0, 0, 3, 1.5f, 1)}, 1, 4.5f},
        // Equal distances: the event inserted last comes first, so the carving sphere,
        // later in the table, hides the shared front point.
        {"shared front point", {Sphere(0, 0, 5, 1), Sphere(0, 0, 4.5f, 0.5f, 1)}, 1, 5.0f},
        // With the carving sphere first in the table, the added one wins the shared point.
        {"shared point, carving first", {Sphere(0, 0, 4.5f, 0.5f, 1), Sphere(0, 0, 5, 1)}, 1, 4.0f},
    };
    UseLights({origin});
    for (const Case &c : cases) {
        TraceObjectCount = 0;
        for (const TraceObject &o : c.objects)
            TraceObjects[TraceObjectCount++] = o;
        uint8_t pixel = 0;
        SampleRecord record = {99, 0};
        TraceSample(&AlongZ, &pixel, &record);
        EXPECT_EQ(record.objectIndex, c.index) << c.what;
        EXPECT_EQ(record.t, c.t) << c.what;
        if (c.index < 0) {
            EXPECT_EQ(pixel, 60) << c.what;
        }
    }
}

TEST_F(TraceTables, CarvedWallIsLitFromInside)
{
    // The visible event leaves the carving sphere, so its normal points back to the
    // centre, towards a light at the camera: fully lit. Unflipped it would be dark.
    UseObjects({Sphere(0, 0, 5, 2), Sphere(0, 0, 3, 1.5f, 1)});
    UseLights({{0, 0, 0}});
    uint8_t pixel = 0;
    SampleRecord record;
    TraceSample(&AlongZ, &pixel, &record);
    EXPECT_EQ(pixel, 255);

    // A light behind the wall adds nothing.
    UseLights({{0, 0, 20}});
    TraceSample(&AlongZ, &pixel, &record);
    EXPECT_EQ(pixel, 0);
}

TEST_F(TraceTables, GreyLevelsSaturate)
{
    // Two head-on lights give v = 2, still 255.
    UseObjects({Sphere(0, 0, 5, 1)});
    UseLights({{0, 0, 0}, {0, 0, 1}});
    uint8_t pixel = 0;
    SampleRecord record;
    TraceSample(&AlongZ, &pixel, &record);
    EXPECT_EQ(record.t, 4.0f);
    EXPECT_EQ(pixel, 255);
    // One light at 60 degrees: c = 0.5, v = 0.25.
    UseLights({{0, std::sqrt(3.0f) * 2, 2}});
    TraceSample(&AlongZ, &pixel, &record);
    EXPECT_NEAR(pixel, 63, 1);
}

TEST_F(TraceTables, FloorCheckerboardFadesWithDistance)
{
    // A floor one unit below the camera, seen along a ray that meets it at depth z.
    UseObjects({HalfSpace(0, -1, 0, 1)});
    UseLights({});
    auto greyAt = [](float x, float z) {
        TraceVector d = {x, 1.0f, z};
        NormaliseVector(&d);
        uint8_t pixel = 0;
        SampleRecord record;
        TraceSample(&d, &pixel, &record);
        return (int)pixel;
    };
    // Cells alternate with trunc(x) ^ trunc(y) ^ trunc(z); y is 1 on the floor.
    EXPECT_EQ(greyAt(0.5f, 4.5f), 127);
    EXPECT_EQ(greyAt(1.5f, 4.5f), 0);
    EXPECT_EQ(greyAt(-0.5f, 4.5f), 127);  // the two cells either side of 0 are one
    EXPECT_EQ(greyAt(0.5f, 5.5f), 0);
    EXPECT_NEAR(greyAt(0.5f, 14.5f), 70, 1);  // 0.5 x (1 - 0.45)
    EXPECT_EQ(greyAt(0.5f, 20.5f), 0);
}

TEST(RaytraceSamples, AgreementAndBlending)
{
    const SampleRecord background = {-1, 1.0e35f};
    EXPECT_TRUE(SamplesAgree(60, 60, &background, &background));
    uint8_t pixel = 0;
    SampleRecord record = {5, 0};
    BlendSamples(&pixel, &record, 60, 60, &background, &background);
    EXPECT_EQ(pixel, 60);
    EXPECT_EQ(record.objectIndex, -1);
    EXPECT_EQ(record.t, 1.0e35f);

    struct Case {
        int g1, g2;
        SampleRecord s1, s2;
        bool agree;
    } cases[] = {
        {100, 120, {2, 5.0f}, {2, 6.9f}, true},
        {100, 121, {2, 5.0f}, {2, 5.0f}, false},
        {100, 100, {2, 5.0f}, {3, 5.0f}, false},
        {100, 100, {2, 5.0f}, {2, 7.0f}, false},
        {100, 100, {2, 7.0f}, {2, 5.0f}, false},
        // Far-apart distances on one plane never agree.
        {100, 100, {2, 1.0e10f}, {2, 3.0f}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SamplesAgree(c.g1, c.g2, &c.s1, &c.s2), c.agree)
            << c.g1 << " " << c.g2 << " " << c.s1.t << " " << c.s2.t;

    const SampleRecord left = {3, 4.0f}, right = {4, 5.0f};
    BlendSamples(&pixel, &record, 10, 13, &left, &right);
    EXPECT_EQ(pixel, 11);
    EXPECT_EQ(record.objectIndex, 3);
    EXPECT_EQ(record.t, 4.5f);
}

TEST(RaytracePalette, TellingRowsBeforeShaping)
{
    BuildTracePalette();
    struct Row {
        int index, r, g, b;
    } rows[] = {{0, 0, 0, 0},       {63, 31, 13, 3},    {127, 63, 27, 6},
                {128, 63, 27, 7},   {191, 63, 44, 34},  {255, 63, 63, 62}};
    for (const Row &row : rows) {
        EXPECT_EQ(TargetPalette[3 * row.index], row.r) << row.index;
        EXPECT_EQ(TargetPalette[3 * row.index + 1], row.g) << row.index;
        EXPECT_EQ(TargetPalette[3 * row.index + 2], row.b) << row.index;
    }
}

TEST_F(TraceTables, StepsStopAtTheLimits)
{
    TraceObjectCount = 5;
    TraceLightCount = 1;
    TraceObjects[1].size = 1.2f;
    const float radii[] = {0.96f, 0.768f, 0.6144f};
    for (float radius : radii) {
        EXPECT_TRUE(RaytraceStep(0));
        EXPECT_NEAR(TraceObjects[1].size, radius, 1e-6);
        EXPECT_EQ(TraceLightCount, 2);
    }
    EXPECT_EQ(TraceObjectCount, 8);
    const float last = TraceObjects[1].size;
    RaytraceStep(0);
    EXPECT_EQ(TraceObjectCount, 8);
    EXPECT_EQ(TraceLightCount, 2);
    EXPECT_EQ(TraceObjects[1].size, last);
}

TEST(RaytraceFilter, LinearBoxFilterWrapsRows)
{
    std::vector<uint8_t> source(64000);
    for (int i = 0; i < 64000; i++)
        source[i] = (uint8_t)(i * 37 + i / 320);
    BoxFilterToDisplayPage(source.data());
    for (int n : {0, 1, 318, 319, 320, 12345, 62715}) {
        int expect = (source[n] + source[n + 1] + source[n + 320] + source[n + 321]) >> 2;
        EXPECT_EQ(DisplayPage[n], expect) << n;
    }
}

// A whole frame on a 320x200 work screen of the test's own.
struct TraceFrames : TraceTables {
    std::vector<uint8_t> work = std::vector<uint8_t>(64000);
    SavedScreen saved;
    void SetUp() override
    {
        TraceTables::SetUp();
        saved = UseOwnWorkScreen(work.data());
    }
    void TearDown() override
    {
        StopRaytrace(0);
        RestoreScreen(saved);
        TraceTables::TearDown();
    }
};

// The phase a frame wrote, from a screen marked with 0xEE before the frame.
void FindPhase(const std::vector<uint8_t> &work, int *phaseRow, int *phaseColumn)
{
    *phaseRow = *phaseColumn = -1;
    for (int n = 0; n < 62400; n++)
        if (work[n] != 0xEE) {
            *phaseRow = n / 320 % 2;
            *phaseColumn = n % 320 % 2;
            return;
        }
}

TEST_F(TraceFrames, FrameWritesOnePhaseAndBlacksOutTheBottomRows)
{
    ASSERT_TRUE(StartRaytrace(1000));
    EXPECT_EQ(FrameCallback, &RaytraceFrame);
    int previousPhase = -1;
    for (int frame = 0; frame < 4; frame++) {
        // Mark every pixel; only one pixel of each 2x2 block may be written.
        memset(work.data(), 0xEE, work.size());
        ASSERT_TRUE(RaytraceFrame(1001 + frame));
        int phaseRow, phaseColumn;
        FindPhase(work, &phaseRow, &phaseColumn);
        ASSERT_GE(phaseRow, 0);
        // Rows change every frame, columns every second frame.
        const int phase = phaseRow + 2 * phaseColumn;
        if (previousPhase >= 0) {
            EXPECT_EQ(phase, (previousPhase + 1) % 4);
        }
        previousPhase = phase;
        int stray = 0;
        for (int y = 0; y < 195; y++)
            for (int x = 0; x < 320; x++)
                if ((y % 2 != phaseRow || x % 2 != phaseColumn) && work[y * 320 + x] != 0xEE)
                    stray++;
        EXPECT_EQ(stray, 0) << "frame " << frame;
        for (int n = 62400; n < 64000; n++) {
            ASSERT_EQ(work[n], 0) << n;
            ASSERT_EQ(DisplayPage[n], 0) << n;
        }
        // Row 194 of the page averages with the cleared row 195.
        for (int n = 194 * 320; n < 195 * 320 - 1; n++)
            ASSERT_EQ(DisplayPage[n], (work[n] + work[n + 1]) >> 2) << n;
    }
}

TEST_F(TraceFrames, EveryPixelIsTracedOrBlendedFromItsOwnNeighbours)
{
    // A frame at the start tick draws the scene as StartRaytrace animated it, so a pixel
    // traced afresh must match. Otherwise it must be the blend of the two neighbours its
    // pass compares: across 4 on grid rows, down 4 between them, then across 2 and down 2.
    ASSERT_TRUE(StartRaytrace(2000));
    memset(work.data(), 0xEE, work.size());
    RaytraceFrame(2000);
    int phaseRow, phaseColumn;
    FindPhase(work, &phaseRow, &phaseColumn);
    ASSERT_GE(phaseRow, 0);
    int traced = 0, blended = 0, wrong = 0;
    for (int y = phaseRow; y < 195; y += 2)
        for (int x = phaseColumn; x < 320; x += 2) {
            const int n = y * 320 + x, ry = y - phaseRow, rx = x - phaseColumn;
            int step = 0;  // offset of the two neighbours; 0 on the grid
            if (ry % 8 == 0 && rx % 8 == 4)
                step = 4;
            else if (ry % 8 == 4 && rx % 4 == 0)
                step = 4 * 320;
            else if (ry % 4 == 0 && rx % 4 == 2)
                step = 2;
            else if (ry % 4 == 2)
                step = 2 * 320;
            if (step >= 320 && y + step / 320 >= 195)
                continue;  // the lower neighbour has been blacked out since
            uint8_t pixel;
            SampleRecord record;
            TraceSample(&RayDirections[n], &pixel, &record);
            const SampleRecord &mine = SampleRecords[n];
            if (pixel == work[n] && record.objectIndex == mine.objectIndex && record.t == mine.t) {
                traced++;
                continue;
            }
            const bool inside = step > 0 && (step >= 320 || x + step < 320);
            if (inside) {
                const int a = n - step, b = n + step;
                BlendSamples(&pixel, &record, work[a], work[b], &SampleRecords[a],
                             &SampleRecords[b]);
                if (SamplesAgree(work[a], work[b], &SampleRecords[a], &SampleRecords[b]) &&
                    pixel == work[n] && record.objectIndex == mine.objectIndex &&
                    record.t == mine.t) {
                    blended++;
                    continue;
                }
            }
            wrong++;
        }
    EXPECT_EQ(wrong, 0);
    // Both kinds occur: the grid and the disagreeing edges are traced, the rest blended.
    EXPECT_GT(traced, 1000);
    EXPECT_GT(blended, 5000);
}

// Frames of the demo on our data set, pinned by the CRC-32 of the 640x480 output frame as
// `demo_render --hash --to 29:2` prints it: the ray tracer's first four frames (the phases
// not yet traced still black), the frame of ResumeRaytrace and the next ones (the beams'
// picture still in the stale phases), the tracer after each step, then the sq column: the
// pass of StartSq (nothing new drawn), its first straight frame, and frames after a kick.
const FramePin Pins[] = {
    {6183, 0x660f6b76}, {6184, 0x755a4eea}, {6185, 0xd7c6236c}, {6186, 0xa7609038},
    {6383, 0x2b2f1040}, {6998, 0xdcaa590a}, {6999, 0xb52ed762}, {7001, 0x092f8a47},
    {7598, 0x17091cd5}, {10861, 0x4e9aeb85}, {12036, 0x8bf5c8b5}, {12374, 0xfb695dc4},
    {12375, 0xe5b62858}, {12376, 0xaa6bb2b8}, {12474, 0x9d0121b7}, {12911, 0x1596e318},
    {12912, 0x8b142a68}, {14137, 0x40932b69},
};

struct RunCheck : PinnedRun {
    int traceFrames = 0, sqFrames = 0;
};

bool CheckFrame(const uint32_t *pixels, uint32_t tick, int32_t, int32_t, void *user)
{
    RunCheck &run = *(RunCheck *)user;
    if (FrameCallback == RaytraceFrame) {
        run.traceFrames++;
        // Page rows 195 to 199 are output lines 430 to 439: colour 0.
        for (int i = 430 * 640; i < 440 * 640; i++)
            if (pixels[i] != DisplayPalette[0]) {
                FailRun(&run, tick, "ray tracer rows 195-199 not colour 0");
                break;
            }
    }
    if (FrameCallback == SqFrame)
        run.sqFrames++;
    CheckPins(&run, Pins, sizeof Pins / sizeof Pins[0], pixels, tick);
    return true;
}

int RunThroughSq(FILE *report)
{
    RunCheck run;
    run.report = report;
    OfflineRun offline;
    offline.frame = CheckFrame;
    offline.user = &run;
    PlayPinned(&run, offline, sizeof Pins / sizeof Pins[0], 12, 32, 29, 2);
    if (run.traceFrames < 3000 || run.sqFrames < 2000)
        FailRun(&run, 0, "too few ray tracer or sq frames");
    return run.failures ? 1 : 0;
}

}  // namespace

// The demo from its first note to the end of the sq column, on our data set, in one run:
// the beams' start positions depend on every allocation before them, and the ray tracer
// resumes over the beams' picture.
TEST(EndToEnd, RayTracerAndSqColumn)
{
    std::string archive = BuildDirectory() + "/VANTREL.DAT";
    if (access(archive.c_str(), R_OK) != 0)
        GTEST_SKIP() << "no data set at " << archive;
    // A working directory of its own: the weave may save its mixing table there.
    ChildResult r = RunInTempDirectory(RunThroughSq);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}
