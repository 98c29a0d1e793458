// mkdata: builds the demo's data set from code.
//   mkdata OUTDIR                   every member as a loose file under OUTDIR
//   mkdata --contact-sheet OUT.png  every picture on one sheet, for review
//   mkdata OUTDIR --contact-sheet OUT.png   both from one run
//   mkdata --picture NAME OUT.png   one picture (its archive name) at twice the size, for review
//   mkdata --icons DIR              the desktop icon as DIR/vantrel-N.png, in every size
#include <cstdio>
#include <cstring>

#include "core/output_file.h"
#include "core/version.h"
#include "tools/mkdata/contact.h"
#include "tools/mkdata/dataset.h"
#include "tools/mkdata/icon.h"
#include "tools/mkdata/pictures.h"

static const char UsageText[] =
    "usage: mkdata OUTDIR [--contact-sheet OUT.png]\n"
    "       mkdata --contact-sheet OUT.png\n"
    "       mkdata --picture NAME OUT.png\n"
    "       mkdata --icons DIR\n"
    "       mkdata --help | --version\n"
    "Builds the demo's data set (music, pictures, font, end text) as loose files under OUTDIR;\n"
    "--contact-sheet puts every picture on one sheet, --picture one at twice its size;\n"
    "--icons writes the desktop icon in every size into DIR.\n";

static int Usage()
{
    std::fputs(UsageText, stderr);
    return 1;
}

int main(int argc, char **argv)
{
    KeepStandardStreams();
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(UsageText, stdout);
        return FinishStandardOutput("mkdata") ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("mkdata " VANTREL_VERSION);
        return FinishStandardOutput("mkdata") ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--contact-sheet") == 0) {
        std::vector<PictureMember> pictures;
        if (!BuildPictures(pictures) || !WriteContactSheet(pictures, argv[2])) {
            std::fprintf(stderr, "mkdata: cannot write the contact sheet %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--icons") == 0)
        return WriteIcons(argv[2]) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "--picture") == 0) {
        std::vector<PictureMember> pictures;
        BuildPictures(pictures, argv[2]);
        if (pictures.empty()) {
            std::fprintf(stderr, "mkdata: no picture %s\n", argv[2]);
            return 1;
        }
        if (!WritePicturePng(pictures[0], argv[3], 2)) {
            std::fprintf(stderr, "mkdata: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    bool sheet = argc == 4 && std::strcmp(argv[2], "--contact-sheet") == 0;
    if ((argc != 2 && !sheet) || argv[1][0] == '-') {
        if (argc > 1 && argv[1][0] == '-')
            std::fprintf(stderr, "mkdata: unknown option \"%s\"\n", argv[1]);
        return Usage();
    }
    std::vector<Member> members;
    std::vector<PictureMember> pictures;
    if (!BuildDataSet(members, &pictures) || !WriteMembers(members, argv[1])) return 1;
    if (sheet && !WriteContactSheet(pictures, argv[3])) {
        std::fprintf(stderr, "mkdata: cannot write the contact sheet %s\n", argv[3]);
        return 1;
    }
    return 0;
}
