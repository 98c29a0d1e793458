// The PCX, IFF PBM and TGA decoders behind LoadImage: pictures written by netpbm and
// ImageMagick, hand-made files for the corner cases, the capacity, and datpack decode.
#include "resources/archive.h"
#include "resources/image.h"

#include "tests/resources/fixtures.h"

#include <algorithm>
#include <cstring>

namespace {

using PictureTest = ScratchDirectory;

struct Rgb {
    int width = 0, height = 0;
    Bytes rgb;  // 3 bytes a pixel, components multiples of 4 so that 6-bit tables are exact
};

// A source picture of `colours` colours for the tools to convert.
Rgb MakeSource(int width, int height, int colours)
{
    Rgb s;
    s.width = width;
    s.height = height;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            int c = ((x / 2) * 3 + y * 5 + (x * y) / 7) % colours;
            s.rgb.push_back((uint8_t)((c * 52) & 0xFC));
            s.rgb.push_back((uint8_t)((c * 4) & 0xFC));
            s.rgb.push_back((uint8_t)((255 - c * 24) & 0xFC));
        }
    return s;
}

Rgb Flipped(const Rgb &s)
{
    Rgb f = s;
    const size_t row = (size_t)s.width * 3;
    for (int y = 0; y < s.height; y++)
        std::copy_n(s.rgb.begin() + (long)(row * y), row, f.rgb.begin() + (long)(row * (s.height - 1 - y)));
    return f;
}

bool WritePpm(const std::string &path, const Rgb &s)
{
    Bytes b;
    Append(b, "P6\n" + std::to_string(s.width) + " " + std::to_string(s.height) + "\n255\n");
    Append(b, s.rgb);
    return WriteBytes(path, b);
}

struct Decoded {
    ImageDecoder decoder = DecoderNone;
    int32_t width = -1, height = -1;
    Bytes pixels, palette;
};

Decoded Load(const std::string &name, int32_t capacity)
{
    Decoded d;
    d.pixels.assign((size_t)capacity + 64, 0xEE);
    d.palette.assign(768, 0xEE);
    d.decoder = LoadImageWithDecoder(name.c_str(), d.pixels.data(), capacity, d.palette.data(),
                                     &d.width, &d.height, 0);
    return d;
}

// The decoded picture seen through its palette (components x 4).
Bytes ThroughPalette(const Decoded &d)
{
    Bytes out;
    for (int32_t i = 0; i < d.width * d.height; i++)
        for (int c = 0; c < 3; c++)
            out.push_back((uint8_t)(d.palette[d.pixels[i] * 3 + c] * 4));
    return out;
}

const Bytes TgaFooter = [] {
    Bytes f(8, 0);
    Append(f, std::string("TRUEVISION-XFILE."));
    f.push_back(0);
    return f;
}();

