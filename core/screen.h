// Screens, palettes and composition of the 640x480 output frame.
#pragma once
#include <cstdint>

// 256 entries of red, green, blue; components 0..63.
typedef uint8_t Palette[768];

extern Palette TargetPalette;   // what the scene wants; the fader moves towards it
extern Palette CurrentPalette;  // what is shown
extern uint32_t DisplayPalette[256];  // 0x00RRGGBB lookup of the shown palette

// The screen's modes, by the numbers ScreenMode holds and a snapshot keeps. The 320x200 screen
// is shown doubled between black bands; the 640x480 one fills the whole output frame.
enum ScreenModeNumber : int32_t { NoScreenMode = -1, Screen320x200 = 0, Screen640x480 = 5 };
extern int32_t ScreenMode;
extern int32_t ScreenWidth, ScreenHeight, ScreenSize;
extern uint8_t *WorkScreen;
extern uint8_t DisplayPage[64000];
extern uint32_t OutputFrame[640 * 480];

// The end sequence's surface: 10-bit channels, red at bit 20, green at 10, blue at 0.
extern uint32_t *TrueColourScreen;
extern int32_t TrueColourWidth, TrueColourHeight, TrueColourDepth;
extern uint32_t TrueColourFrame[320 * 200];
extern bool TrueColourActive;

// Where the scenes draw: straight into the DisplayPage (the 320x200 mode only), or a cleared
// buffer of the mode's size of their own, which ShowFrame copies to the page in the 320x200 mode.
enum ScreenTarget { DrawIntoPage, DrawIntoBuffer };
void SetScreenMode(ScreenTarget target, ScreenModeNumber mode);
void ShowFrame();
void BuildDisplayPalette(const uint8_t *palette);
// Composes the OutputFrame from the screen, when the presenter wants a frame; true when it did.
// The main loop presents it.
bool ComposeOutputFrame();

bool OpenTrueColourScreen(int32_t width, int32_t height);
void CloseTrueColourScreen();
void FlushTrueColourScreen(const uint32_t *source, int32_t first, int32_t end);
