// Ray tracer: spheres and planes traced adaptively.
#pragma once
#include <cstdint>

struct TraceVector {
    float x, y, z;
};

// Which intersection routine an object uses; shading also tells the two kinds apart by it.
enum TraceTest : uint8_t { TestSphere, TestHalfSpace };

// Sphere: position is the centre, size the radius. Half-space: position is the unit
// normal N, size the offset d of the plane N.P + d = 0; the solid is where N.P + d < 0.
struct TraceObject {
    TraceVector position;
    float size;
    float sphereConstant;  // |C|^2 - r^2, refreshed every frame
    TraceTest test;
    uint8_t subtract;  // non-zero: the object carves solid away
};

struct SampleRecord {
    int32_t objectIndex;  // -1 for background
    float t;              // distance along the ray, 1.0e35 for background
};

enum { TraceObjectLimit = 8, TraceLightLimit = 2 };

extern TraceObject TraceObjects[TraceObjectLimit];
extern TraceVector TraceLights[TraceLightLimit];
extern int32_t TraceObjectCount;  // 5 at start, raised by RaytraceStep
extern int32_t TraceLightCount;   // 1 at start, raised by RaytraceStep

// One unit direction and one record per work-screen pixel, while the scene is started.
extern TraceVector *RayDirections;
extern SampleRecord *SampleRecords;

bool StartRaytrace(uint32_t tick);
bool ResumeRaytrace(uint32_t tick);
bool RaytraceStep(uint32_t tick);
bool StopRaytrace(uint32_t tick);
bool RaytraceFrame(uint32_t tick);

void BuildTracePalette();  // the unshaped ramp; StartRaytrace shapes it afterwards
void AnimateTraceScene(uint32_t tick);
void ComputeSphereConstants();  // at the start of every frame, from the animated centres
void NormaliseVector(TraceVector *v);

// Rays start at the camera (the origin); direction has unit length.
bool HitSphere(const TraceVector *direction, const TraceObject *object, float *nearOut,
               float *farOut);
bool HitHalfSpace(const TraceVector *direction, const TraceObject *object, float *nearOut,
                  float *farOut);

void TraceSample(const TraceVector *direction, uint8_t *pixel, SampleRecord *record);
bool SamplesAgree(int firstGrey, int secondGrey, const SampleRecord *first,
                  const SampleRecord *second);
void BlendSamples(uint8_t *pixel, SampleRecord *record, int firstGrey, int secondGrey,
                  const SampleRecord *first, const SampleRecord *second);
void BoxFilterToDisplayPage(const uint8_t *source);
