// datpack: builds, lists and unpacks data archives, and checks a picture the way the demo loads it.
//
//   datpack create [-C DIR] OUT.DAT FILE...
//   datpack list ARCHIVE
//   datpack extract ARCHIVE [NAME...] -o DIR
//   datpack decode NAME [--archive FILE] [--full-range] [--ppm OUT.ppm] [--indices OUT.raw]
#include "core/output_file.h"
#include "core/program.h"
#include "core/version.h"
#include "resources/archive.h"
#include "resources/image.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The stream is a parameter because --help is a normal answer on standard output, while a missing
// or unknown command sends the same text to standard error.
static void Usage(FILE *to)
{
    fprintf(to,
            "usage: %s create [-C DIR] OUT.DAT FILE...\n"
            "       %s list ARCHIVE\n"
            "       %s extract ARCHIVE [NAME...] -o DIR\n"
            "       %s decode NAME [--archive FILE] [--full-range] [--ppm OUT.ppm] [--indices OUT.raw]\n",
            ProgramName, ProgramName, ProgramName, ProgramName);
}

// Returns 1 so that a caller can end with "return Fail(...)" or note the trouble with "status =
// Fail(...)" and go on. Both strings are passed to fprintf whatever the format holds, so a format
// may have up to two %s and no other conversion.
static int Fail(const char *format, const char *a = "", const char *b = "")
{
    fprintf(stderr, "%s: ", ProgramName);
    fprintf(stderr, format, a, b);
    fprintf(stderr, "\n");
    return 1;
}

// An empty file is a success with an empty vector; false means it could not be opened or a read
// failed part way.
static bool ReadFile(const std::string &path, std::vector<uint8_t> &out)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // Create passes the same vector for one file after another, so the last file's bytes must go
    // first.
    out.clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0)
        out.insert(out.end(), chunk, chunk + got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart,
    // and it must be asked before the stream is closed.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// One line on failure, the reason included.
static bool WriteFile(const std::string &path, const void *data, size_t size)
{
    std::string error;
    if (WriteWholeOutput(path, data, size, &error))
        return true;
    fprintf(stderr, "%s: %s\n", ProgramName, error.c_str());
    return false;
}

// Writes the lowest byte first whatever the host's own order: 80 becomes 50 00 00 00 in hex.
static void PutLE32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back((uint8_t)(v >> (8 * i)));
}

// Cuts at either kind of slash on any host, so "art/PIC.GIF" gives "PIC.GIF". A path that ends in
// a slash gives an empty name, which Create refuses.
static std::string BaseName(const std::string &path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Folds only the ASCII letters a to z; other bytes, those above 127 included, must match exactly.
static bool SameName(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if ((x >= 'a' && x <= 'z' ? x - 32 : x) != (y >= 'a' && y <= 'z' ? y - 32 : y))
            return false;
    }
    return true;
}

