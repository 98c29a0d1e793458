// Whole offline runs of the demo on damaged copies of our data set: members missing or cut
// short, pictures replaced by noise or by pictures of other sizes and formats, a font and an
// end text of noise, broken archives, and loose files with no archive at all. Every run must
// end with code 0 having played to the script's last order or, when the music module cannot
// be played, with code 1 and the one line that names it; and never with a sanitizer report.
//
// The runs are slow under the sanitizers and prove the most there, so they run in the
// sanitizer tree; elsewhere they are skipped. A low frame rate keeps them cheap: every event
// and every scene still runs, the frame functions ten and more times less often.
#include "tests/resources/fixtures.h"

#include <gif_lib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>

namespace {

// Output frames at 2 per second: each frame shows the tick 35 after the one before.
const char *const RenderArguments = "--hash --fps 2";
const int LastOrder = 49;  // the script ends at 49:32
const char *const ModuleLine = "demo_render: cannot play music \"MUSIC\\VANTREL.S3M\"";

uint32_t LE32(const Bytes &b, size_t at)
{
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 |
           (uint32_t)b[at + 3] << 24;
}

// The data set as the build made it: the members of <build>/VANTREL.DAT in directory order,
// each with the path its loose file has under <build>/data.
struct DataSet {
    std::vector<Member> members;
    std::map<std::string, std::string> loosePath;  // member name -> path relative to a run
};

const DataSet &RealDataSet()
{
    static const DataSet set = [] {
        DataSet s;
        Bytes archive = ReadFileBytes(BuildPath() + "/VANTREL.DAT");
        if (archive.size() <= 16)
            return s;
        const size_t end = archive.size();
        const uint32_t count = LE32(archive, end - 12), distance = LE32(archive, end - 4);
        if (distance > end || (uint64_t)count * 32 > distance)
            return s;
        const size_t directory = end - distance;
        for (uint32_t i = 0; i < count; i++) {
            const size_t e = directory + 32 * i;
            const uint32_t start = (uint32_t)directory - LE32(archive, e + 24), size = LE32(archive, e + 28);
            if ((uint64_t)start + size > directory)
                return DataSet{};
            s.members.push_back({std::string((const char *)&archive[e], strnlen((const char *)&archive[e], 24)),
                                 Bytes(archive.begin() + start, archive.begin() + start + size)});
        }
        const std::filesystem::path data = BuildPath() + "/data";
        std::error_code error;
        for (auto &f : std::filesystem::recursive_directory_iterator(data, error))
            if (f.is_regular_file())
                s.loosePath[f.path().filename().string()] = std::filesystem::relative(f.path(), data).string();
        return s;
    }();
    return set;
}

bool IsPicture(const std::string &name)
{
    std::string tail = name.size() > 4 ? name.substr(name.size() - 4) : "";
    for (char &c : tail)
        c = (char)tolower((unsigned char)c);
    return tail == ".gif";
}

bool IsModule(const std::string &name) { return name == "VANTREL.S3M"; }

// A copy of demo_render in a folder of its own, so that a run whose archive is refused does
// not fall back on the intact one beside the program.
const std::string &Program()
{
    static const std::string program = [] {
        std::string dir = MakeTempDirectory();
        std::string path = dir + "/demo_render";
        Bytes bytes = ReadFileBytes(BuildPath() + "/demo_render");
        if (dir.empty() || bytes.empty() || !WriteFile(path, bytes) || chmod(path.c_str(), 0755) != 0)
            return std::string();
        static std::string remove = dir;
        atexit([] { RunCommand("rm -rf '" + remove + "'"); });
        return path;
    }();
    return program;
}

// One damaged installation: what goes into VANTREL.DAT (none: no archive) and which loose
// files lie beside it.
struct Installation {
    bool hasArchive = true;
    Bytes archive;
    std::vector<std::pair<std::string, Bytes>> loose;
};

struct Outcome {
    int code = -1;
    std::string errors;
    int lastOrder = 0;  // of the last frame shown
    std::string hashes;
};

Outcome Play(const Installation &installation, std::string *directory, const std::string &extra = "")
{
    Outcome o;
    std::string dir = MakeTempDirectory();
    *directory = dir;
    if (installation.hasArchive && !WriteFile(dir + "/VANTREL.DAT", installation.archive))
        return o;
    for (const auto &[path, bytes] : installation.loose)
        if (!WriteFile(dir + "/" + path, bytes))
            return o;
    // A sanitizer report gets an exit code of its own, besides its text on stderr.
    const std::string options = "ASAN_OPTIONS=exitcode=86:detect_leaks=1 "
                                "UBSAN_OPTIONS=exitcode=86:print_stacktrace=1 ";
    // A weave table computed for want of the data set's goes to a cache folder inside the run's.
    RunCommand("cd " + Quote(dir) + " && XDG_CACHE_HOME=" + Quote(dir + "/cache") + " " + options +
                   Quote(Program()) + " " + RenderArguments + extra + " > hashes.txt 2> errors.txt",
               &o.code);
    Bytes errors = ReadFileBytes(dir + "/errors.txt");
    o.errors.assign(errors.begin(), errors.end());
    Bytes hashes = ReadFileBytes(dir + "/hashes.txt");
    o.hashes.assign(hashes.begin(), hashes.end());
    size_t last = o.hashes.rfind('\n', o.hashes.size() >= 2 ? o.hashes.size() - 2 : 0);
    unsigned tick;
    int order, row;
    if (sscanf(o.hashes.c_str() + (last == std::string::npos ? 0 : last + 1), "%u %d %d", &tick, &order,
               &row) == 3)
        o.lastOrder = order;
    return o;
}

// A stretch of the demo: from the start to the position named "--to ORDER:ROW"; the whole
// demo when to is 0.
struct Stretch {
    int toOrder = 0, toRow = 0;
};

// Plays the installation and checks how the run ended. moduleDamaged allows the clear exit
// for an unplayable module, and a module that ends before the script does.
Outcome ExpectSurvives(const std::string &what, const Installation &installation, bool moduleDamaged = false,
                       Stretch stretch = {})
{
    SCOPED_TRACE(what);
    std::string dir;
    std::string extra = stretch.toOrder ? " --to " + std::to_string(stretch.toOrder) + ":" + std::to_string(stretch.toRow) : "";
    Outcome o = Play(installation, &dir, extra);
    bool reported = o.code == 86 || o.errors.find("Sanitizer") != std::string::npos ||
                    o.errors.find("runtime error") != std::string::npos;
    bool ok = !reported;
    // A stretch ends once the music passes its end: the last frame is in its last order or the
    // one before.
    int lastOrder = stretch.toOrder ? stretch.toOrder : LastOrder;
    if (o.code == 0)
        ok = ok && (moduleDamaged || o.lastOrder == lastOrder || (stretch.toOrder && o.lastOrder == lastOrder - 1));
    else if (o.code == 1)
        ok = ok && moduleDamaged && o.errors.find(ModuleLine) != std::string::npos;
    else
        ok = false;
    EXPECT_TRUE(ok) << what << ": exit code " << o.code << ", last frame in order " << o.lastOrder
                    << "; files kept in " << dir << "; stderr:\n"
                    << o.errors.substr(0, 6000);
    if (ok)
        RunCommand("rm -rf " + Quote(dir));
    return o;
}

Bytes ArchiveOf(const std::vector<Member> &members) { return MakeArchive(members); }

Bytes RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes b(size);
    for (uint8_t &v : b)
        v = (uint8_t)random();
    return b;
}

