#include "scenes/weave.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/exit.h"
#include "core/fader.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/timeline.h"
#include "resources/archive.h"
#include "resources/image.h"

uint8_t WeaveRowPhase = 17, WeaveColumnPhase = 93;
int32_t WeaveLevel;
float WeaveLevelRamp;

static int32_t *WaveTable;      // 32 levels x 256: cosine of period 256, amplitude = level
static uint8_t *MixTable;       // 256 x 256 palette indices
static uint8_t *WeaveTexture;   // 512 x 256; the 320x200 corner holds the last frame
static uint8_t *WeavePicture;   // 320 x 200
static uint8_t *PictureStore;   // the two pictures shown after the scene, with palettes
static uint32_t WeaveLastTick;

enum {
    TalvekPixels = 0,
    TalvekPalette = 64000,
    LogoPixels = 64768,
    LogoPalette = 128768,
    PictureStoreSize = 129536,
};

void ComputeMixTable(const uint8_t *palette, uint8_t *table)
{
    int32_t red[256], green[256], blue[256];
    for (int m = 0; m < 256; m++) {
        red[m] = palette[3 * m];
        green[m] = palette[3 * m + 1];
        blue[m] = palette[3 * m + 2];
    }
    // Nearest colour by squared distance, the lowest index on a tie: the smallest
    // distance * 256 + index, one branch-free minimum over the palette.
    for (int a = 0; a < 256; a++) {
        for (int b = 0; b < 256; b++) {
            int32_t tr = (red[b] + 2 * red[a]) / 3;
            int32_t tg = (green[b] + 2 * green[a]) / 3;
            int32_t tb = (blue[b] + 2 * blue[a]) / 3;
            int32_t best = INT32_MAX;
            for (int32_t m = 0; m < 256; m++) {
                int32_t dr = tr - red[m], dg = tg - green[m], db = tb - blue[m];
                int32_t key = ((db * db + dr * dr + dg * dg) << 8) | m;
                best = key < best ? key : best;
            }
            table[a * 256 + b] = (uint8_t)best;
        }
    }
}

// The saved table, when it was computed from the palette now in use. A table kept from
// another palette would give wrong colours in every later run.
static bool ReadMixTable(uint8_t *table)
{
    if (ResourceSize("GFX\\weave.mix") != MixFileBytes)
        return false;
    FILE *file = OpenResource("GFX\\weave.mix");
    if (!file)
        return false;
    uint8_t palette[768];
    bool read = fread(table, 1, MixTableBytes, file) == MixTableBytes &&
                fread(palette, 1, 768, file) == 768;
    CloseResource(file);
    return read && memcmp(palette, TargetPalette, 768) == 0;
}

void BuildMixTable(uint8_t *table)
{
    if (ReadMixTable(table))
        return;
    ComputeMixTable(TargetPalette, table);
    FILE *file = fopen("GFX/weave.mix", "wb");
    if (!file)
        return;
    for (int i = 0; i < 4; i++)
        fwrite(table + i * 16384, 256, 64, file);
    fwrite(TargetPalette, 1, 768, file);
    fclose(file);
}

static uint8_t *AllocWeave(int32_t length)
{
    uint8_t *p = AllocNoise(length);
    if (!p)
        FatalError("Weave: not enough memory for a buffer of %d bytes\n", (int)length);
    return p;
}

