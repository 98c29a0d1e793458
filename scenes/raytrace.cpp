// Ray tracer: spheres and half-spaces combined by union and difference, traced from the
// origin into a grey-level picture. Each frame fills one pixel of every 2x2 block (the
// phase cycles over four frames), tracing a coarse grid and interpolating between samples
// that agree; a linear box filter merges the four phases into the display page.
//
// Every stored quantity is a float; expressions are evaluated in double and stored back, so
// the pictures are the same on every run.
#include "scenes/raytrace.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/exit.h"
#include "core/fader.h"
#include "core/maths.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/timeline.h"

TraceObject TraceObjects[TraceObjectLimit] = {
    {{0.0f, 0.0f, 7.0f}, 1.0f, 0.0f, TestSphere, 0},
    {{0.0f, 0.0f, 6.0f}, 1.2f, 0.0f, TestSphere, 1},
    {{0.0f, -1.0f, 0.0f}, 0.0f, 0.0f, TestHalfSpace, 0},  // the floor
    {{0.0f, 0.0f, 0.0f}, 1.3f, 0.0f, TestHalfSpace, 0},   // turns about the viewing axis
    {{0.0f, 0.0f, 6.0f}, 1.0f, 0.0f, TestSphere, 0},
    {{0.0f, 0.0f, 0.0f}, 0.5f, 0.0f, TestSphere, 0},
    {{0.0f, 0.0f, 0.0f}, 0.7f, 0.0f, TestSphere, 1},
    {{0.0f, 0.0f, 0.0f}, 1.0f, 0.0f, TestSphere, 0},
};
TraceVector TraceLights[TraceLightLimit] = {{0.0f, 0.0f, 0.0f}, {10.0f, -3.0f, 2.0f}};
int32_t TraceObjectCount = 5;
int32_t TraceLightCount = 1;

TraceVector *RayDirections;
SampleRecord *SampleRecords;

static uint32_t TraceStartTick;
static float TraceAngle;
static int32_t TracePhase;  // never reset: carries over from one start or resume to the next
static int32_t TraceWidth, TraceHeight;
static float ColumnDivisor, RowDivisor;

static const float BackgroundDistance = 1.0e35f;
static const int BackgroundGrey = 60;
// A half-space is an interval with one end this far beyond the plane.
static const float HalfSpaceSpan = 5000000.0f;

// The span list of one ray: boundary crossings sorted by distance, from a fixed pool.
struct SpanEvent {
    float distance;
    const TraceObject *object;
    int32_t objectIndex;
    uint8_t entering;
    SpanEvent *next;
};

enum { SpanPoolSize = 20 };
static SpanEvent SpanPool[SpanPoolSize];

// The tables hold a ray and a record for every pixel of the traced screen, which is the
// 320x200 work screen once the scene has started; they are there while it runs.
static bool TraceTablesFit()
{
    const int32_t w = RestoredValue(TraceWidth), h = RestoredValue(TraceHeight);
    if (!((w == 0 && h == 0) || (w == 320 && h == 200)) ||
        !RestoredBlock(RayDirections, (int64_t)w * h * (int64_t)sizeof(TraceVector)) ||
        !RestoredBlock(SampleRecords, (int64_t)w * h * (int64_t)sizeof(SampleRecord)))
        return false;
    if (RestoredCallback(FrameCallback) == RaytraceFrame &&
        (w != 320 || RestoredRoom(RayDirections) < 0 || RestoredRoom(SampleRecords) < 0))
        return false;
    // Every ray looks ahead, as BuildRayDirections makes them (z at least 0.89): a floor point
    // nearer than z = 20 then lies within a few units across, whose cell is taken as an int.
    return RestoredEach<TraceVector>(RayDirections, [](const TraceVector &d) {
        return d.z >= 0.5f && d.z <= 1.0f && d.x >= -1.0f && d.x <= 1.0f && d.y >= -1.0f && d.y <= 1.0f;
    });
}