// Pictures written by tools nobody here wrote decode to what was put in. The TGA writers make
// version 1 files, which are refused until the version 2 footer is appended.
TEST_F(PictureTest, ToolMadePicturesDecodeToTheirSource)
{
    const Rgb many = MakeSource(37, 23, 100), few = MakeSource(40, 13, 16);
    ASSERT_TRUE(WritePpm("many.ppm", many));
    ASSERT_TRUE(WritePpm("few.ppm", few));
    int status;
    RunCommand("ppmtopcx -8bit many.ppm > nb8.pcx 2>/dev/null;"
               "ppmtopcx -planes 4 few.ppm > nbplanes.pcx 2>/dev/null;"
               "ppmtotga -cmap many.ppm > nbrle.tga 2>/dev/null;"
               "ppmtotga -cmap -norle many.ppm > nbraw.tga 2>/dev/null;"
               "convert many.ppm -type palette -write im.pcx -write im.tga -compress rle imrle.tga",
               &status);
    // ImageMagick 6 stores its TGA rows top first while the descriptor says bottom-left; rows
    // are taken as stored bottom first, so its pictures come out upside down.
    const Rgb flipped = Flipped(many);
    struct Case {
        const char *file;
        ImageDecoder decoder;
        const Rgb *source;
        int bits, planes;  // PCX header, to show which form the tool wrote
    } cases[] = {
        {"nb8.pcx", DecoderPcx, &many, 8, 1},
        {"nbplanes.pcx", DecoderPcx, &few, 1, 4},
        {"im.pcx", DecoderPcx, &many, 0, 0},
        {"nbrle.tga", DecoderTga, &many, 0, 0},
        {"nbraw.tga", DecoderTga, &many, 0, 0},
        {"im.tga", DecoderTga, &flipped, 0, 0},
        {"imrle.tga", DecoderTga, &flipped, 0, 0},
    };
    for (const Case &c : cases) {
        Bytes file = ReadFileBytes(c.file);
        ASSERT_GT(file.size(), 128u) << c.file << " was not written";
        if (c.bits) {
            EXPECT_EQ(file[3], c.bits) << c.file;
            EXPECT_EQ(file[65], c.planes) << c.file;
        }
        if (c.decoder == DecoderTga) {
            EXPECT_EQ(Load(c.file, 64000).decoder, DecoderNone) << c.file << " has no footer";
            EXPECT_TRUE(file[2] == 1 || file[2] == 9) << c.file;
            Append(file, TgaFooter);
            ASSERT_TRUE(WriteBytes(c.file, file));
        }
        Decoded d = Load(c.file, 64000);
        EXPECT_EQ(d.decoder, c.decoder) << c.file;
        EXPECT_EQ(d.width, c.source->width) << c.file;
        EXPECT_EQ(d.height, c.source->height) << c.file;
        EXPECT_EQ(ThroughPalette(d), c.source->rgb) << c.file;
        if (c.planes == 4) {
            EXPECT_LT(*std::max_element(d.pixels.begin(), d.pixels.begin() + 40 * 13), 16);
            EXPECT_TRUE(std::all_of(d.palette.begin() + 48, d.palette.end(),
                                    [](uint8_t v) { return v == 0; }));
        }
    }

    // 24-bit colour PCX (8 bits, 3 planes) is refused.
    RunCommand("ppmtopcx -24bit many.ppm > nb24.pcx 2>/dev/null", &status);
    ASSERT_EQ(ReadFileBytes("nb24.pcx")[65], 3);
    EXPECT_EQ(Load("nb24.pcx", 64000).decoder, DecoderNone);
}

// ---- PCX ----

Bytes PcxHeader(int bits, int planes, int width, int height)
{
    Bytes h(128, 0);
    h[0] = 10, h[1] = 5, h[2] = 1, h[3] = (uint8_t)bits;
    h[8] = (uint8_t)(width - 1), h[9] = (uint8_t)((width - 1) >> 8);
    h[10] = (uint8_t)(height - 1), h[11] = (uint8_t)((height - 1) >> 8);
    h[65] = (uint8_t)planes;
    for (int i = 0; i < 48; i++)
        h[16 + i] = (uint8_t)(i * 5);
    return h;
}

Bytes WithTrailingPalette(Bytes b, uint8_t marker)
{
    b.push_back(marker);
    for (int i = 0; i < 768; i++)
        b.push_back((uint8_t)(255 - i % 256));
    return b;
}

