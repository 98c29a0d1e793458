// Every picture of the data set, made from code: the scenes' textures and backdrops, the
// title cards, the two stills and the greeting logos.
#pragma once
#include <string>
#include <vector>

#include "tools/mkdata/art.h"

struct PictureMember {
    std::string name;  // archive path, backslash-separated
    PaletteUse use;    // how the demo loads and shows its colours
    bool tiles;        // meant to repeat seamlessly in both directions
    Picture picture;
};

// In the order they go into the archive; with `only`, just the picture of that name.
bool BuildPictures(std::vector<PictureMember> &out, const char *only = nullptr);

Picture MakeWeavePicture();       // "GFX\WEAVE.GIF"
Picture MakeTitlePicture();       // "GFX\TALVEK1.GIF"
Picture MakeLogoPicture();        // "GFX\VANTREL3.GIF"
Picture MakeRippleTexture();      // "GFX\ripp2.gif"
Picture MakeFeedbackPicture();    // "GFX\feedback.gif"
Picture MakeCirclerTexture();     // "GFX\circler.gif"
Picture MakeColumnTexture();      // "GFX\sq.gif"
Picture MakeColumnBackdrop();     // "GFX\sqtback.gif"
Picture MakePlanetPicture();      // "GFX\KORVELIN.GIF"
Picture MakePortraitPicture();    // "GFX\PELMO640.GIF"
Picture MakeGreetingHeading();    // "GFX\GREET\gre.gif"
Picture MakeGreetingLogo(int group);  // "GFX\GREET\xyz.gif", group 0..18

// Box-filters a canvas rendered at `factor` times the size down to its final size.
Canvas Downsample(const Canvas &big, int factor);