KEEP_STATE(TraceObjects);
KEEP_STATE(TraceLights);
KEEP_STATE_IN(TraceObjectCount, 0, TraceObjectLimit);
KEEP_STATE_IN(TraceLightCount, 0, TraceLightLimit);
KEEP_POINTER_CHECKED(RayDirections, TraceTablesFit);
KEEP_POINTER(SampleRecords);
KEEP_STATE(TraceStartTick);
KEEP_STATE(TraceAngle);
KEEP_STATE_IN(TracePhase, 0, 1 << 30);  // counts frames up, never past what the demo runs
KEEP_STATE(TraceWidth);
KEEP_STATE(TraceHeight);
KEEP_STATE(ColumnDivisor);
KEEP_STATE(RowDivisor);
LEAVE_STATE(SpanPool, "one ray's spans, built and used within a single sample");
KEEP_FUNCTION_EVERY(RaytraceFrame, 70);  // its frames cost the most of the demo
REDRAWN_BY(DisplayPage, RaytraceFrame);  // filtered whole from the work screen

void BuildTracePalette()
{
    // The float32 steps of the ramp; their products are formed in double, where rows 127
    // and 255 land on the intended side of the truncation.
    const double a = 0.49606299400329590f, b = 0.21259842813014984f, c = 0.05511811003088951f;
    const double e = 0.28346458077430725f, f = 0.44094488024711610f;
    for (int k = 0; k < 128; k++) {
        uint8_t *low = TargetPalette + 3 * k;
        low[0] = (uint8_t)(int)(k * a);
        low[1] = (uint8_t)(int)(k * b);
        low[2] = (uint8_t)(int)(k * c);
        uint8_t *high = TargetPalette + 3 * (128 + k);
        high[0] = 63;
        high[1] = (uint8_t)(int)(27.0 + k * e);
        high[2] = (uint8_t)(int)(7.0 + k * f);
    }
}

void NormaliseVector(TraceVector *v)
{
    const float length = (float)std::sqrt((double)v->x * v->x + (double)v->y * v->y +
                                          (double)v->z * v->z);
    v->x = (float)(v->x / (double)length);
    v->y = (float)(v->y / (double)length);
    v->z = (float)(v->z / (double)length);
}

static void BuildRayDirections()
{
    const int32_t w = TraceWidth, h = TraceHeight;
    for (int32_t i = 0; i < h; i++) {
        for (int32_t j = 0; j < w; j++) {
            TraceVector *d = &RayDirections[i * w + j];
            d->x = (float)((j - w / 2) / (double)ColumnDivisor);
            d->y = (float)((i - h / 2) / (double)RowDivisor);
            d->z = 1.0f;
            NormaliseVector(d);
        }
    }
}

void AnimateTraceScene(uint32_t tick)
{
    const double theta = TraceAngle = (float)((double)(uint32_t)(tick - TraceStartTick) * 0.005f);
    TraceObject *o = TraceObjects;

    o[0].position.x = (float)(1.2f * MathCos(theta));
    o[0].position.y = (float)(1.2f * MathSin(theta));

    o[1].position.x = (float)(0.5f * MathSin(2.0f * theta));
    o[1].position.y = (float)(0.5f * MathCos(2.0f * theta));

    o[2].size = (float)(1.25f + 0.25f * MathCos(2.0f * theta));

    o[3].position.x = (float)MathCos(theta);
    o[3].position.y = (float)MathSin(theta);

    o[4].position.x = (float)(1.1f * MathCos(1.1f * theta));
    o[4].position.y = (float)(1.5f * MathSin(1.1f * theta));

    o[5].position.x = (float)(0.8f * MathCos(2.6f - 1.7f * theta) - 0.5f);
    o[5].position.y = (float)(0.8f * MathSin(2.9f - 1.8f * theta) - 0.3f);
    o[5].position.z = (float)(0.5f * MathSin(1.9f * theta + 4.3f) + 6.0f);

    o[6].position.x = (float)(1.1f * MathCos(1.6f - 1.8f * theta));
    o[6].position.y = (float)(1.2f * MathSin(5.9f - 1.9f * theta));
    o[6].position.z = (float)(0.5f * MathSin(2.2f * theta + 2.3f) + 5.0f);

    o[7].position.x = (float)(0.9f * MathCos(1.6f - 1.6f * theta));
    o[7].position.y = (float)MathSin(4.9f - 1.5f * theta);
    o[7].position.z = (float)(MathCos(2.6f * theta + 3.3f) + 6.0f);

    TraceLights[0].x = (float)(1.5f * MathCos(3.0f * theta));
    TraceLights[0].y = 0.0f;
    TraceLights[0].z = (float)(1.5f * MathSin(3.0f * theta) + 5.0f);
}