TEST_F(PictureTest, PcxRunsAreCutAtTheLineEnd)
{
    Bytes b = PcxHeader(8, 1, 16, 2);
    // Row 0: six single bytes, then a run of 63 that starts 10 pixels before the end.
    Append(b, Bytes{1, 2, 3, 4, 5, 6, 0xFF, 9});
    // Row 1 starts with the next byte of the file; a run of 0 stores nothing.
    Append(b, Bytes{0xC0, 77, 5, 0xCF, 7});
    // The marker before the table is not checked.
    ASSERT_TRUE(WriteBytes("run.pcx", WithTrailingPalette(b, 0)));
    Decoded d = Load("run.pcx", 32);
    EXPECT_EQ(d.decoder, DecoderPcx);
    Bytes row0 = {1, 2, 3, 4, 5, 6}, row1 = {5};
    row0.resize(16, 9);
    row1.resize(16, 7);
    EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 16), row0);
    EXPECT_EQ(Bytes(d.pixels.begin() + 16, d.pixels.begin() + 32), row1);
    EXPECT_EQ(d.palette[0], 255 >> 2);
    EXPECT_EQ(d.palette[767], (255 - 767 % 256) >> 2);
}

TEST_F(PictureTest, PcxPlanesBuildFourBitIndices)
{
    Bytes b = PcxHeader(1, 4, 16, 1);
    // Plane p has bit p set in its own pixels: pixel x gets index x for x below 16.
    for (int plane = 0; plane < 4; plane++) {
        uint16_t mask = 0;
        for (int x = 0; x < 16; x++)
            if (x >> plane & 1)
                mask |= (uint16_t)(0x8000 >> x);
        for (uint8_t byte : {(uint8_t)(mask >> 8), (uint8_t)mask})
            Append(b, byte >= 0xC0 ? Bytes{0xC1, byte} : Bytes{byte});
    }
    ASSERT_TRUE(WriteBytes("planes.pcx", b));
    Decoded d = Load("planes.pcx", 16);
    EXPECT_EQ(d.decoder, DecoderPcx);
    for (int x = 0; x < 16; x++)
        EXPECT_EQ(d.pixels[x], x);
    EXPECT_EQ(d.palette[47], 47 * 5 >> 2);
    EXPECT_EQ(d.palette[48], 0);
}

TEST_F(PictureTest, PcxRefusals)
{
    struct Case {
        const char *what;
        int offset;
        uint8_t value;
        int offset2 = 65;  // planes, 1 unless a case says otherwise
        uint8_t value2 = 1;
    } cases[] = {
        {"manufacturer", 0, 11},      {"version", 1, 3},           {"encoding", 2, 0},
        {"8 bits, 3 planes", 65, 3, 65, 3}, {"4 bits", 3, 4}, {"1 bit, 1 plane", 3, 1},
    };
    Bytes good = WithTrailingPalette(PcxHeader(8, 1, 4, 1) + Bytes{1, 2, 3, 4}, 12);
    for (const Case &c : cases) {
        Bytes b = good;
        b[c.offset2] = c.value2;
        b[c.offset] = c.value;
        ASSERT_TRUE(WriteBytes("bad.pcx", b));
        EXPECT_EQ(Load("bad.pcx", 4).decoder, DecoderNone) << c.what;
    }
}

// ---- IFF PBM ----

Bytes Bmhd(int width, int height, int planes, int compression)
{
    Bytes b(20, 0);
    b[0] = (uint8_t)(width >> 8), b[1] = (uint8_t)width;
    b[2] = (uint8_t)(height >> 8), b[3] = (uint8_t)height;
    b[8] = (uint8_t)planes;
    b[10] = (uint8_t)compression;
    return b;
}

// FORM of type PBM; a filler chunk brings small files to the 808 bytes the decoder expects.
Bytes Pbm(const Bytes &chunks, const char *type = "PBM ", int filler = 800)
{
    return Form(type, Chunk("ANNO", Bytes((size_t)filler, 'a')) + chunks);
}