// Lays out the members back to back, then a 32-byte directory entry for each, then a 16-byte
// trailer. Files of 10 and 5 bytes put the directory at 15, with back offsets 15 and 5 and a last
// trailer field of 2 * 32 + 16 = 80, 95 bytes in all. The archive is built in memory and written
// once, so a bad name or an unreadable input ends the command before the output is touched.
static int Create(int argc, char **argv)
{
    std::string dir;
    int i = 0;
    // -C is recognised only as the first argument; after that it would be taken for a file name.
    if (i < argc && strcmp(argv[i], "-C") == 0) {
        if (i + 1 >= argc)
            return Fail("-C needs a directory");
        dir = argv[i + 1];
        i += 2;
    }
    if (argc - i < 2)
        return Fail("create needs an output archive and at least one file");
    std::string out = argv[i++];
    for (int k = i; k < argc; k++) {
        std::string path = dir.empty() ? argv[k] : dir + "/" + argv[k];
        if (SameFile(out, path))
            return Fail("%s is one of the files to pack; choose another name for the archive", out.c_str());
    }

    // Lookup is by base name without regard to case, so names that differ only in case clash too.
    std::vector<std::string> names;
    for (int k = i; k < argc; k++) {
        std::string name = BaseName(argv[k]);
        if (name.empty())
            return Fail("%s: no file name", argv[k]);
        // The directory field has 24 bytes, so 23 characters leave room for the closing zero.
        if (name.size() > 23)
            return Fail("%s: member name longer than 23 characters", name.c_str());
        for (const std::string &other : names)
            if (SameName(other, name))
                return Fail("duplicate member name %s (%s)", name.c_str(), other.c_str());
        names.push_back(name);
    }

    std::vector<uint8_t> archive, data;
    std::vector<uint32_t> starts, sizes;
    for (int k = i; k < argc; k++) {
        std::string path = dir.empty() ? argv[k] : dir + "/" + argv[k];
        if (!ReadFile(path, data))
            return Fail("cannot read %s: %s", path.c_str(), strerror(errno));
        // Keeps back room for the directory and trailer, so that the finished archive, not just
        // its members, stays within a signed 32-bit length. For one file the members may take
        // 2147483647 - 48 bytes. The narrowing casts below rely on this.
        if (archive.size() + data.size() > 0x7FFFFFFFu - 32u * (uint32_t)names.size() - 16u)
            return Fail("archive would exceed 2 GiB");
        starts.push_back((uint32_t)archive.size());
        sizes.push_back((uint32_t)data.size());
        archive.insert(archive.end(), data.begin(), data.end());
    }
    // Taken before the loop, since the archive grows with each entry while the back offsets all
    // count from the directory's first byte.
    uint32_t directoryStart = (uint32_t)archive.size();
    for (size_t k = 0; k < names.size(); k++) {
        // Zeroed for each entry, so the name is padded and closed with zeros.
        char field[24] = {};
        memcpy(field, names[k].data(), names[k].size());
        archive.insert(archive.end(), field, field + 24);
        PutLE32(archive, directoryStart - starts[k]);  // back offset from the directory
        PutLE32(archive, sizes[k]);
    }
    uint32_t count = (uint32_t)names.size();
    PutLE32(archive, 0xDF73B489u);
    PutLE32(archive, count);
    PutLE32(archive, 0);
    // The length of directory and trailer together: the distance from the end of the file back to
    // the directory.
    PutLE32(archive, count * 32 + 16);
    if (!WriteFile(out, archive.data(), archive.size()))
        return 1;
    return 0;
}

static bool OpenForTool(const char *path)
{
    if (OpenArchive(path)) {
        // An archive can open and still hold a damaged member. That refuses it as a whole, so List
        // and Extract can use the entries' offsets and sizes without checks of their own.
        const char *damage = ArchiveMemberDamage(0);
        if (!damage)
            return true;
        Fail("%s: damaged archive: %s", path, damage);
        return false;
    }
    // An empty damage text is taken to mean that the file could not be read, and then errno has
    // the reason.
    if (ArchiveDamage()[0])
        Fail("%s: damaged archive: %s", path, ArchiveDamage());
    else
        Fail("cannot read %s: %s", path, strerror(errno));
    return false;
}

// A member's name as a file under -o: a plain name, never a path that could lead outside it.
static bool PlainMemberName(const char *name)
{
    // Two dots are refused anywhere in the name, so "a..b" is skipped too.
    if (!name[0] || !strcmp(name, ".") || !strcmp(name, "..") || strstr(name, ".."))
        return false;
    // The cast keeps bytes above 127 from counting as negative, and so as control characters,
    // where char is signed.
    for (const char *p = name; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':' || (unsigned char)*p < 32)
            return false;
    return true;
}

static int List(int argc, char **argv)
{
    if (argc != 1)
        return Fail("list needs exactly one archive");
    if (!OpenForTool(argv[0]))
        return 1;
    const char *name;
    int32_t start, size;
    for (int32_t k = 0; ArchiveEntryAt(0, k, &name, &start, &size); k++)
        printf("%-23s %10d %10d\n", name, (int)size, (int)start);
    return FinishStandardOutput(ProgramName) ? 0 : 1;
}