void ComputeSphereConstants()
{
    for (int32_t i = 0; i < TraceObjectCount; i++) {
        TraceObject *o = &TraceObjects[i];
        if (o->test == TestSphere) {
            const TraceVector &c = o->position;
            o->sphereConstant = (float)((double)c.x * c.x + (double)c.y * c.y +
                                        (double)c.z * c.z - (double)o->size * o->size);
        }
    }
}

static double Dot(const TraceVector *a, const TraceVector *b)
{
    return (double)a->x * b->x + (double)a->y * b->y + (double)a->z * b->z;
}

bool HitSphere(const TraceVector *direction, const TraceObject *object, float *nearOut,
               float *farOut)
{
    const float a = (float)Dot(direction, &object->position);
    const float disc = (float)((double)a * a - object->sphereConstant);
    if (!(disc > 0.0f))
        return false;  // a tangent ray (disc = 0) misses
    const double root = std::sqrt((double)disc);
    *nearOut = (float)(a - root);
    *farOut = (float)(a + root);
    return true;
}

bool HitHalfSpace(const TraceVector *direction, const TraceObject *object, float *nearOut,
                  float *farOut)
{
    const float a = (float)Dot(direction, &object->position);
    if (a == 0.0f)
        return false;  // parallel to the plane
    const float t = (float)-((double)object->size / a);
    if (a < 0.0f) {
        *nearOut = t;
        *farOut = (float)((double)t + HalfSpaceSpan);
    } else {
        *farOut = t;
        *nearOut = (float)((double)t - HalfSpaceSpan);
    }
    return true;
}

// Links the event in front of the first one at the same or a greater distance, so among
// equal distances the event inserted last comes first.
static void InsertEvent(SpanEvent **head, SpanEvent *event)
{
    SpanEvent **link = head;
    while (*link && (*link)->distance < event->distance)
        link = &(*link)->next;
    event->next = *link;
    *link = event;
}