TEST_F(PictureTest, PbmBodiesAndPalettes)
{
    Bytes cmap;
    for (int i = 0; i < 96; i++)
        cmap.push_back((uint8_t)(i * 2 + 3));
    // Uncompressed, odd width: each row is followed by a pad byte.
    Bytes raw = Pbm(Chunk("BMHD", Bmhd(5, 2, 8, 0)) + Chunk("CMAP", cmap) +
                    Chunk("BODY", Bytes{1, 2, 3, 4, 5, 99, 6, 7, 8, 9, 10, 99}));
    ASSERT_TRUE(WriteBytes("raw.lbm", raw));
    Decoded d = Load("raw.lbm", 10);
    EXPECT_EQ(d.decoder, DecoderPbm);
    EXPECT_EQ(d.width, 5);
    EXPECT_EQ(d.height, 2);
    EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 11),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xEE}));
    // A CMAP of 96 bytes fills entries 0 to 31 and leaves the others.
    EXPECT_EQ(d.palette[95], (95 * 2 + 3) >> 2);
    EXPECT_EQ(d.palette[96], 0xEE);

    // ByteRun1: copies, repeats, the no-op -128; an odd row's pad byte is dropped.
    Bytes packed = Pbm(Chunk("BMHD", Bmhd(7, 2, 8, 1)) +
                       Chunk("BODY", Bytes{2, 1, 2, 3, 0x80, 0xFD, 4, 0, 0,  // row 0 and its pad
                                          0xFE, 5, 4, 6, 7, 8, 9, 10}));     // pad 10 dropped
    ASSERT_TRUE(WriteBytes("packed.lbm", packed));
    d = Load("packed.lbm", 14);
    EXPECT_EQ(d.decoder, DecoderPbm);
    EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 15),
              (Bytes{1, 2, 3, 4, 4, 4, 4, 5, 5, 5, 6, 7, 8, 9, 0xEE}));
}

TEST_F(PictureTest, PbmRefusals)
{
    const Bytes body = Chunk("BODY", Bytes{1, 2, 3, 4});
    struct Case {
        const char *what;
        Bytes file;
    } cases[] = {
        {"planar ILBM", Pbm(Chunk("BMHD", Bmhd(4, 1, 8, 0)) + body, "ILBM")},
        {"FORM below 808 bytes", Pbm(Chunk("BMHD", Bmhd(4, 1, 8, 0)) + body, "PBM ", 700)},
        {"BMHD of 4 planes", Pbm(Chunk("BMHD", Bmhd(4, 1, 4, 0)) + body)},
        {"BMHD of 22 bytes", Pbm(Chunk("BMHD", Bytes(22, 8)) + body)},
        {"CMAP over 768 bytes", Pbm(Chunk("BMHD", Bmhd(4, 1, 8, 0)) + Chunk("CMAP", Bytes(770, 1)) + body)},
        {"body cut short", Pbm(Chunk("BMHD", Bmhd(4, 2, 8, 0)) + body)},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteBytes("bad.lbm", c.file));
        EXPECT_EQ(Load("bad.lbm", 8).decoder, DecoderNone) << c.what;
    }
    // A CMAP cut short by the end of the file: what was read is stored, in the 0..63 range.
    Bytes cut = Pbm(Chunk("BMHD", Bmhd(4, 1, 8, 0)) + Chunk("CMAP", Bytes(768, 0xFF)));
    cut.resize(cut.size() - 768 + 10);
    ASSERT_TRUE(WriteBytes("cutcmap.lbm", cut));
    Decoded d = Load("cutcmap.lbm", 8);
    EXPECT_EQ(d.decoder, DecoderNone);
    EXPECT_EQ(Bytes(d.palette.begin(), d.palette.begin() + 11), Bytes(10, 63) + Bytes{0xEE});
}

// ---- TGA ----

Bytes Tga(int type, int entrySize, const Bytes &map, int width, int height, const Bytes &data,
          uint8_t descriptor = 0)
{
    Bytes b = {3, 1, (uint8_t)type};  // an ID field of 3 bytes
    PutLE16(b, 0);
    PutLE16(b, (uint32_t)(map.size() * 8 / (entrySize == 15 ? 16 : entrySize)));
    b.push_back((uint8_t)entrySize);
    PutLE16(b, 0);
    PutLE16(b, 0);
    PutLE16(b, width);
    PutLE16(b, height);
    b.push_back(8);
    b.push_back(descriptor);
    Append(b, std::string("id!"));
    Append(b, map);
    Append(b, data);
    Append(b, TgaFooter);
    return b;
}

