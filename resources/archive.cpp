// Data archive and file access.
//
// An archive is read from its end: a 16-byte trailer (magic, count, reserved, D) and, D bytes
// before the end, `count` 32-byte directory entries (24-byte name, back offset, size). Every
// position is counted back from the end, so bytes placed in front of an archive do no harm.
#include "resources/archive.h"

#include "core/numeric.h"
#include "core/state.h"
#include "resources/platform_files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr uint32_t ArchiveMagic = 0xDF73B489u;
constexpr int MaxArchives = 20;

// One directory record as it lies in the file; at opening the back offset is replaced by the
// member's absolute start.
struct ArchiveEntry {
    char name[24];
    int32_t start;
    int32_t size;
};
static_assert(sizeof(ArchiveEntry) == 32, "directory records are 32 bytes");

struct Archive {
    int32_t count;
    int32_t directoryStart;
    FILE *stream;
    ArchiveEntry *directory;
};

}  // namespace

static struct {
    Archive table[MaxArchives];
    int count;
} Archives;
// Why the last OpenArchive refused its file; empty when it could not be opened at all.
static char Damage[96];
static char StartupDamage[PATH_MAX + 128];
// The archives are opened at start-up and only read after; their directories are engine blocks.
LEAVE_STATE(Archives, "opened at start-up, then only read");
LEAVE_STATE(Damage, "the last damage found");
LEAVE_STATE(StartupDamage, "the start-up's damage report");
static char StartupOpened[PATH_MAX];
LEAVE_STATE(StartupOpened, "where start-up found the archive");

static void Damaged(const char *why)
{
    snprintf(Damage, sizeof Damage, "%s", why);
}

static uint32_t ReadLE32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static bool ReadWord(FILE *f, uint32_t *out)
{
    uint8_t b[4];
    if (fread(b, 1, 4, f) != 4)
        return false;
    *out = ReadLE32(b);
    return true;
}

bool OpenArchive(const char *path)
{
    if (Archives.count >= MaxArchives)
        return false;
    Damage[0] = 0;
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;

    uint8_t *directory = nullptr;
    uint32_t magic, count, reserved, distance;
    long fileSize;
    uint32_t bytes;
    if (fseek(f, 0, SEEK_END) != 0)
        goto fail;
    fileSize = ftell(f);
    // Positions are kept as 32-bit signed values.
    if (fileSize <= 16 || fileSize > INT32_MAX) {
        Damaged(fileSize <= 16 ? "too short for an archive" : "larger than 2 GiB");
        goto fail;
    }
    if (fseek(f, fileSize - 16, SEEK_SET) != 0 || !ReadWord(f, &magic) || !ReadWord(f, &count) ||
        !ReadWord(f, &reserved) || !ReadWord(f, &distance) || magic != ArchiveMagic) {
        Damaged("no archive trailer at its end");
        goto fail;
    }
    // The directory must lie wholly inside the file, and count x 32 must not overflow.
    if (count == 0 || count > (uint32_t)INT32_MAX / 32) {
        Damaged(count == 0 ? "an empty directory" : "a directory count past any file");
        goto fail;
    }
    bytes = count * 32;
    if (distance > (uint32_t)fileSize || bytes > distance) {
        Damaged("a directory that lies outside the file");
        goto fail;
    }
    if (fseek(f, fileSize - (long)distance, SEEK_SET) != 0)
        goto fail;
    // The allocation draws bytes from LibraryRandom, which later scenes depend on.
    directory = AllocNoise((int32_t)bytes);
    if (!directory || fread(directory, 1, bytes, f) != bytes) {
        Damaged(directory ? "a directory cut short" : "no memory for its directory");
        goto fail;
    }
    {
        Archive &a = Archives.table[Archives.count];
        a.count = (int32_t)count;
        a.directoryStart = (int32_t)(fileSize - (long)distance);
        a.stream = f;
        a.directory = (ArchiveEntry *)directory;
        for (uint32_t i = 0; i < count; i++) {
            uint8_t *record = directory + i * 32;
            record[23] = 0;  // a name that fills its field is still terminated
            uint32_t back = ReadLE32(record + 24);
            uint32_t size = ReadLE32(record + 28);
            // Wrap-around: a damaged offset gives a position that fails to seek or reads short.
            uint32_t start = (uint32_t)a.directoryStart - back;
            memcpy(&a.directory[i].start, &start, 4);
            memcpy(&a.directory[i].size, &size, 4);
        }
        Archives.count++;
    }
    return true;

fail:
    EngineFree(directory);
    fclose(f);
    return false;
}