void TraceSample(const TraceVector *direction, uint8_t *pixel, SampleRecord *record)
{
    SpanEvent *head = nullptr;
    int used = 0;
    for (int32_t i = 0; i < TraceObjectCount; i++) {
        const TraceObject *o = &TraceObjects[i];
        float nearT, farT;
        const bool hit = o->test == TestSphere ? HitSphere(direction, o, &nearT, &farT)
                                               : HitHalfSpace(direction, o, &nearT, &farT);
        if (!hit)
            continue;
        SpanEvent *in = &SpanPool[used++];
        *in = SpanEvent{nearT, o, i, 1, nullptr};
        InsertEvent(&head, in);
        SpanEvent *out = &SpanPool[used++];
        *out = SpanEvent{farT, o, i, 0, nullptr};
        InsertEvent(&head, out);
    }

    // Inside while some added solid holds the point and no carving solid does.
    int added = 0, removed = 0;
    const SpanEvent *visible = nullptr;
    for (const SpanEvent *e = head; e; e = e->next) {
        int &counter = e->object->subtract ? removed : added;
        counter += e->entering ? 1 : -1;
        if (e->distance > 0.0f && removed == 0 && added != 0) {
            visible = e;
            break;
        }
    }
    if (!visible) {
        *pixel = BackgroundGrey;
        *record = SampleRecord{-1, BackgroundDistance};
        return;
    }

    const float t = visible->distance;
    *record = SampleRecord{visible->objectIndex, t};
    const TraceVector p = {(float)((double)t * direction->x), (float)((double)t * direction->y),
                           (float)((double)t * direction->z)};
    const TraceObject *o = visible->object;
    TraceVector normal;
    float v = 0.0f;
    if (o->test == TestSphere) {
        normal = {(float)((double)p.x - o->position.x), (float)((double)p.y - o->position.y),
                  (float)((double)p.z - o->position.z)};
        if (!visible->entering)
            normal = {-normal.x, -normal.y, -normal.z};  // seen from inside: a carved wall
        NormaliseVector(&normal);
    } else {
        normal = o->position;
        // A checkerboard of unit cells that fades out between z = 10 and z = 20.
        if (p.z < 20.0f) {
            const int32_t cell = ((int32_t)p.z ^ (int32_t)p.y ^ (int32_t)p.x) & 1;
            v = (float)(0.5f * cell);
            if (p.z > 10.0f)
                v = (float)(v - ((double)p.z - 10.0f) * v * 0.1f);
        }
    }
    for (int32_t i = 0; i < TraceLightCount; i++) {
        const TraceVector &light = TraceLights[i];
        TraceVector l = {(float)((double)light.x - p.x), (float)((double)light.y - p.y),
                         (float)((double)light.z - p.z)};
        NormaliseVector(&l);
        const float c = (float)Dot(&l, &normal);
        if (c >= 0.0f)
            v = (float)(v + (double)c * c);
    }
    *pixel = (uint8_t)(int)((double)std::fmin(v, 1.0f) * 255.0);
}

bool SamplesAgree(int firstGrey, int secondGrey, const SampleRecord *first,
                  const SampleRecord *second)
{
    // |trunc(dt)| < 2 is the same as |dt| < 2, and stays defined for far-apart distances.
    return first->objectIndex == second->objectIndex && std::abs(firstGrey - secondGrey) <= 20 &&
           std::fabs((double)first->t - second->t) < 2.0;
}

void BlendSamples(uint8_t *pixel, SampleRecord *record, int firstGrey, int secondGrey,
                  const SampleRecord *first, const SampleRecord *second)
{
    *pixel = (uint8_t)((firstGrey + secondGrey) >> 1);
    *record = SampleRecord{first->objectIndex, (float)(((double)first->t + second->t) * 0.5f)};
}

static void TraceAt(int32_t index)
{
    TraceSample(&RayDirections[index], &WorkScreen[index], &SampleRecords[index]);
}

// Fills a pixel from the two neighbours `step` apart on either side, or traces it.
static void FillBetween(int32_t index, int32_t step)
{
    const int32_t a = index - step, b = index + step;
    if (SamplesAgree(WorkScreen[a], WorkScreen[b], &SampleRecords[a], &SampleRecords[b]))
        BlendSamples(&WorkScreen[index], &SampleRecords[index], WorkScreen[a], WorkScreen[b],
                     &SampleRecords[a], &SampleRecords[b]);
    else
        TraceAt(index);
}

// Halves the gaps across: the pixels midway between those `gap` apart on the rows already
// filled, from their left and right neighbours; the last column has no right one.
static void FillAcross(int32_t py, int32_t px, int32_t gap)
{
    const int32_t w = TraceWidth, h = TraceHeight;
    for (int32_t row = py; row < h; row += 2 * gap)
        for (int32_t col = px + gap; col < w; col += 2 * gap) {
            if (col + gap >= w)
                TraceAt(row * w + col);
            else
                FillBetween(row * w + col, gap);
        }
}

// Halves the gaps down: the rows midway between the filled rows `2 * gap` apart, at every
// column filled so far, from the pixels above and below; the last row has none below.
static void FillDown(int32_t py, int32_t px, int32_t gap)
{
    const int32_t w = TraceWidth, h = TraceHeight;
    for (int32_t row = py + gap; row < h; row += 2 * gap)
        for (int32_t col = px; col < w; col += gap) {
            if (row + gap >= h)
                TraceAt(row * w + col);
            else
                FillBetween(row * w + col, gap * w);
        }
}