TEST_F(PictureTest, TgaColourMapsOfEveryEntrySize)
{
    struct Case {
        int entrySize;
        Bytes map;
        Bytes expected;  // entries 0 and 1
    } cases[] = {
        {16, {0xFF, 0x7F, 0x1F, 0x7C}, {62, 62, 62, 62, 0, 62}},
        {15, {0x00, 0x7C, 0xE0, 0x03}, {62, 0, 0, 0, 62, 0}},
        {24, {10, 20, 252, 0, 4, 8}, {63, 5, 2, 2, 1, 0}},
        {32, {10, 20, 252, 99, 0, 4, 8, 99}, {63, 5, 2, 2, 1, 0}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteBytes("map.tga", Tga(1, c.entrySize, c.map, 2, 1, {1, 0})));
        Decoded d = Load("map.tga", 2);
        EXPECT_EQ(d.decoder, DecoderTga) << c.entrySize;
        EXPECT_EQ(Bytes(d.palette.begin(), d.palette.begin() + 6), c.expected) << c.entrySize;
        EXPECT_EQ(d.palette[6], 0) << c.entrySize;  // the rest is cleared
        EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 2), (Bytes{1, 0})) << c.entrySize;
    }
}

TEST_F(PictureTest, TgaRowsAreTakenBottomFirst)
{
    const Bytes map = {0, 0, 0, 4, 4, 4, 8, 8, 8};
    const Bytes expected = {2, 2, 2, 1, 1, 1};  // the file's first row ends up last
    for (uint8_t descriptor : {0x00, 0x20}) {  // the top-left origin bit is not consulted
        ASSERT_TRUE(WriteBytes("raw.tga", Tga(1, 24, map, 3, 2, {1, 1, 1, 2, 2, 2}, descriptor)));
        Decoded d = Load("raw.tga", 6);
        EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 7), expected + Bytes{0xEE});
    }
    // Run-length: a repeat packet, a raw packet, and a packet that runs on into the next row.
    ASSERT_TRUE(WriteBytes("rle.tga", Tga(9, 24, map, 3, 2, {0x81, 1, 0x01, 1, 2, 0x80, 0, 0x00, 2})));
    Decoded d = Load("rle.tga", 6);
    EXPECT_EQ(d.decoder, DecoderTga);
    EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 7), (Bytes{2, 0, 2, 1, 1, 1, 0xEE}));
}

TEST_F(PictureTest, TgaRefusals)
{
    const Bytes map = {0, 0, 0, 4, 4, 4};
    Bytes noFooter = Tga(1, 24, map, 2, 1, {1, 0});
    noFooter.resize(noFooter.size() - 26);
    Bytes noMap = Tga(1, 24, map, 2, 1, {1, 0});
    noMap[1] = 0;
    Bytes wideDepth = Tga(1, 24, map, 2, 1, {1, 0});
    wideDepth[16] = 16;
    Bytes cut = Tga(1, 24, map, 2, 20, {1, 0, 1});  // 40 pixels wanted, 29 bytes left
    struct Case {
        const char *what;
        Bytes file;
    } cases[] = {
        {"no version 2 footer", noFooter},
        {"true colour (type 2)", Tga(2, 24, map, 2, 1, {1, 0})},
        {"no colour map", noMap},
        {"16-bit pixels", wideDepth},
        {"pixel data end early", cut},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteBytes("bad.tga", c.file));
        Decoded d = Load("bad.tga", 8);
        EXPECT_EQ(d.decoder, DecoderNone) << c.what;
    }
}