void CloseArchives()
{
    for (int a = 0; a < Archives.count; a++) {
        fclose(Archives.table[a].stream);
        EngineFree(Archives.table[a].directory);
        Archives.table[a] = Archive{};
    }
    Archives.count = 0;
}

const char *ArchiveDamage()
{
    return Damage;
}

const char *ArchiveMemberDamage(int archive)
{
    if (archive < 0 || archive >= Archives.count)
        return nullptr;
    const Archive &a = Archives.table[archive];
    for (int32_t i = 0; i < a.count; i++) {
        const ArchiveEntry &e = a.directory[i];
        if (e.start < 0 || e.size < 0 || e.start > a.directoryStart || e.size > a.directoryStart - e.start) {
            snprintf(Damage, sizeof Damage, "member %.23s lies outside the archive", e.name);
            return Damage;
        }
    }
    return nullptr;
}

// A file that opens but is not a whole archive is an error of its own: the demo would play on
// with pieces missing, or take another data set, and the user would not know why.
static bool OpenWholeArchive(const char *path)
{
    if (OpenArchive(path)) {
        const char *damage = ArchiveMemberDamage(Archives.count - 1);
        if (!damage)
            return true;
        snprintf(StartupDamage, sizeof StartupDamage, "%s: damaged archive: %s", path, damage);
        return false;
    }
    if (Damage[0])
        snprintf(StartupDamage, sizeof StartupDamage, "%s: damaged archive: %s", path, Damage);
    return false;
}

// After the working directory: beside the program, then the share folder of an installed tree
// (<prefix>/games/vantrel finds <prefix>/share/games/vantrel/VANTREL.DAT), so that /usr,
// /usr/local and an unpacked copy of either all work.
static const char *const StartupFolders[] = {"", "/../share/games/vantrel"};

bool StartupArchivePath(int index, const char *name, char *path, size_t capacity)
{
    if (index == 0)
        return snprintf(path, capacity, "%s", name) < (int)capacity;
    if (index > (int)(sizeof StartupFolders / sizeof StartupFolders[0]))
        return false;
    const char *dir = ExecutableDirectory();
    if (!dir)
        return false;
    int n = snprintf(path, capacity, "%s%s/%s", dir, StartupFolders[index - 1], name);
    return n >= 0 && n < (int)capacity;
}

bool OpenStartupArchive(const char *name)
{
    StartupDamage[0] = 0;
    StartupOpened[0] = 0;
    char path[PATH_MAX];
    for (int i = 0; StartupArchivePath(i, name, path, sizeof path); i++) {
        if (OpenWholeArchive(path)) {
            snprintf(StartupOpened, sizeof StartupOpened, "%s", path);
            return true;
        }
        if (StartupDamage[0])
            return false;  // one that is there but damaged is never passed over for another
        if (access(path, F_OK) == 0) {
            snprintf(StartupDamage, sizeof StartupDamage, "%s: cannot read the archive: %s", path, strerror(errno));
            return false;
        }
    }
    return false;
}

const char *StartupArchiveOpened()
{
    return StartupOpened[0] ? StartupOpened : nullptr;
}

const char *StartupArchiveDamage()
{
    return StartupDamage[0] ? StartupDamage : nullptr;
}

bool ArchiveEntryAt(int archive, int32_t index, const char **name, int32_t *start, int32_t *size)
{
    if (archive < 0 || archive >= Archives.count || index < 0 ||
        index >= Archives.table[archive].count)
        return false;
    const ArchiveEntry &e = Archives.table[archive].directory[index];
    *name = e.name;
    *start = e.start;
    *size = e.size;
    return true;
}

