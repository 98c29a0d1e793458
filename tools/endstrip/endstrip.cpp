// end_strip: plays the demo offline and draws one frame of every end-text page into one PNG,
// for review: the last frame of each page, when all its lines are in. The demo's last page
// shows as far as the demo goes.
//   end_strip OUT.png       (VANTREL.DAT in the working directory or beside the program)
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/demo.h"
#include "script/script.h"
#include "core/timeline.h"
#include "platform/offline/offline.h"
#include "endseq/endtext.h"
#include "endseq/greetings.h"
#include "tools/mkdata/contact.h"

static const int Width = 320, Height = 200, Columns = 4, Gap = 8;

static std::vector<std::vector<uint8_t>> Pages;  // RGB frames, one per page seen
static std::vector<uint8_t> Latest;              // the newest end-sequence frame
static const TextPage *Shown = nullptr;

static bool TakeFrame(const uint32_t *pixels, uint32_t, int32_t, int32_t, void *)
{
    if (FrameCallback != EndSequenceFrame)
        return true;
    // The page buffers swap when a page loads: the frame before was its predecessor's last.
    if (EndTextNewPage() != Shown) {
        if (Shown)
            Pages.push_back(Latest);
        Shown = EndTextNewPage();
    }
    Latest.resize(size_t(Width) * Height * 3);
    for (int y = 0; y < Height; y++)
        for (int x = 0; x < Width; x++) {
            uint32_t p = pixels[(40 + 2 * y) * 640 + 2 * x];  // the 320x200 picture, doubled
            uint8_t *d = &Latest[(size_t(y) * Width + x) * 3];
            d[0] = uint8_t(p >> 16);
            d[1] = uint8_t(p >> 8);
            d[2] = uint8_t(p);
        }
    return true;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: end_strip OUT.png\n");
        return 2;
    }
    OfflineRun run;
    run.frame = TakeFrame;
    SetOfflineRun(run);
    RunDemo();
    if (Shown)
        Pages.push_back(Latest);
    if (Pages.empty()) {
        std::fprintf(stderr, "end_strip: the demo showed no end text\n");
        return 1;
    }
    int columns = int(Pages.size()) < Columns ? int(Pages.size()) : Columns;
    int rows = (int(Pages.size()) + Columns - 1) / Columns;
    int w = Gap + columns * (Width + Gap), h = Gap + rows * (Height + Gap);
    std::vector<uint8_t> sheet(size_t(w) * h * 3, 0x22);
    for (size_t i = 0; i < Pages.size(); i++) {
        int x0 = Gap + int(i % Columns) * (Width + Gap), y0 = Gap + int(i / Columns) * (Height + Gap);
        for (int y = 0; y < Height; y++)
            std::memcpy(&sheet[(size_t(y0 + y) * w + x0) * 3], &Pages[i][size_t(y) * Width * 3], size_t(Width) * 3);
    }
    if (!WritePng(argv[1], w, h, sheet)) {
        std::fprintf(stderr, "end_strip: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