// Every decoder stays inside the destination whatever the header claims, and a file whose
// data end early is not reported as decoded.
TEST_F(PictureTest, HeadersLargerThanTheDestination)
{
    Bytes pcx = PcxHeader(8, 1, 300, 300);
    for (int i = 0; i < 1000; i++)
        Append(pcx, Bytes{0xFF, (uint8_t)i});
    Bytes hugePcx = PcxHeader(1, 4, 65535, 65535);
    Append(hugePcx, Bytes(100, 0xFF));
    Bytes pbm = Pbm(Chunk("BMHD", Bmhd(300, 300, 8, 0)) + Chunk("BODY", Bytes(90000, 3)));
    Bytes pbmPacked = Pbm(Chunk("BMHD", Bmhd(301, 3, 8, 1)) + Chunk("BODY", Bytes(4000, 0x81)));
    Bytes tga = Tga(9, 24, {0, 0, 0}, 300, 300, Bytes(3000, 0xFF));
    struct Case {
        const char *what;
        Bytes file;
        ImageDecoder decoder;
    } cases[] = {
        {"PCX 300x300", pcx, DecoderNone},            // its data end before the last row
        {"PCX 65535x65535", hugePcx, DecoderNone},
        {"PBM 300x300", pbm, DecoderPbm},
        {"PBM packed", pbmPacked, DecoderPbm},
        {"TGA 300x300", tga, DecoderTga},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(WriteBytes("big.pic", c.file));
        Decoded d = Load("big.pic", 1000);
        EXPECT_EQ(d.decoder, c.decoder) << c.what;
        EXPECT_TRUE(std::all_of(d.pixels.begin() + 1000, d.pixels.end(), [](uint8_t v) { return v == 0xEE; }))
            << c.what;
    }
}

TEST_F(PictureTest, DatpackDecodeReportsAndWritesThePicture)
{
    const Rgb source = MakeSource(24, 10, 12);
    ASSERT_TRUE(WritePpm("src.ppm", source));
    int status;
    RunCommand("ppmtopcx -8bit src.ppm > pic.pcx 2>/dev/null", &status);
    // Each member is followed by another, so the trailing palette and the footer are found
    // through the member's size, not the archive's end.
    RunCommand("ppmtotga -cmap src.ppm > pic.tga 2>/dev/null", &status);
    ASSERT_TRUE(WriteBytes("pics.dat", MakeArchive({{"pic.pcx", ReadFileBytes("pic.pcx")},
                                                     {"pic.tga", ReadFileBytes("pic.tga") + TgaFooter},
                                                     {"junk.gif", Bytes(50, 'G')}})));
    ASSERT_EQ(unlink("pic.pcx"), 0);
    ASSERT_EQ(unlink("pic.tga"), 0);  // the loose file, without its footer, would come first
    const std::string datpack = Quote(BuildPath() + "/datpack");
    std::string line = RunCommand(datpack + " decode 'GFX\\PIC.PCX' --archive pics.dat --ppm out.ppm "
                                             "--indices out.raw", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(line, "decoder=PCX width=24 height=10 result=1\n");
    Bytes ppm = ReadFileBytes("out.ppm");
    const std::string head = "P6\n24 10\n255\n";
    ASSERT_EQ(ppm.size(), head.size() + source.rgb.size());
    EXPECT_EQ(Bytes(ppm.begin() + (long)head.size(), ppm.end()), source.rgb);
    EXPECT_EQ(ReadFileBytes("out.raw").size(), 240u);

    line = RunCommand(datpack + " decode pic.tga --archive pics.dat --ppm tga.ppm", &status);
    EXPECT_EQ(line, "decoder=TGA width=24 height=10 result=1\n");
    EXPECT_EQ(ReadFileBytes("tga.ppm"), ppm);

    line = RunCommand(datpack + " decode junk.gif --archive pics.dat", &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(line, "decoder=none width=0 height=0 result=0\n");
}

}  // namespace