// ------------------------------------------------------------------- pictures of our own

int AppendGif(GifFileType *gif, const GifByteType *bytes, int length)
{
    auto *out = static_cast<Bytes *>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// A 256-colour GIF of the given size; rows from `row`, which fills one row of pixels.
Bytes Gif(int width, int height, const std::function<void(int y, GifPixelType *row)> &row)
{
    Bytes out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, AppendGif, &error);
    if (!gif)
        return {};
    std::vector<GifColorType> table(256);
    for (int i = 0; i < 256; i++)
        table[i] = {(GifByteType)i, (GifByteType)(255 - i), (GifByteType)(i * 7)};
    ColorMapObject *map = GifMakeMapObject(256, table.data());
    bool ok = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> pixels((size_t)width);
    for (int y = 0; ok && y < height; y++) {
        row(y, pixels.data());
        ok = EGifPutLine(gif, pixels.data(), width) == GIF_OK;
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok ? out : Bytes{};
}

Bytes PatternGif(int width, int height)
{
    return Gif(width, height, [width](int y, GifPixelType *row) {
        for (int x = 0; x < width; x++)
            row[x] = (GifPixelType)(3 * x + 5 * y);
    });
}

// 4000 x 4000 in bands of one colour, which LZW packs into a few kilobytes.
const Bytes &HugeGif()
{
    static const Bytes gif = Gif(4000, 4000, [](int y, GifPixelType *row) {
        memset(row, y / 16, 4000);
    });
    return gif;
}

Bytes ColourTable()
{
    Bytes t;
    for (int i = 0; i < 256; i++)
        Append(t, Bytes{(uint8_t)i, (uint8_t)(255 - i), (uint8_t)(i * 7)});
    return t;
}

// PCX, 8 bits in one plane, 65535 x 65535: a few thousand runs, then the colour table.
Bytes HugePcx()
{
    Bytes b(128, 0);
    b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8, b[65] = 1;
    b[8] = b[10] = 0xFE, b[9] = b[11] = 0xFF;  // Xmax = Ymax = 65534
    for (int i = 0; i < 3000; i++)
        Append(b, Bytes{0xFF, (uint8_t)i});
    b.push_back(12);
    Append(b, ColourTable());
    return b;
}

// TGA, colour-mapped, 65535 x 65535, plain or run-length, with the version 2 footer.
Bytes HugeTga(bool runLength)
{
    Bytes b = {0, 1, (uint8_t)(runLength ? 9 : 1), 0, 0, 0, 1, 24, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 8, 0};
    Append(b, ColourTable());
    for (int i = 0; i < 3000; i++)
        Append(b, Bytes{(uint8_t)(i % 2 ? 0xFF : 0x7F), (uint8_t)i});
    Append(b, Bytes(8, 0));
    Append(b, std::string("TRUEVISION-XFILE."));
    b.push_back(0);
    return b;
}

// IFF PBM, ByteRun1, 65535 x 65535, whose BODY ends long before its rows do.
Bytes HugePbm()
{
    Bytes body;
    for (int i = 0; i < 3000; i++)
        Append(body, Bytes{0x81, (uint8_t)i});  // 128 copies
    return Form("PBM ", Chunk("BMHD", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 8, 0, 1, 0, 0, 0, 1, 1, 1, 64, 1, 0}) +
                            Chunk("CMAP", ColourTable()) + Chunk("BODY", body));
}

class DamagedDataSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!SanitizedBuild())
            GTEST_SKIP() << "whole runs on damaged data sets run in the sanitizer tree (make test builds it)";
        ASSERT_FALSE(RealDataSet().members.empty()) << "the data set is not built (ninja dataset)";
        for (const Member &m : RealDataSet().members)
            ASSERT_EQ(RealDataSet().loosePath.count(m.name), 1u) << m.name << " has no loose file under data/";
        ASSERT_FALSE(Program().empty());
    }
    const std::vector<Member> &members = RealDataSet().members;
    std::string LoosePath(const std::string &name) { return RealDataSet().loosePath.at(name); }
};

// Where each member is loaded and last used, by the script: a run without it need go no
// further. The members of the end sequence (its font, text, logos, and the feedback picture
// that its background reuses) are used up to the demo's end.
Stretch StretchOf(const std::string &name)
{
    static const struct {
        const char *name;
        Stretch to;
    } stretches[] = {
        {"WEAVE.GIF", {5, 1}},     {"TALVEK1.GIF", {5, 1}},   {"VANTREL3.GIF", {5, 1}},
        {"weave.mix", {5, 1}},     {"ripp2.gif", {10, 8}},    {"sq.gif", {29, 8}},
        {"sqtback.gif", {29, 8}},  {"KORVELIN.GIF", {34, 1}}, {"PELMO640.GIF", {41, 8}},
        {"circler.gif", {41, 8}},
    };
    for (const auto &s : stretches)
        if (name == s.name)
            return s.to;
    return {};
}

bool IsGreetingLogo(const std::string &name)
{
    return IsPicture(name) && RealDataSet().loosePath.at(name).find("GREET") != std::string::npos;
}

// Each member missing, through the stretch that loads and uses it; the greeting logos, which
// the end sequence loads and shows together, missing all at once in one whole run. Every
// member stays covered; the sweep of whole runs, one per member, is make check-long's. In two
// halves (members at even and at odd places, the logos with the second), which ctest runs
// side by side.
class EveryMemberMissing : public DamagedDataSet, public ::testing::WithParamInterface<size_t> {};

