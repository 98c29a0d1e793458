#include "scenes/weave.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/exit.h"
#include "core/demo.h"
#include "core/fader.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/state.h"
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
static bool WeaveFits();
KEEP_STATE(WeaveRowPhase);
KEEP_STATE(WeaveColumnPhase);
KEEP_STATE_IN(WeaveLevel, 0, 31);  // a row of the wave table
KEEP_STATE_IN(WeaveLevelRamp, 0, 1.0e9);  // rises from 0; made an int below 31
KEEP_POINTER_CHECKED(WaveTable, WeaveFits);
KEEP_POINTER(MixTable);
KEEP_POINTER(WeaveTexture);
KEEP_POINTER(WeavePicture);
KEEP_POINTER(PictureStore);
KEEP_STATE(WeaveLastTick);
KEEP_FUNCTION_EVERY(WeaveFrame, 210);  // cheap frames, large keyframes
REDRAWN_BY(DisplayPage, WeaveFrame);  // copied whole from the scene's own work screen

enum {
    TalvekPixels = 0,
    TalvekPalette = 64000,
    LogoPixels = 64768,
    LogoPalette = 128768,
    PictureStoreSize = 129536,
};

// The saved table in a file of its own (the cache); false when there is none of that size.
// The tables and pictures are blocks of the scene's own, there while it runs; its next frame
// catches up on the ticks since its last (a minute at most).
static bool WeaveFits()
{
    if (!RestoredBlock(WaveTable, 32 * 256 * 4) || !RestoredBlock(MixTable, 65536) ||
        !RestoredBlock(WeaveTexture, 512 * 256) || !RestoredBlock(WeavePicture, 64000) ||
        !RestoredBlock(PictureStore, PictureStoreSize))
        return false;
    if (RestoredCallback(FrameCallback) != WeaveFrame)
        return true;
    const uint32_t tick = RestoredValue(Tick), last = RestoredValue(WeaveLastTick);
    return RestoredRoom(WaveTable) >= 0 && RestoredRoom(MixTable) >= 0 &&
           RestoredRoom(WeaveTexture) >= 0 && (last >= tick || tick - last <= 70 * 60);
}

static bool ReadCachedMixFile(const std::string &path, uint8_t *file)
{
    FILE *f = path.empty() ? nullptr : fopen(path.c_str(), "rb");
    if (!f)
        return false;
    size_t got = fread(file, 1, MixFileBytes + 1, f);
    fclose(f);
    return got == MixFileBytes;
}

// The table of the data set (or a loose GFX/weave.mix) when it belongs to the palette in use,
// else the one kept in the user's cache, else computed and kept there for later runs.
void BuildMixTable(uint8_t *table)
{
    std::vector<uint8_t> file(MixFileBytes + 1);
    if (ResourceSize("GFX\\weave.mix") == MixFileBytes &&
        ReadWholeResource("GFX\\weave.mix", file.data(), MixFileBytes) == MixFileBytes &&
        UnpackMixFile(file.data(), MixFileBytes, TargetPalette, table))
        return;
    std::string cached = MixCachePath(TargetPalette);
    if (ReadCachedMixFile(cached, file.data()) && UnpackMixFile(file.data(), MixFileBytes, TargetPalette, table))
        return;
    ComputeMixTable(TargetPalette, table);
    if (cached.empty())
        return;
    PackMixFile(table, TargetPalette, file.data());
    SaveMixFile(cached, file.data());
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
    EngineFree(WaveTable);
    WaveTable = nullptr;
    EngineFree(MixTable);
    MixTable = nullptr;
    EngineFree(WeaveTexture);
    WeaveTexture = nullptr;
    EngineFree(WeavePicture);
    WeavePicture = nullptr;
    ShowFrame();
    FrameCallback = nullptr;
    return true;
}

bool ShowLogoPicture(uint32_t)
{
    ShowStoredPicture(LogoPixels, LogoPalette);
    EngineFree(PictureStore);
    PictureStore = nullptr;
    ShowFrame();
    return true;
}
