// Shared lettering effects for the title cards and the greeting logos: bevelled,
// chrome-like or flat lettering composited onto a canvas from a coverage mask.
#pragma once
#include "tools/mkdata/art.h"

struct LetterLook {
    float bevel = 0.0f;        // bevel width in pixels (0: flat)
    bool chrome = false;       // reflect a sky-and-ground horizon instead of the fill
    Colour fillTop{1, 1, 1};   // flat fill: vertical gradient across the ink
    Colour fillBottom{1, 1, 1};
    float outline = 0.0f;      // outline width in pixels
    Colour outlineColour{0, 0, 0};
    float glow = 0.0f;         // glow radius in pixels
    Colour glowColour{0, 0, 0};
    float shadow = 0.0f;       // drop shadow offset (down and right)
    float shadowAlpha = 0.6f;
    float stripes = 0.0f;      // horizontal stripe period (0: none)
    float stripeDepth = 0.35f;
    float extrude = 0.0f;      // a solid extrusion this many pixels down-right
    Colour extrudeColour{0, 0, 0};
    bool outlineOnly = false;  // keep only the outline and the bevel light, no fill
};

// Draws the lettering in `mask` (same size as the canvas) onto the canvas.
void DrawLettering(Canvas &canvas, const Field &mask, const LetterLook &look);