bool StartWeave(uint32_t tick)
{
    WeaveLastTick = tick;
    WaveTable = (int32_t *)AllocWeave(32 * 256 * 4);
    MixTable = AllocWeave(65536);
    WeaveTexture = AllocWeave(512 * 256);
    WeavePicture = AllocWeave(64000);
    PictureStore = AllocWeave(PictureStoreSize);

    for (int level = 0; level < 32; level++)
        for (int j = 0; j < 256; j++)
            WaveTable[level * 256 + j] = FixMul30(level, SineTable[16 * j]);

    LoadImage("GFX\\WEAVE.GIF", WeavePicture, 64000, TargetPalette, nullptr, nullptr, 0);
    ShapePaletteSine();
    LoadImage("GFX\\TALVEK1.GIF", PictureStore + TalvekPixels, 64000,
              PictureStore + TalvekPalette, nullptr, nullptr, 0);
    LoadImage("GFX\\VANTREL3.GIF", PictureStore + LogoPixels, 64000,
              PictureStore + LogoPalette, nullptr, nullptr, 0);

    // The picture tiles the whole texture, but only its margins keep it: the 320x200
    // corner is where the frames feed back, and it starts out black like the screen.
    for (int y = 0; y < 256; y++) {
        uint8_t *row = WeaveTexture + y * 512;
        const uint8_t *picture = WeavePicture + (y % 200) * 320;
        memcpy(row, picture, 320);
        memcpy(row + 320, picture, 192);
        if (y < 200)
            memset(row, 0, 320);
    }

    BuildMixTable(MixTable);
    BuildDisplayPalette(TargetPalette);
    WeaveRowPhase = 17;
    WeaveColumnPhase = 93;
    WeaveLevel = 0;
    FrameCallback = WeaveFrame;
    return true;
}

bool WeaveFrame(uint32_t tick)
{
    // The vertical displacement depends on the column only: one table read per column.
    const int32_t *wave = WaveTable + WeaveLevel * 256;
    uint32_t columnShift[320];
    for (int x = 0; x < 320; x++)
        columnShift[x] = (uint32_t)wave[(WeaveColumnPhase + x) & 0xFF];

    uint8_t *screen = WorkScreen;
    for (uint32_t y = 0; y < 200; y++) {
        uint32_t rowShift = (uint32_t)wave[(WeaveRowPhase + y) & 0xFF];
        for (uint32_t x = 0; x < 320; x++) {
            uint32_t tx = (x + rowShift) & 0x1FF;
            uint32_t ty = (y + columnShift[x]) & 0xFF;
            uint8_t texel = WeaveTexture[ty * 512 + tx];
            screen[x] = MixTable[screen[x] << 8 | texel];
        }
        screen += 320;
    }
    for (int y = 0; y < 200; y++)
        memcpy(WeaveTexture + y * 512, WorkScreen + y * 320, 320);

    if (WeaveLastTick < tick) {
        uint32_t n = tick - WeaveLastTick;
        WeaveLastTick = tick;
        for (uint32_t i = 0; i < n; i++) {
            WeaveLevelRamp += 0.017f;
            WeaveRowPhase = (uint8_t)(WeaveRowPhase + 2);
            WeaveColumnPhase = (uint8_t)(WeaveColumnPhase + 3);
        }
    }
    WeaveLevel = WeaveLevelRamp >= 31.0f ? 31 : (int32_t)WeaveLevelRamp;
    ShowFrame();
    return true;
}

bool JumpWeave(uint32_t)
{
    WeaveRowPhase = (uint8_t)(WeaveRowPhase + 80);
    WeaveColumnPhase = (uint8_t)(WeaveColumnPhase + 50);
    return true;
}

// A picture of the store into the WorkScreen, its palette shaped into the TargetPalette.
static void ShowStoredPicture(int pixels, int palette)
{
    if (!PictureStore)
        return;
    memcpy(WorkScreen, PictureStore + pixels, 64000);
    memcpy(TargetPalette, PictureStore + palette, 768);
    ShapePaletteSine();
}

bool StopWeave(uint32_t)
{
    ShowStoredPicture(TalvekPixels, TalvekPalette);
    free(WaveTable);
    WaveTable = nullptr;
    free(MixTable);
    MixTable = nullptr;
    free(WeaveTexture);
    WeaveTexture = nullptr;
    free(WeavePicture);
    WeavePicture = nullptr;
    ShowFrame();
    FrameCallback = nullptr;
    return true;
}

bool ShowLogoPicture(uint32_t)
{
    ShowStoredPicture(LogoPixels, LogoPalette);
    free(PictureStore);
    PictureStore = nullptr;
    ShowFrame();
    return true;
}
