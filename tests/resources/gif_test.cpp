// The GIF decoder: table forms, extensions, refusals, the LZW corner cases, and agreement with
// giflib's DGifSlurp over GIFs written by other tools and those shipped on the machine.
#include "resources/archive.h"
#include "resources/image.h"

#include "tests/resources/fixtures.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <gif_lib.h>
#include <sys/stat.h>

namespace {

using GifTest = ScratchDirectory;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // indices, row after row
    std::vector<uint8_t> rgb;     // the colour table as stored in the file
};

// A picture of `colours` colours with a pattern that gives the LZW table some work.
Picture MakePicture(int width, int height, int colours)
{
    Picture p;
    p.width = width;
    p.height = height;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            p.pixels.push_back((uint8_t)(((x / 3) ^ (y * 7) ^ (x * y / 11)) % colours));
    int entries = 2;
    while (entries < colours)
        entries *= 2;  // a GIF table holds a power of two
    for (int i = 0; i < entries; i++) {
        p.rgb.push_back((uint8_t)(i * 37 + 2));
        p.rgb.push_back((uint8_t)(255 - i));
        p.rgb.push_back((uint8_t)(i * 5));
    }
    p.rgb[0] = 255;
    p.rgb[1] = 2;
    return p;
}

// Written by giflib's encoder: GIF87a unless extensions are given.
bool WriteGiflib(const std::string &path, const Picture &p, bool withExtensions = false,
                 bool interlaced = false)
{
    int error;
    GifFileType *gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        return false;
    int colours = (int)p.rgb.size() / 3;
    std::vector<GifColorType> table(colours);
    for (int i = 0; i < colours; i++)
        table[i] = {p.rgb[3 * i], p.rgb[3 * i + 1], p.rgb[3 * i + 2]};
    ColorMapObject *map = GifMakeMapObject(colours, table.data());
    EGifSetGifVersion(gif, withExtensions);
    bool ok = EGifPutScreenDesc(gif, p.width, p.height, 8, 0, map) == GIF_OK;
    if (withExtensions) {
        GraphicsControlBlock gcb = {0, false, 5, 3};  // transparent colour 3
        GifByteType block[4];
        size_t n = EGifGCBToExtension(&gcb, block);
        const char comment[] = "made by giflib";
        ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, (int)n, block) == GIF_OK &&
             EGifPutExtension(gif, COMMENT_EXT_FUNC_CODE, sizeof comment - 1, comment) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, p.width, p.height, interlaced, nullptr) == GIF_OK;
    for (int y = 0; ok && y < p.height; y++)
        ok = EGifPutLine(gif, (GifPixelType *)&p.pixels[(size_t)y * p.width], p.width) == GIF_OK;
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok;
}

struct Decoded {
    int result = -1;
    int32_t width = -1, height = -1;
    std::vector<uint8_t> pixels, palette;
};

// Destinations prefilled with a marker byte, so untouched bytes show.
Decoded Load(const std::string &name, int32_t capacity, int fullRange = 0)
{
    Decoded d;
    d.pixels.assign((size_t)capacity + 64, 0xEE);
    d.palette.assign(768, 0xEE);
    d.result = LoadImage(name.c_str(), d.pixels.data(), capacity, d.palette.data(), &d.width,
                         &d.height, fullRange);
    return d;
}

std::vector<uint8_t> Shifted(const std::vector<uint8_t> &rgb)
{
    std::vector<uint8_t> out(rgb);
    for (uint8_t &c : out)
        c >>= 2;
    return out;
}

TEST_F(GifTest, DecodesGiflibPictureWithSixBitOrFullRangeTable)
{
    Picture p = MakePicture(320, 200, 256);
    ASSERT_TRUE(WriteGiflib("pic.gif", p));
    ASSERT_EQ(ReadFileBytes("pic.gif")[4], '7');  // GIF87a
    for (int fullRange : {0, 1}) {
        Decoded d = Load("pic.gif", 64000, fullRange);
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(d.width, 320);
        EXPECT_EQ(d.height, 200);
        EXPECT_TRUE(std::equal(p.pixels.begin(), p.pixels.end(), d.pixels.begin()));
        EXPECT_EQ(d.pixels[64000], 0xEE);
        EXPECT_EQ(d.palette, fullRange ? p.rgb : Shifted(p.rgb));
        EXPECT_EQ(d.palette[0], fullRange ? 255 : 63);
        EXPECT_EQ(d.palette[1], fullRange ? 2 : 0);
    }
}

