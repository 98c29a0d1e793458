// OpenArchive on arbitrary bytes, then every file operation on each member it accepted.
#include "fuzz/fuzz_files.h"
#include "resources/archive.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = FuzzDirectory() + "/FUZZ.DAT";
    if (!WriteFuzzFile(path, data, size) || !OpenArchive(path.c_str()))
        return 0;
    const char *name;
    int32_t start, length;
    std::vector<uint8_t> buffer(4096);
    for (int32_t i = 0; i < 64 && ArchiveEntryAt(0, i, &name, &start, &length); i++) {
        // Looked up as a data file would be: under a directory part, by base name.
        std::string resource = std::string("GFX\\") + name;
        ResourceSize(resource.c_str());
        ReadWholeResource(resource.c_str(), buffer.data(), (int32_t)buffer.size());
        if (FILE *f = OpenResource(resource.c_str())) {
            fread(buffer.data(), 1, 64, f);
            CloseResource(f);
        }
        if (FILE *t = OpenTextResource(resource.c_str())) {
            char line[200];
            for (int k = 0; k < 4 && fgets(line, sizeof line, t); k++) {
            }
            long at = ftell(t);
            if (at >= 0)
                fseek(t, at, SEEK_SET);
            CloseResource(t);
        }
    }
    CloseArchives();
    return 0;
}
