// The end sequence: a warped, darkened and tinted background, greeting logos scrolling in
// two columns, a 2x2 blur, and the end text pages, all in true colour.
#pragma once
#include <cstdint>

enum { LogoCount = 20, LogoBytes = 16384 };

// Loads the background picture, the logos and the end text, and builds the tables.
bool PrepareEndSequence(uint32_t tick);
// Opens the TrueColourScreen and arms EndSequenceFrame.
bool StartEndSequence(uint32_t tick);
bool EndSequenceFrame(uint32_t tick);

extern const char *const LogoNames[LogoCount];  // the heading, then the groups A to Z

extern uint32_t EndStartTick;
extern uint8_t *EndBackgroundTexture;  // 256x256 palette indices
extern uint8_t EndBackgroundPalette[768];
extern uint32_t BackgroundShades[32][256];
extern uint8_t *LogoPixels[LogoCount];  // LogoBytes each, LogoWidth bytes per row
extern uint8_t LogoPalettes[LogoCount][768];
extern int32_t LogoWidth[LogoCount], LogoHeight[LogoCount];
extern uint32_t LogoColours[LogoCount][256];

void BuildBackgroundShades();
// Sets the warp and the colour gradient for end-sequence time t; RenderBackgroundRow then
// draws rows of that frame.
void SetBackgroundTime(uint32_t t);
void RenderBackgroundRow(int32_t row);
// The two logo columns at scroll position t >> 2.
void DrawLogoScroller(uint32_t t);
void DrawLogo(int32_t index, int32_t x, int32_t y);
void BlurTrueColourScreen();
int32_t FixMul8(int32_t a, int32_t b);