// Wrong arguments or an unusable archive end the command at once. Trouble with a single member
// only sets the status to 1, and the remaining members are still written.
static int Extract(int argc, char **argv)
{
    std::vector<std::string> wanted;
    const char *archivePath = nullptr, *outDir = nullptr;
    for (int k = 0; k < argc; k++) {
        if (strcmp(argv[k], "-o") == 0) {
            if (k + 1 >= argc)
                return Fail("-o needs a directory");
            outDir = argv[++k];
        } else if (!archivePath) {
            archivePath = argv[k];
        } else {
            wanted.push_back(argv[k]);
        }
    }
    if (!archivePath || !outDir)
        return Fail("extract needs an archive and -o DIR");
    if (!OpenForTool(archivePath))
        return 1;
    // The archive code supplies names, offsets and sizes here; the bytes are read through this
    // second handle.
    FILE *f = fopen(archivePath, "rb");
    if (!f)
        return Fail("cannot read %s: %s", archivePath, strerror(errno));

    std::vector<bool> found(wanted.size());
    int status = 0;
    const char *name;
    int32_t start, size;
    for (int32_t k = 0; ArchiveEntryAt(0, k, &name, &start, &size); k++) {
        bool take = wanted.empty();
        for (size_t w = 0; w < wanted.size(); w++)
            if (SameName(BaseName(wanted[w]), name) && !found[w]) {
                // Marked before the checks below, so a member that is skipped is not also reported
                // as missing. Each request takes one member, and the break lets a member answer
                // only one request.
                found[w] = take = true;
                break;
            }
        if (!take)
            continue;
        if (!PlainMemberName(name)) {
            status = Fail("\"%s\": not a plain file name, it would be written outside %s; skipped", name, outDir);
            continue;
        }
        // The archive was checked whole at opening: every member lies inside it, so the size
        // is no larger than the file.
        std::vector<uint8_t> data((size_t)size);
        // A member of size 0 passes, as fread returns the 0 asked for, and becomes an empty file.
        if (fseek(f, start, SEEK_SET) != 0 || fread(data.data(), 1, data.size(), f) != data.size()) {
            status = Fail("%s: cannot read the member", name);
            continue;
        }
        std::string path = std::string(outDir) + "/" + name;
        if (SameFile(path, archivePath)) {
            status = Fail("%s would replace the archive being read; skipped", path.c_str());
            continue;
        }
        if (!WriteFile(path, data.data(), data.size()))
            status = 1;
    }
    fclose(f);
    for (size_t w = 0; w < wanted.size(); w++)
        if (!found[w])
            status = Fail("%s: no such member", wanted[w].c_str());
    return status;
}