TEST_P(EveryMemberMissing, DemoSurvivesWhereItIsUsed)
{
    std::vector<Member> withoutLogos;
    for (size_t i = 0; i < members.size(); i++) {
        const std::string &name = members[i].name;
        if (IsGreetingLogo(name))
            continue;
        withoutLogos.push_back(members[i]);
        if (i % 2 != GetParam())
            continue;
        std::vector<Member> rest = members;
        rest.erase(rest.begin() + (long)i);
        ExpectSurvives(name + " missing", {true, ArchiveOf(rest), {}}, IsModule(name), StretchOf(name));
    }
    ASSERT_LT(withoutLogos.size() + 10, members.size()) << "the greeting logos were not found";
    if (GetParam() == 1)
        ExpectSurvives("every greeting logo missing", {true, ArchiveOf(withoutLogos), {}});
}

INSTANTIATE_TEST_SUITE_P(Half, EveryMemberMissing, ::testing::Values(0, 1));

// make check-long: every member missing in turn, each through the whole demo, in two halves
// (members at even and at odd places), which ctest can run side by side.
class EveryMemberMissingInTurn : public DamagedDataSet, public ::testing::WithParamInterface<size_t> {};

TEST_P(EveryMemberMissingInTurn, DISABLED_WholeDemoSurvives)
{
    for (size_t skip = GetParam(); skip < members.size(); skip += 2) {
        std::vector<Member> rest = members;
        rest.erase(rest.begin() + (long)skip);
        ExpectSurvives(members[skip].name + " missing", {true, ArchiveOf(rest), {}}, IsModule(members[skip].name));
    }
}

INSTANTIATE_TEST_SUITE_P(Half, EveryMemberMissingInTurn, ::testing::Values(0, 1));

// Cut to half inside the archive, a member's reader runs on into the member after it. The
// module gets a run of its own: cut, it may end the demo early or not play at all.
TEST_F(DamagedDataSet, EveryMemberTruncatedToHalf)
{
    std::vector<Member> cut = members, cutModule = members;
    for (size_t i = 0; i < members.size(); i++) {
        Member &m = IsModule(members[i].name) ? cutModule[i] : cut[i];
        m.data.resize(m.data.size() / 2);
    }
    ExpectSurvives("every member but the module cut to half", {true, ArchiveOf(cut), {}});
    ExpectSurvives("the module cut to half", {true, ArchiveOf(cutModule), {}}, true);
}

// Every picture at once, in each damaged form (one test each), once inside the archive and
// once as loose files over the intact archive.
struct PictureForm {
    const char *what;
    Bytes (*make)(size_t index, const Bytes &original);
};

const PictureForm PictureForms[] = {
    {"random bytes", [](size_t i, const Bytes &original) { return RandomBytes(original.size(), (uint32_t)i); }},
    {"GIFs of the wrong size (700x500, 123x45)",
     [](size_t i, const Bytes &) {
         static const Bytes wide = PatternGif(700, 500), small = PatternGif(123, 45);
         return i % 2 ? small : wide;
     }},
    {"4000x4000 GIFs", [](size_t, const Bytes &) { return HugeGif(); }},
    {"PCX files claiming 65535x65535", [](size_t, const Bytes &) { return HugePcx(); }},
    {"TGA files claiming 65535x65535", [](size_t i, const Bytes &) { return HugeTga(i % 2); }},
    {"IFF PBM files claiming 65535x65535", [](size_t, const Bytes &) { return HugePbm(); }},
};

void PrintTo(const PictureForm &form, std::ostream *out) { *out << form.what; }

class EveryPictureReplaced : public DamagedDataSet, public ::testing::WithParamInterface<PictureForm> {};

TEST_P(EveryPictureReplaced, DemoSurvives)
{
    const PictureForm &form = GetParam();
    std::vector<Member> replaced = members;
    Installation loose = {true, ArchiveOf(members), {}};
    for (size_t i = 0; i < members.size(); i++)
        if (IsPicture(members[i].name)) {
            replaced[i].data = form.make(i, members[i].data);
            ASSERT_FALSE(replaced[i].data.empty()) << form.what;
            loose.loose.push_back({LoosePath(members[i].name), replaced[i].data});
        }
    ExpectSurvives(std::string("pictures replaced by ") + form.what + " in the archive",
                   {true, ArchiveOf(replaced), {}});
    ExpectSurvives(std::string("pictures replaced by ") + form.what + " as loose files", loose);
}

INSTANTIATE_TEST_SUITE_P(Form, EveryPictureReplaced, ::testing::ValuesIn(PictureForms));