// One phase of the 2x2 interleave: a grid every 8 pixels, then halving the gaps across
// and down; each pass reads only pixels written earlier in the same frame.
static void TracePhasePasses(int32_t py, int32_t px)
{
    const int32_t w = TraceWidth, h = TraceHeight;
    for (int32_t row = py; row < h; row += 8)
        for (int32_t col = px; col < w; col += 8)
            TraceAt(row * w + col);
    FillAcross(py, px, 4);
    FillDown(py, px, 4);
    FillAcross(py, px, 2);
    FillDown(py, px, 2);
}

void BoxFilterToDisplayPage(const uint8_t *source)
{
    // Linear indices over the 320-byte stride: the last column of a row is averaged with
    // the first column of the next rows.
    for (int32_t n = 0; n < 62716; n += 2) {
        DisplayPage[n] = (uint8_t)((source[n] + source[n + 1] + source[n + 320] +
                                    source[n + 321]) >> 2);
        DisplayPage[n + 1] = (uint8_t)((source[n + 1] + source[n + 2] + source[n + 321] +
                                        source[n + 322]) >> 2);
    }
}

bool RaytraceFrame(uint32_t tick)
{
    ComputeSphereConstants();
    TracePhasePasses(TracePhase & 1, (TracePhase >> 1) & 1);
    TracePhase++;
    memset(WorkScreen + 62400, 0, 1600);
    BoxFilterToDisplayPage(WorkScreen);
    memset(DisplayPage + 62400, 0, 1600);
    // Drawn with the scene as animated at the previous frame's tick.
    AnimateTraceScene(tick);
    return true;
}

static void FreeTraceTables()
{
    EngineFree(RayDirections);
    EngineFree(SampleRecords);
    RayDirections = nullptr;
    SampleRecords = nullptr;
}

static uint8_t *AllocTraceTable(int32_t length)
{
    uint8_t *table = AllocNoise(length);
    if (!table)
        FatalError("Ray tracer: not enough memory for a buffer of %d bytes\n", (int)length);
    return table;
}

bool StartRaytrace(uint32_t tick)
{
    TraceStartTick = tick;
    BuildTracePalette();
    ShapePaletteSine();
    memset(WorkScreen, 0, 64000);
    ShowFrame();

    TraceWidth = ScreenWidth;
    TraceHeight = ScreenHeight;
    ColumnDivisor = (float)((double)1.25f * TraceWidth);
    RowDivisor = (float)((double)1.6666666f * TraceHeight);

    FreeTraceTables();
    const int32_t pixels = TraceWidth * TraceHeight;
    RayDirections = (TraceVector *)AllocTraceTable(pixels * (int32_t)sizeof(TraceVector));
    SampleRecords = (SampleRecord *)AllocTraceTable(pixels * (int32_t)sizeof(SampleRecord));
    // Each frame reads only the records it wrote itself.
    MarkScratchBlock(SampleRecords);
    BuildRayDirections();
    AnimateTraceScene(tick);
    FrameCallback = RaytraceFrame;
    return true;
}

bool ResumeRaytrace(uint32_t)
{
    // Without tables the start was skipped, which only a crafted keyframe's script index does.
    if (!RayDirections || !SampleRecords)
        return true;
    FrameCallback = RaytraceFrame;
    return true;
}

bool RaytraceStep(uint32_t)
{
    if (TraceObjectCount < TraceObjectLimit) {
        TraceObjectCount++;
        TraceObjects[1].size = (float)(TraceObjects[1].size * (double)0.8f);
    }
    if (TraceLightCount < TraceLightLimit)
        TraceLightCount++;
    return true;
}

bool StopRaytrace(uint32_t)
{
    FrameCallback = nullptr;
    FreeTraceTables();
    return true;
}
