#include "scenes/blobs.h"

#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/fader.h"
#include "core/maths.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/timeline.h"
#include "scenes/shake.h"

Body BlobBodies[32];
uint8_t BlobSprite[64 * 64];

static uint8_t *BlobTarget;  // the work screen of the scene, never the DisplayPage
KEEP_STATE(BlobBodies);
KEEP_STATE(BlobSprite);
// The scene's work screen while it runs. The bodies need no check: a blob is drawn only
// where its position says it shows, which no NaN or infinity passes.
KEEP_POINTER_CHECKED(BlobTarget, [] {
    return RestoredCallback(FrameCallback) != BlobsFrame || RestoredRoom(BlobTarget) >= 64000;
});
KEEP_FUNCTION_EVERY(BlobsFrame, 210);  // cheap frames, large keyframes
REDRAWN_BY(DisplayPage, BlobsFrame);  // shaken or copied whole from the work screen

void GravityStep(Body *bodies, int count, size_t stride)
{
    uint8_t *base = (uint8_t *)bodies;
    for (int i = 0; i < count - 1; i++) {
        Body *a = (Body *)(base + (size_t)i * stride);
        double ax = 0, ay = 0;
        for (int j = 0; j < count; j++) {
            if (j == i)
                continue;
            const Body *b = (const Body *)(base + (size_t)j * stride);
            double dx = (double)a->x - b->x, dy = (double)a->y - b->y;
            double r2 = dx * dx + dy * dy;
            if (r2 < 1000)  // close encounters pull no harder than at ~31.6 pixels
                r2 = 1000;
            float inv = (float)(1.0 / sqrt(r2));
            double f = ((double)b->mass * a->mass / r2) / a->mass;
            ax += f * ((double)b->x - a->x) * inv;
            ay += f * ((double)b->y - a->y) * inv;
        }
        a->vx = (float)(a->vx + ax);
        a->vy = (float)(a->vy + ay);
        a->x = (float)((double)a->x + a->vx);
        a->y = (float)((double)a->y + a->vy);
    }
}

void BuildGradientPalette(uint8_t *palette, int r, int g, int b)
{
    for (int k = 0; k < 64; k++) {
        uint8_t *low = palette + 3 * k, *high = palette + 3 * (64 + k);
        low[0] = (uint8_t)(k * r / 63);
        low[1] = (uint8_t)(k * g / 63);
        low[2] = (uint8_t)(k * b / 63);
        high[0] = (uint8_t)(r + k * (63 - r) / 63);
        high[1] = (uint8_t)(g + k * (63 - g) / 63);
        high[2] = (uint8_t)(b + k * (63 - b) / 63);
    }
}

void BuildBlobSprite()
{
    memset(BlobSprite, 0, sizeof BlobSprite);
    for (int s = 0; s < 64; s++)
        for (int c = 0; c < 64; c++) {
            int y = 32 - s, x = 32 - c;
            float d = (float)sqrt((double)(x * x + y * y));
            if (d < 32) {
                double k = MathCos(d * 0.015625 * (double)3.1415927f);
                BlobSprite[s * 64 + c] = (uint8_t)(int)(40 * k * k);
            }
        }
}

void SaturatingAdd(uint8_t *destination, const uint8_t *source, int count)
{
    // Screen bytes stay within 0..127 and sprite bytes within 0..40, so the byte sum never
    // wraps and one comparison clamps it; sixteen bytes at a time where the CPU allows.
    int k = 0;
#ifdef __SSE2__
    const __m128i white = _mm_set1_epi8(127);
    for (; k + 16 <= count; k += 16) {
        __m128i d = _mm_loadu_si128((const __m128i *)(destination + k));
        __m128i s = _mm_loadu_si128((const __m128i *)(source + k));
        _mm_storeu_si128((__m128i *)(destination + k), _mm_min_epu8(_mm_add_epi8(d, s), white));
    }
#endif
    for (; k < count; k++) {
        uint8_t s = (uint8_t)(destination[k] + source[k]);
        destination[k] = s > 127 ? 127 : s;
    }
}

void DrawBlob(float x, float y)
{
    // trunc(x) <= -32 exactly when x <= -32, and so on; testing before truncating keeps
    // far-flung bodies from overflowing the conversion.
    if (!(x > -32 && x < 352 && y > -32 && y < 232))
        return;
    int left = (int)x - 32, top = (int)y - 32;
    int c0 = left < 0 ? -left : 0, c1 = left > 256 ? 320 - left : 64;
    int r0 = top < 0 ? -top : 0, r1 = top > 136 ? 200 - top : 64;
    for (int s = r0; s < r1; s++)
        SaturatingAdd(BlobTarget + (top + s) * 320 + left + c0, BlobSprite + s * 64 + c0, c1 - c0);
}

bool StartBlobs(uint32_t)
{
    BlobTarget = WorkScreen;
    for (int i = 0; i < 32; i++) {
        Body &b = BlobBodies[i];
        b.x = (float)(LibraryRandom() % 160 + 80);
        b.y = (float)(LibraryRandom() % 100 + 50);
        b.vx = b.vy = 0;
        b.mass = 1;
    }
    BlobBodies[31] = Body{160, 100, 0, 0, 80};

    BuildGradientPalette(TargetPalette, 27, 63, 7);
    for (int i = 128; i < 256; i++)
        memcpy(TargetPalette + 3 * i, TargetPalette + 3 * 127, 3);
    BuildBlobSprite();
    BuildDisplayPalette(TargetPalette);
    FadeActive = false;
    FrameCallback = BlobsFrame;
    return true;
}

bool BlobsFrame(uint32_t)
{
    memset(BlobTarget, 0, 64000);
    for (int i = 0; i < 31; i++)
        DrawBlob(BlobBodies[i].x, BlobBodies[i].y);
    GravityStep(BlobBodies, 32);
    ApplyShake();
    return true;
}