TEST_F(DamagedDataSet, FontAndEndTextOfRandomBytes)
{
    std::vector<Member> replaced = members;
    Installation loose = {true, ArchiveOf(members), {}};
    for (size_t i = 0; i < members.size(); i++)
        if (members[i].name == "FONT2.FNT" || members[i].name == "ENDTEXT.TXT") {
            replaced[i].data = RandomBytes(members[i].data.size(), 1000 + (uint32_t)i);
            loose.loose.push_back({LoosePath(members[i].name), replaced[i].data});
        }
    ASSERT_EQ(loose.loose.size(), 2u);
    ExpectSurvives("font and end text of random bytes in the archive", {true, ArchiveOf(replaced), {}});
    ExpectSurvives("font and end text of random bytes as loose files", loose);
}

// Broken archives: refused whole, with one line that says the archive is damaged, before
// anything plays, also when the module lies beside it as a loose file; never passed over.
TEST_F(DamagedDataSet, BrokenArchives)
{
    const Bytes intact = ArchiveOf(members);
    const size_t size = intact.size();
    auto withTrailerWord = [&](size_t fromEnd, uint32_t value) {
        Bytes b = intact;
        for (int k = 0; k < 4; k++)
            b[size - fromEnd + k] = (uint8_t)(value >> (8 * k));
        return b;
    };
    // Every entry's member moved past the end of the file, or given a size past it, or
    // moved before the file's first byte.
    Bytes offsets = intact;
    const size_t directory = size - 16 - members.size() * 32;
    for (size_t i = 0; i < members.size(); i++) {
        uint8_t *entry = &offsets[directory + 32 * i];
        uint32_t back = i % 3 == 0 ? 0xFFFF0000u : i % 3 == 1 ? LE32(offsets, directory + 32 * i + 24) : 0x7FFFFFF0u;
        uint32_t length = i % 3 == 1 ? 0x7FFFFFFFu : LE32(offsets, directory + 32 * i + 28);
        for (int k = 0; k < 4; k++) {
            entry[24 + k] = (uint8_t)(back >> (8 * k));
            entry[28 + k] = (uint8_t)(length >> (8 * k));
        }
    }
    const struct {
        const char *what;
        Bytes archive;
    } cases[] = {
        {"a directory that starts before the file", withTrailerWord(4, (uint32_t)size + 4096)},
        {"a count of 2^31-1", withTrailerWord(12, 0x7FFFFFFFu)},
        {"member offsets past the end", offsets},
    };
    Bytes module;
    for (const Member &m : members)
        if (IsModule(m.name))
            module = m.data;
    for (const auto &c : cases) {
        for (bool loose : {true, false}) {
            SCOPED_TRACE(std::string("archive with ") + c.what + (loose ? ", module loose" : " alone"));
            Installation installation = {true, c.archive, {}};
            if (loose)
                installation.loose.push_back({LoosePath("VANTREL.S3M"), module});
            std::string dir;
            Outcome o = Play(installation, &dir);
            EXPECT_EQ(o.code, 1) << o.errors;
            EXPECT_EQ(o.errors.find("demo_render: VANTREL.DAT: damaged archive: "), 0u) << o.errors;
            EXPECT_EQ(o.hashes, "");
            RunCommand("rm -rf " + Quote(dir));
        }
    }
}

// Every member as a loose file and no archive: the demo shows what it shows from the archive.
// Only the particle scenes (beams in orders 10-14, blobs in 29-31) differ: they draw from the
// generator whose sequence the archive's directory allocation moves on.
TEST_F(DamagedDataSet, LooseFilesWithoutArchive)
{
    Installation loose = {false, {}, {}};
    for (const Member &m : members)
        loose.loose.push_back({LoosePath(m.name), m.data});
    const Outcome fromFiles = ExpectSurvives("loose files only", loose);
    const Outcome fromArchive = ExpectSurvives("the intact data set", {true, ArchiveOf(members), {}});
    std::istringstream a(fromFiles.hashes), b(fromArchive.hashes);
    std::string lineA, lineB;
    int compared = 0;
    while (std::getline(a, lineA) && std::getline(b, lineB)) {
        int order = atoi(lineA.c_str() + lineA.find(' ') + 1);
        if ((order >= 10 && order <= 14) || (order >= 29 && order <= 31))
            continue;
        ASSERT_EQ(lineA, lineB);
        compared++;
    }
    EXPECT_TRUE(a.eof() && !std::getline(b, lineB)) << "the two runs show different numbers of frames";
    EXPECT_GT(compared, 500);
}

}  // namespace