TEST_F(GifTest, SixteenEntryTableLeavesTheRestOfThePalette)
{
    Picture p = MakePicture(40, 30, 16);
    ASSERT_TRUE(WriteGiflib("p16.gif", p));
    Decoded d = Load("p16.gif", 1200);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(std::vector<uint8_t>(d.palette.begin(), d.palette.begin() + 48), Shifted(p.rgb));
    EXPECT_TRUE(std::all_of(d.palette.begin() + 48, d.palette.end(), [](uint8_t c) { return c == 0xEE; }));
}

TEST_F(GifTest, ExtensionsAreSkippedAndTransparencyIsAnOrdinaryIndex)
{
    Picture p = MakePicture(33, 17, 8);
    ASSERT_TRUE(WriteGiflib("plain.gif", p));
    ASSERT_TRUE(WriteGiflib("ext.gif", p, true));
    ASSERT_EQ(ReadFileBytes("ext.gif")[4], '9');
    Decoded plain = Load("plain.gif", 33 * 17), ext = Load("ext.gif", 33 * 17);
    EXPECT_EQ(ext.result, 1);
    EXPECT_EQ(ext.pixels, plain.pixels);
    EXPECT_EQ(ext.palette, plain.palette);
    EXPECT_NE(std::find(ext.pixels.begin(), ext.pixels.end(), 3), ext.pixels.end());
}

