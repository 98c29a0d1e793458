#include "scenes/beams.h"

#include <cmath>
#include <cstring>

#include "core/maths.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/timeline.h"

BeamBody BeamBodies[16];
float BeamCosTable[4096];
int32_t BeamSpin = 0;
int32_t BeamSpinStep = 4;
uint32_t BeamSimTick;

static uint8_t *BeamTarget;  // the scene's work screen; ShowFrame brings it to the page
// The bodies as the scene starts them (masses 1 and 80) and as gravity moves them, or all
// zeros before it first starts: a band is drawn at a row made from y, which a NaN (from a
// body without mass) or an infinity would not give.
KEEP_STATE_CHECKED(BeamBodies, [] {
    BeamBody bodies[16];
    CopyRestored(BeamBodies, bodies, sizeof bodies);
    bool started = true, never = true;
    for (const BeamBody &b : bodies) {
        const Body &o = b.body;
        started = started && Within(o.x, -1.0e9, 1.0e9) && Within(o.y, -1.0e9, 1.0e9) &&
                  Within(o.vx, -1.0e9, 1.0e9) && Within(o.vy, -1.0e9, 1.0e9) &&
                  Within(o.mass, 1, 80);
        never = never && o.x == 0 && o.y == 0 && o.vx == 0 && o.vy == 0 && o.mass == 0;
    }
    return started || never;
});
KEEP_STATE(BeamCosTable);
KEEP_STATE_IN(BeamSpin, -3076, 3076);  // swings within +-3072, by steps of 4
KEEP_STATE_IN(BeamSpinStep, -4, 4);
KEEP_STATE(BeamSimTick);
// The scene's work screen while it runs.
KEEP_POINTER_CHECKED(BeamTarget, [] {
    return RestoredCallback(FrameCallback) != BeamsFrame || RestoredRoom(BeamTarget) >= 64000;
});
KEEP_FUNCTION(BeamsFrame);
REDRAWN_BY(DisplayPage, BeamsFrame);  // copied whole from the scene's own work screen

bool StartBeams(uint32_t tick)
{
    BeamSimTick = tick;
    BeamTarget = WorkScreen;
    for (int i = 0; i < 16; i++) {
        BeamBody &b = BeamBodies[i];
        b.body.x = (float)(LibraryRandom() % 160 + 80);
        b.body.y = (float)(LibraryRandom() % 100 + 50);
        b.angle = (uint16_t)LibraryRandom();
        b.body.vx = b.body.vy = 0;
        b.body.mass = 1;
    }
    BeamBodies[15] = BeamBody{{160, 100, 0, 0, 80}, 0};

    BuildGradientPalette(TargetPalette, 63, 27, 7);
    for (int i = 128; i < 256; i++)
        memcpy(TargetPalette + 3 * i, TargetPalette + 3 * 127, 3);
    BuildDisplayPalette(TargetPalette);

    // The factor is slightly above 2*pi/4096; entry 1024 comes out a tiny negative number,
    // not a tiny positive one, and the beams depend on that.
    for (int i = 0; i < 4096; i++)
        BeamCosTable[i] = (float)MathCos(i * 0.001533980787890625);

    FrameCallback = BeamsFrame;
    return true;
}

bool BeamsFrame(uint32_t tick)
{
    memset(BeamTarget, 0, 64000);
    for (int i = 0; i < 15; i++)
        DrawBeam(BeamBodies[i].body.x, BeamBodies[i].body.y, 40, BeamBodies[i].angle);
    // One step per tick whatever the frame rate; after a pause the missed ticks catch up.
    while (BeamSimTick < tick) {
        BeamStep();
        BeamSimTick++;
    }
    ShowFrame();
    return true;
}

bool ReverseBeams(uint32_t)
{
    BeamSpin = -BeamSpin;
    BeamSpinStep = -BeamSpinStep;
    return true;
}

bool ResumeBeams(uint32_t)
{
    // The scene resumes on the work screen it started on. Another (or none) means its start
    // was skipped, which only a crafted keyframe's script index does: the target may then be
    // left over from a screen freed since.
    if (BeamTarget != WorkScreen)
        return true;
    FrameCallback = BeamsFrame;
    return true;
}