static int Decode(int argc, char **argv)
{
    const char *name = nullptr, *archivePath = nullptr, *ppmPath = nullptr, *rawPath = nullptr;
    int fullRange = 0;
    for (int k = 0; k < argc; k++) {
        const char *a = argv[k];
        // An option that lacks its value matches none of the first three tests and ends in the
        // "unknown or incomplete" message.
        bool hasValue = k + 1 < argc;
        if (strcmp(a, "--archive") == 0 && hasValue)
            archivePath = argv[++k];
        else if (strcmp(a, "--ppm") == 0 && hasValue)
            ppmPath = argv[++k];
        else if (strcmp(a, "--indices") == 0 && hasValue)
            rawPath = argv[++k];
        else if (strcmp(a, "--full-range") == 0)
            fullRange = 1;
        else if (a[0] == '-' && a[1] == '-')
            return Fail("unknown or incomplete option %s", a);
        else if (!name)
            name = a;
        else
            return Fail("decode takes one picture name");
    }
    if (!name)
        return Fail("decode needs a picture name");
    // Both outputs are compared with the inputs and each other before anything is opened, so a
    // clash costs no file.
    for (const char *out : {ppmPath, rawPath}) {
        if (!out)
            continue;
        // The pointer comparison limits this test to the pass for rawPath.
        if (ppmPath && rawPath && out == rawPath && SameFile(ppmPath, rawPath))
            return Fail("--ppm and --indices name the same file %s", out);
        for (const char *in : {archivePath, "VANTREL.DAT"})
            if (in && SameFile(out, in))
                return Fail("%s is the archive the picture is read from; choose another name", out);
        std::string loose = name;
        for (char &c : loose)
            c = c == '\\' ? '/' : c;
        if (SameFile(out, loose))
            return Fail("%s is the picture being decoded; choose another name", out);
    }
    // A named archive must open. Without one, only a damaged VANTREL.DAT stops the command; if it
    // merely fails to open, the picture is still tried.
    if (archivePath) {
        if (!OpenForTool(archivePath))
            return 1;
    } else if (!OpenStartupArchive("VANTREL.DAT") && StartupArchiveDamage()) {
        fprintf(stderr, "%s: %s\n", ProgramName, StartupArchiveDamage());
        return 1;
    }

    const int32_t capacity = 640 * 480;
    std::vector<uint8_t> pixels(capacity), palette(768);
    int32_t width = 0, height = 0;
    ImageDecoder decoder = LoadImageWithDecoder(name, pixels.data(), capacity, palette.data(),
                                                &width, &height, fullRange);
    // Indexed by the decoder's value, so the order must follow ImageDecoder.
    static const char *const DecoderNames[] = {"none", "GIF", "PCX", "PBM", "TGA"};
    int result = decoder != DecoderNone;
    printf("decoder=%s width=%d height=%d result=%d\n", DecoderNames[decoder], (int)width,
           (int)height, result);
    if (!result)
        return 1;

    // Widened first, as the product of two 32-bit sizes may not fit in 32 bits.
    int64_t area = (int64_t)width * height;
    // The buffer holds 307200 pixels, and writing more would read past it. The limit is on the
    // area, not on each side: 1024x300 just fits, 800x600 does not. Without an output file the
    // size is only reported.
    if ((ppmPath || rawPath) && area > capacity)
        return Fail("picture larger than 640x480; nothing written");
    if (rawPath && !WriteFile(rawPath, pixels.data(), (size_t)area))
        return 1;
    if (ppmPath) {
        std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        // Only a GIF decoded with --full-range has its palette written unchanged; otherwise
        // components are multiplied by 4, so 63 becomes 252.
        int scale = fullRange && decoder == DecoderGif ? 1 : 4;
        for (int64_t p = 0; p < area; p++)
            for (int c = 0; c < 3; c++)
                ppm.push_back((char)(uint8_t)(palette[pixels[p] * 3 + c] * scale));
        if (!WriteFile(ppmPath, ppm.data(), ppm.size()))
            return 1;
    }
    return FinishStandardOutput(ProgramName) ? 0 : 1;
}

int main(int argc, char **argv)
{
    KeepStandardStreams();
    // Must come before Usage and Fail, which print ProgramName.
    SetProgramName(argv[0], "datpack");
    if (argc < 2) {
        Usage(stderr);
        return 1;
    }
    const char *command = argv[1];
    if (strcmp(command, "--help") == 0) {
        Usage(stdout);
        return FinishStandardOutput(ProgramName) ? 0 : 1;
    }
    if (strcmp(command, "--version") == 0) {
        printf("%s " VANTREL_VERSION "\n", ProgramName);
        return FinishStandardOutput(ProgramName) ? 0 : 1;
    }
    // Each command gets the arguments after its own name, so its argv[0] is the first real
    // argument.
    if (strcmp(command, "create") == 0)
        return Create(argc - 2, argv + 2);
    if (strcmp(command, "list") == 0)
        return List(argc - 2, argv + 2);
    if (strcmp(command, "extract") == 0)
        return Extract(argc - 2, argv + 2);
    if (strcmp(command, "decode") == 0)
        return Decode(argc - 2, argv + 2);
    fprintf(stderr, "%s: unknown %s \"%s\"\n", ProgramName, command[0] == '-' ? "option" : "command",
            command);
    Usage(stderr);
    return 1;
}