// An interlaced file keeps its rows in the order they come in the stream.
TEST_F(GifTest, InterlacedRowsStayInStreamOrder)
{
    Picture p = MakePicture(24, 16, 32);
    ASSERT_TRUE(WriteGiflib("inter.gif", p, false, true));  // rows given are stored as they come
    Decoded d = Load("inter.gif", 24 * 16);
    EXPECT_EQ(d.result, 1);
    EXPECT_TRUE(std::equal(p.pixels.begin(), p.pixels.end(), d.pixels.begin()));
    // giflib puts them in picture order: the stream's second row is row 8 of a 16-row picture.
    int error;
    GifFileType *gif = DGifOpenFileName("inter.gif", &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_TRUE(std::equal(p.pixels.begin() + 24, p.pixels.begin() + 48,
                           gif->SavedImages[0].RasterBits + 8 * 24));
    DGifCloseFile(gif, &error);
}

// Hand-made streams: a code list packed as the decoder reads it, so damaged and unusual
// streams can be written exactly.
Bytes PackCodes(int m, const std::vector<int> &codes)
{
    Bytes data;
    uint32_t bits = 0;
    int held = 0, size = m + 1, next = (1 << m) + 2;
    bool first = true, hasPrev = false;
    const int clear = 1 << m;
    for (int code : codes) {
        bits |= (uint32_t)code << held;
        held += size;
        while (held >= 8) {
            data.push_back((uint8_t)bits);
            bits >>= 8;
            held -= 8;
        }
        if (code == clear || first) {
            first = hasPrev = false;
            size = m + 1;
            next = clear + 2;
        } else if (code == clear + 1) {
            break;
        } else if (!hasPrev) {
            hasPrev = true;
        } else if (next < 4096 && ++next > (1 << size) - 1 && size < 12) {
            size++;
        }
    }
    if (held > 0)
        data.push_back((uint8_t)bits);
    Bytes out;
    out.push_back((uint8_t)m);
    for (size_t i = 0; i < data.size(); i += 255) {
        size_t n = std::min<size_t>(255, data.size() - i);
        out.push_back((uint8_t)n);
        out.insert(out.end(), data.begin() + (long)i, data.begin() + (long)(i + n));
    }
    out.push_back(0);
    return out;
}

// GIF89a, 4-entry global table, one image whose descriptor and data are given.
Bytes MakeGif(int width, int height, const Bytes &imageData, uint8_t imagePacked = 0)
{
    Bytes b;
    Append(b, std::string("GIF89a"));
    PutLE16(b, width);
    PutLE16(b, height);
    Append(b, Bytes{0x81, 0, 0});
    Append(b, Bytes{0, 0, 0, 252, 8, 4, 40, 80, 120, 200, 160, 100});
    b.push_back(0x2C);
    PutLE16(b, 0);
    PutLE16(b, 0);
    PutLE16(b, width);
    PutLE16(b, height);
    b.push_back(imagePacked);
    if (imagePacked & 0x80)
        Append(b, Bytes(12, 7));  // a local table of 4 entries
    Append(b, imageData);
    b.push_back(0x3B);
    return b;
}

TEST_F(GifTest, RefusesLocalTablesOtherSignaturesAndTruncatedData)
{
    const Bytes data = PackCodes(2, {4, 1, 2, 3, 0, 5});
    ASSERT_TRUE(WriteBytes("ok.gif", MakeGif(5, 1, data)));
    Decoded ok = Load("ok.gif", 5);
    EXPECT_EQ(ok.result, 1);
    EXPECT_EQ(Bytes(ok.pixels.begin(), ok.pixels.begin() + 5), (Bytes{1, 2, 3, 0, 0xEE}));

    ASSERT_TRUE(WriteBytes("local.gif", MakeGif(5, 1, data, 0x80 | 1)));
    Decoded local = Load("local.gif", 5);
    EXPECT_EQ(local.result, 0);
    EXPECT_EQ(local.width, 5);  // the size is known before the refusal
    EXPECT_EQ(local.height, 1);
    EXPECT_EQ(local.pixels[0], 0xEE);
    EXPECT_EQ(local.palette[3], 252 >> 2);  // the global table was already stored

    Bytes other = MakeGif(5, 1, data);
    other[3] = '8', other[4] = '8';  // "GIF88a"
    ASSERT_TRUE(WriteBytes("other.gif", other));
    EXPECT_EQ(Load("other.gif", 5).result, 0);

    Bytes noImage = MakeGif(5, 1, data);
    noImage.resize(6 + 7 + 12);
    noImage.push_back(0x3B);
    ASSERT_TRUE(WriteBytes("noimage.gif", noImage));
    EXPECT_EQ(Load("noimage.gif", 5).result, 0);

    // Data that end before the end code: what was stored stays, the result is 0.
    Bytes cut = MakeGif(5, 1, PackCodes(2, {4, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 5}));
    cut.resize(cut.size() - 4);
    ASSERT_TRUE(WriteBytes("cut.gif", cut));
    Decoded c = Load("cut.gif", 16);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(Bytes(c.pixels.begin(), c.pixels.begin() + 3), (Bytes{1, 2, 3}));

    // A colour table cut short: what was read is stored, in the 0..63 range unless the
    // caller asked for full 8-bit components.
    Bytes cutTable = MakeGif(5, 1, data);
    cutTable.resize(13 + 7);
    ASSERT_TRUE(WriteBytes("cuttable.gif", cutTable));
    for (int fullRange : {0, 1}) {
        Decoded t = Load("cuttable.gif", 5, fullRange);
        EXPECT_EQ(t.result, 0);
        EXPECT_EQ(Bytes(t.palette.begin(), t.palette.begin() + 8),
                  fullRange ? (Bytes{0, 0, 0, 252, 8, 4, 40, 0xEE}) : (Bytes{0, 0, 0, 63, 2, 1, 10, 0xEE}));
    }

    // An empty sub-block met before the end code.
    Bytes early = MakeGif(5, 1, Bytes{2, 1, 0x0C, 0});  // codes 4 (clear), 1, then nothing
    ASSERT_TRUE(WriteBytes("early.gif", early));
    Decoded e = Load("early.gif", 16);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.pixels[0], 1);
}