static int UpperCase(int c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// Newest archive first, directory order within one; the key is the part after the last '\'.
static bool FindMember(const char *name, Archive **archiveOut, ArchiveEntry **entryOut)
{
    const char *key = strrchr(name, '\\');
    key = key ? key + 1 : name;
    size_t length = strlen(key);
    for (int a = Archives.count - 1; a >= 0; a--) {
        Archive &archive = Archives.table[a];
        for (int32_t i = 0; i < archive.count; i++) {
            const char *entryName = archive.directory[i].name;
            if (strlen(entryName) != length)
                continue;
            size_t k = 0;
            while (k < length && UpperCase((uint8_t)entryName[k]) == UpperCase((uint8_t)key[k]))
                k++;
            if (k == length) {
                *archiveOut = &archive;
                *entryOut = &archive.directory[i];
                return true;
            }
        }
    }
    return false;
}

// Names use '\' as separator; on disk it is '/', relative to the working directory (Windows takes
// either, so a loose file's name may be written with both there).
static FILE *OpenLoose(const char *name, const char *mode)
{
    char path[PATH_MAX];
    size_t length = strlen(name);
    if (length >= sizeof path)
        return nullptr;
    for (size_t i = 0; i <= length; i++)
        path[i] = name[i] == '\\' ? '/' : name[i];
    return fopen(path, mode);
}

int32_t ResourceSize(const char *name)
{
    if (FILE *f = OpenLoose(name, "rb")) {
        long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : 0;
        fclose(f);
        if (size > 0)
            return size > INT32_MAX ? INT32_MAX : (int32_t)size;
    }
    Archive *archive;
    ArchiveEntry *entry;
    if (FindMember(name, &archive, &entry))
        return entry->size;
    return 0;
}

int32_t ReadWholeResource(const char *name, void *destination, int32_t capacity)
{
    uint8_t *out = (uint8_t *)destination;
    if (capacity < 0)
        capacity = 0;
    if (FILE *f = OpenLoose(name, "rb")) {
        int32_t total = 0;
        while (total < capacity) {
            size_t chunk = (size_t)(capacity - total < 32768 ? capacity - total : 32768);
            size_t got = fread(out + total, 1, chunk, f);
            if (got == 0)
                break;
            total += (int32_t)got;
        }
        fclose(f);
        if (total > 0)
            return total;
    }
    Archive *archive;
    ArchiveEntry *entry;
    if (!FindMember(name, &archive, &entry))
        return 0;
    int32_t wanted = entry->size < capacity ? entry->size : capacity;
    if (wanted <= 0 || entry->start < 0 || fseek(archive->stream, entry->start, SEEK_SET) != 0)
        return 0;
    return (int32_t)fread(out, 1, (size_t)wanted, archive->stream);
}

FILE *OpenResource(const char *name)
{
    if (FILE *f = OpenLoose(name, "rb"))
        return f;
    Archive *archive;
    ArchiveEntry *entry;
    if (!FindMember(name, &archive, &entry))
        return nullptr;
    if (entry->start < 0 || fseek(archive->stream, entry->start, SEEK_SET) != 0)
        return nullptr;
    return archive->stream;
}

FILE *OpenTextResource(const char *name)
{
    if (FILE *f = OpenLoose(name, "rb")) {
        int fd = dup(fileno(f));
        fclose(f);
        return fd < 0 ? nullptr : OpenTextFilter(fd, 0);
    }
    Archive *archive;
    ArchiveEntry *entry;
    if (!FindMember(name, &archive, &entry) || entry->start < 0)
        return nullptr;
    // Not bounded to the member: the reader stops at an end marker of its own.
    int fd = dup(fileno(archive->stream));
    if (fd < 0)
        return nullptr;
    return OpenTextFilter(fd, entry->start);
}

void CloseResource(FILE *handle)
{
    if (!handle)
        return;
    for (int a = 0; a < Archives.count; a++)
        if (Archives.table[a].stream == handle)
            return;
    fclose(handle);
}