void BeamStep()
{
    for (int i = 0; i < 16; i++)
        BeamBodies[i].angle = (uint16_t)(BeamBodies[i].angle + (uint32_t)BeamSpin);
    GravityStep(&BeamBodies[0].body, 16, sizeof(BeamBody));
    BeamSpin += BeamSpinStep;
    if (BeamSpinStep > 0 && BeamSpin > 3072) {
        BeamSpin = 3072;
        BeamSpinStep = -4;
    } else if (BeamSpinStep <= 0 && BeamSpin < -3072) {
        BeamSpin = -3072;
        BeamSpinStep = 4;
    }
}

float EdgeXAtRow(const BeamEdge &edge, float y)
{
    if (fabsf(edge.dy) < 1e-15f)
        return 0;
    return (float)(edge.px + ((double)y - edge.py) * edge.dx / edge.dy);
}

float EdgeYAtColumn(const BeamEdge &edge, float x)
{
    if (fabsf(edge.dx) < 1e-15f)
        return 0;
    return (float)(edge.py + ((double)x - edge.px) * edge.dy / edge.dx);
}

void MaskedAdd(uint8_t *start, int count, uint32_t value)
{
    uint8_t *p = start;
    int n = count;
    uint8_t add = (uint8_t)value;
    for (; n > 0 && ((uintptr_t)p & 3) != 0; n--)
        *p++ += add;
    // Two words at a time; the mask drops the carry a byte passing 0xF0 pushes into the
    // low nibble of its neighbour, so bytes that are multiples of 16 add exactly.
    for (int k = n >> 3; k > 0; k--) {
        uint32_t w0, w1;
        memcpy(&w0, p, 4);
        memcpy(&w1, p + 4, 4);
        w0 = (w0 + value) & 0xF0F0F0F0u;
        w1 = (w1 + value) & 0xF0F0F0F0u;
        memcpy(p, &w0, 4);
        memcpy(p + 4, &w1, 4);
        p += 8;
    }
    for (n &= 7; n > 0; n--)
        *p++ += add;
}

void FillBand(float y, int width)
{
    double topY = y - width * 0.5, bottomY = y + width * 0.5;
    // trunc(top) >= 200 and trunc(bottom) < 0, tested before truncating.
    if (topY >= 200 || bottomY <= -1)
        return;
    int top = topY < 0 ? 0 : (int)topY;
    int bottom = bottomY > 200 ? 200 : (int)bottomY;
    for (int row = top; row < bottom; row++)
        MaskedAdd(BeamTarget + row * 320, 320, 0x10101010);
}

void DrawBeam(float x, float y, int width, uint16_t angle)
{
    unsigned a = angle & 0x7FFF;
    if (a < 20) {
        FillBand(y, width);
        return;
    }
    float c = BeamCosTable[a >> 4], s = BeamCosTable[(a >> 4) + 1024];  // cos, -sin
    double h = width * 0.5;
    BeamEdge left = {(float)(x + s * h), (float)(y - c * h), c, s};
    BeamEdge right = {(float)(x - s * h), (float)(y + c * h), c, s};

    float xl = EdgeXAtRow(left, 0), xr = EdgeXAtRow(right, 0), y0 = 0;
    if (!(xl < 320 && xr > 0)) {
        // The strip misses row 0: enter where it crosses the screen's left or right side.
        if (xl <= 0)
            y0 = EdgeYAtColumn(right, 0);
        else
            y0 = EdgeYAtColumn(left, 320);
        if (!(y0 >= 0 && y0 < 200))
            return;
        if (xl <= 0) {
            xl = EdgeXAtRow(left, y0);
            xr = 0;
        } else {
            xl = 320;
            xr = EdgeXAtRow(right, y0);
        }
    }
    float sl = fabsf(left.dy) < 1e-15f ? 0 : (float)((double)left.dx / left.dy);
    float sr = fabsf(right.dy) < 1e-15f ? 0 : (float)((double)right.dx / right.dy);

    for (int row = (int)y0; row < 200; row++) {
        // trunc(xr) < 0 or trunc(xl) > 320: the strip has left the screen. Clamping before
        // truncating keeps a far-off edge from overflowing the conversion.
        if (!(xr > -1 && xl < 321))
            break;
        int l = xl < 0 ? 0 : (int)xl;
        int r = xr > 320 ? 320 : (int)xr;
        if (r > l)
            MaskedAdd(BeamTarget + row * 320 + l, r - l, 0x10101010);
        xl += sl;
        xr += sr;
    }
}