TEST_F(GifTest, LzwCornerCases)
{
    struct Case {
        const char *what;
        int m;
        std::vector<int> codes;
        Bytes expected;
    } cases[] = {
        // The very first code counts as a clear code, so a stream that starts with data
        // loses its first code.
        {"first code not a clear code", 2, {1, 2, 3, 5}, {2, 3}},
        {"first code is the end code", 2, {5, 2, 5}, {2}},
        // A code that is being defined by itself: previous string plus its first value.
        {"code defined by itself", 2, {4, 1, 6, 7, 5}, {1, 1, 1, 1, 1, 1}},
        // A clear code mid-stream forgets the table.
        {"clear mid-stream", 2, {4, 1, 2, 6, 4, 3, 3, 6, 5}, {1, 2, 1, 2, 3, 3, 3, 3}},
        // After a clear the next code is stored as it is; the end code stops at once.
        {"end after clear", 2, {4, 2, 4, 5, 1}, {2}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteBytes("lzw.gif", MakeGif(8, 1, PackCodes(c.m, c.codes))));
        Decoded d = Load("lzw.gif", 16);
        EXPECT_EQ(d.result, 1) << c.what;
        EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + (long)c.expected.size()), c.expected)
            << c.what;
        EXPECT_EQ(d.pixels[c.expected.size()], 0xEE) << c.what;
    }
}

// The table fills to 4096 codes and the stream goes on with 12-bit codes, no clear code: those
// decode against the full table and define nothing new. giflib agrees on the same bytes.
TEST_F(GifTest, FullTableWithoutClearCode)
{
    std::vector<int> codes = {256};
    Bytes expected;
    for (int i = 0; i < 3839; i++) {  // 3839 roots define codes 258..4095
        int v = (i * 7 + i / 13) & 255;
        codes.push_back(v);
        expected.push_back((uint8_t)v);
    }
    // Code 4095 was defined by the last two roots; 258 by the first two.
    for (int code : {4095, 258, 4095, 77}) {
        codes.push_back(code);
        if (code == 4095)
            Append(expected, Bytes{expected[3837], expected[3838]});
        else if (code == 258)
            Append(expected, Bytes{expected[0], expected[1]});
        else
            expected.push_back((uint8_t)code);
    }
    codes.push_back(257);
    const int width = (int)expected.size();
    ASSERT_TRUE(WriteBytes("full.gif", MakeGif(width, 1, PackCodes(8, codes))));
    Decoded d = Load("full.gif", width);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + width), expected);

    int error;
    GifFileType *gif = DGifOpenFileName("full.gif", &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), gif->SavedImages[0].RasterBits));
    DGifCloseFile(gif, &error);
}

// A damaged or oversized picture stops at the destination's capacity; a picture too large for
// its buffer still reports whether its data were whole.
TEST_F(GifTest, StopsAtTheCapacity)
{
    Picture p = MakePicture(100, 60, 64);
    ASSERT_TRUE(WriteGiflib("big.gif", p));
    for (int32_t capacity : {0, 1, 777, 5999}) {
        Decoded d = Load("big.gif", capacity);
        EXPECT_EQ(d.result, 1) << capacity;
        EXPECT_TRUE(std::equal(d.pixels.begin(), d.pixels.begin() + capacity, p.pixels.begin()))
            << capacity;
        EXPECT_EQ(d.pixels[capacity], 0xEE) << capacity;
    }
    // The destination fills inside a string that its own code defines (previous string plus
    // its first value): every byte up to the capacity is stored, the last one too.
    ASSERT_TRUE(WriteBytes("self.gif", MakeGif(6, 1, PackCodes(2, {4, 1, 6, 7, 5}))));
    for (int32_t capacity = 1; capacity <= 6; capacity++) {
        Decoded d = Load("self.gif", capacity);
        EXPECT_EQ(d.result, 1) << capacity;
        EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + capacity + 1),
                  Bytes((size_t)capacity, 1) + Bytes{0xEE}) << capacity;
    }
    // Codes far beyond the table in a damaged stream stay inside both destinations.
    Bytes wild = MakeGif(4, 1, PackCodes(2, {4, 1, 7, 7, 7, 7, 7, 6, 7, 5}));
    ASSERT_TRUE(WriteBytes("wild.gif", wild));
    Decoded w = Load("wild.gif", 4);
    EXPECT_EQ(w.pixels[4], 0xEE);
    // A minimum code size that would put the clear code outside the table is refused.
    ASSERT_TRUE(WriteBytes("wide.gif", MakeGif(4, 1, Bytes{12, 2, 0xFF, 0xFF, 0})));
    EXPECT_EQ(Load("wide.gif", 4).result, 0);
}

