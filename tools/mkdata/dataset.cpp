/*
 * Assembles the demo's data members in memory and writes them out as loose files. BuildDataSet
 * appends them in a fixed order: the music if its builder's header is present, the pictures
 * encoded as GIF, a mixing table derived from one picture's palette, then the font and the end
 * text. The rendered pictures are kept after encoding because the table needs that palette, and
 * the font is built before the text because the text is checked against it.
 */
#include "tools/mkdata/dataset.h"

#include "core/maths.h"
#include "core/output_file.h"
#include "scenes/mix_table.h"

#include <cstdio>
#include <filesystem>

#include "tools/mkdata/endtext.h"
#include "tools/mkdata/fontfile.h"
#include "tools/mkdata/gifwrite.h"
#include "tools/mkdata/greetnames.h"
#include "tools/mkdata/pictures.h"

#if __has_include("tools/mkdata/music/music.h")
#include "tools/mkdata/music/music.h"
#define MKDATA_HAS_MUSIC 1
#endif

// `only` limits the build to the picture with exactly that archive name, letter case included;
// null builds them all. A name that matches nothing leaves `out` empty and still returns true.
bool BuildPictures(std::vector<PictureMember> &out, const char *only)
{
    out.clear();
    // The maker is passed as a function and called only after the name test, so a picture that is
    // left out costs no drawing time.
    auto add = [&](const std::string &name, PaletteUse use, bool tiles, Picture (*make)()) {
        if (!only || name == only) out.push_back({name, use, tiles, make()});
    };
    add("GFX\\WEAVE.GIF", Shaped, false, MakeWeavePicture);
    add("GFX\\TALVEK1.GIF", Shaped, false, MakeTitlePicture);
    add("GFX\\VANTREL3.GIF", Shaped, false, MakeLogoPicture);
    add("GFX\\ripp2.gif", Shaped, true, MakeRippleTexture);
    add("GFX\\feedback.gif", Palette6, true, MakeFeedbackPicture);
    add("GFX\\circler.gif", Palette6, true, MakeCirclerTexture);
    add("GFX\\sq.gif", Shaped, false, MakeColumnTexture);
    add("GFX\\sqtback.gif", Shaped, false, MakeColumnBackdrop);
    add("GFX\\KORVELIN.GIF", Palette6, false, MakePlanetPicture);
    add("GFX\\PELMO640.GIF", Palette6, false, MakePortraitPicture);
    add("GFX\\GREET\\gre.gif", Full, false, MakeGreetingHeading);
    // MakeGreetingLogo takes an index, which the parameterless makers accepted by `add` cannot
    // carry, so the name test is repeated here.
    for (int i = 0; i < GreetingGroupCount; ++i) {
        std::string name = std::string("GFX\\GREET\\") + GreetingGroups[i].file + ".gif";
        if (!only || name == only) out.push_back({name, Full, false, MakeGreetingLogo(i)});
    }
    return true;
}

// A failure returns at once, leaving `members` partly filled and `picturesOut` untouched.
bool BuildDataSet(std::vector<Member> &members, std::vector<PictureMember> *picturesOut)
{
    members.clear();
#ifdef MKDATA_HAS_MUSIC
    {
        Member music{"MUSIC\\VANTREL.S3M", {}};
        if (!BuildMusicModule(music.bytes)) {
            std::fprintf(stderr, "mkdata: the music module failed to build\n");
            return false;
        }
        members.push_back(std::move(music));
    }
#endif
    std::vector<PictureMember> pictures;
    BuildPictures(pictures);
    for (const PictureMember &p : pictures) {
        Member m{p.name, {}};
        if (!EncodeGif(p.picture, m.bytes)) {
            std::fprintf(stderr, "mkdata: %s failed to encode\n", p.name.c_str());
            return false;
        }
        members.push_back(std::move(m));
    }
    // The weave's mixing table, computed here once instead of on the first run of every
    // player: from the palette the demo will hold when the scene starts, WEAVE.GIF's colours
    // cut to 6 bits and brightened along the quarter sine as the demo shapes them (the
    // entries past the picture's colours stay black). A table that does not match what the
    // demo holds is computed again there, so a difference costs time, never colours.
    for (const PictureMember &p : pictures)
        if (p.name == "GFX\\WEAVE.GIF") {
            uint8_t palette[768] = {};
            for (size_t i = 0; i < p.picture.palette.size() && i < 768; i++) {
                // The shift cuts the component to 0..63, and the factor, close to pi / 128,
                // spreads that range over a quarter wave. A stored 128 becomes 32, and sin(0.785)
                // * 63 + 0.5 = 45.05 is truncated to 45.
                double v = MathSin((p.picture.palette[i] >> 2) * (double)0.0245436925f) * 63.0 + 0.5;
                palette[i] = (uint8_t)(int32_t)v;
            }
            std::vector<uint8_t> table(MixTableBytes);
            ComputeMixTable(palette, table.data());
            Member mix{"GFX\\weave.mix", std::vector<uint8_t>(MixFileBytes)};
            PackMixFile(table.data(), palette, mix.bytes.data());
            members.push_back(std::move(mix));
        }
    Member font{"GFX\\FONT2.FNT", {}};
    FontView view;
    // The order matters: the font's bytes must exist before they are read back into the view that
    // BuildEndText uses below.
    if (!BuildFontFile(font.bytes) || !ReadFontFile(font.bytes, view)) {
        std::fprintf(stderr, "mkdata: the font failed to build\n");
        return false;
    }
    Member text{"ENDTEXT.TXT", {}};
    std::string error;
    if (!BuildEndText(view, EndTextSource(), text.bytes, error)) {
        std::fprintf(stderr, "mkdata: %s\n", error.c_str());
        return false;
    }
    members.push_back(std::move(font));
    members.push_back(std::move(text));
    if (picturesOut) *picturesOut = std::move(pictures);
    return true;
}

// Stops at the first member that cannot be written; files written before it stay in place.
bool WriteMembers(const std::vector<Member> &members, const std::string &directory)
{
    namespace fs = std::filesystem;
    for (const Member &m : members) {
        std::string rel = m.name;
        for (char &c : rel)
            if (c == '\\') c = '/';
        fs::path path = fs::path(directory) / rel;
        std::error_code ec;
        // This overload does not throw. A directory that could not be made shows up as a failed
        // write just below, and that error is the one reported.
        fs::create_directories(path.parent_path(), ec);
        std::string error;
        if (!WriteWholeOutput(path.string(), m.bytes.data(), m.bytes.size(), &error)) {
            std::fprintf(stderr, "mkdata: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}