TEST_F(GifTest, ReadsArchiveMembers)
{
    Picture p = MakePicture(64, 48, 32);
    ASSERT_TRUE(WriteGiflib("member.gif", p));
    ASSERT_TRUE(WriteBytes("pics.dat", MakeArchive({{"junk", Bytes(100, 1)},
                                                     {"member.gif", ReadFileBytes("member.gif")}})));
    ASSERT_EQ(unlink("member.gif"), 0);
    ASSERT_TRUE(OpenArchive("pics.dat"));
    Decoded d = Load("GFX\\MEMBER.GIF", 64 * 48);
    EXPECT_EQ(d.result, 1);
    EXPECT_TRUE(std::equal(p.pixels.begin(), p.pixels.end(), d.pixels.begin()));
}

// ---- Differential test against giflib ----

// GIFs that Debian packages ship on this machine, plus the test's own from other tools.
void FindGifs(const std::string &dir, std::vector<std::string> &out, int depth)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode) && depth < 12)
            FindGifs(path, out, depth + 1);
        else if (S_ISREG(st.st_mode) && name.size() > 4 &&
                 strcasecmp(name.c_str() + name.size() - 4, ".gif") == 0 && st.st_size < (4 << 20))
            out.push_back(path);
    }
    closedir(d);
}

TEST_F(GifTest, AgreesWithGiflibOnEveryUsableGif)
{
    // Our own, from giflib's encoder, ImageMagick and giflib's gifbuild.
    Picture p = MakePicture(97, 61, 200);
    ASSERT_TRUE(WriteGiflib("own.gif", p));
    ASSERT_TRUE(WriteGiflib("own-ext.gif", MakePicture(256, 256, 256), true));
    int status;
    RunCommand("convert -seed 7 -size 120x80 plasma:fractal -colors 200 -interlace none -write im.gif "
               "+delete -size 64x64 gradient:red-blue -colors 16 im16.gif 2>/dev/null",
               &status);
    RunCommand("gifbuild -d own.gif > own.txt 2>/dev/null && gifbuild own.txt > rebuilt.gif 2>/dev/null",
               &status);

    std::vector<std::string> files;
    FindGifs(dir, files, 0);
    FindGifs("/usr/share", files, 0);
    FindGifs("/usr/lib", files, 0);
    std::sort(files.begin(), files.end());

    int compared = 0, own = 0;
    for (const std::string &path : files) {
        int error;
        GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
        if (!gif)
            continue;
        bool usable = DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap &&
                      !gif->SavedImages[0].ImageDesc.ColorMap &&
                      !gif->SavedImages[0].ImageDesc.Interlace;
        if (usable) {
            const SavedImage &image = gif->SavedImages[0];
            const int32_t area = image.ImageDesc.Width * image.ImageDesc.Height;
            Decoded d = Load(path, area, 1);
            EXPECT_EQ(d.result, 1) << path;
            EXPECT_EQ(d.width, image.ImageDesc.Width) << path;
            EXPECT_TRUE(std::equal(d.pixels.begin(), d.pixels.begin() + area, image.RasterBits))
                << path;
            for (int i = 0; i < gif->SColorMap->ColorCount; i++) {
                const GifColorType &c = gif->SColorMap->Colors[i];
                EXPECT_EQ(Bytes(d.palette.begin() + 3 * i, d.palette.begin() + 3 * i + 3),
                          (Bytes{c.Red, c.Green, c.Blue}))
                    << path << " entry " << i;
            }
            compared++;
            own += path.compare(0, dir.size(), dir) == 0;
        }
        DGifCloseFile(gif, &error);
    }
    EXPECT_GE(own, 4) << "the tools did not write the test's own GIFs";
    RecordProperty("compared", compared);
    printf("compared %d GIFs with giflib (%d of the test's own)\n", compared, own);
}

}  // namespace
