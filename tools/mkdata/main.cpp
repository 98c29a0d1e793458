// mkdata: builds the demo's data set from code.
//   mkdata OUTDIR                   every member as a loose file under OUTDIR
//   mkdata --contact-sheet OUT.png  every picture on one sheet, for review
#include <cstdio>
#include <cstring>

#include "tools/mkdata/contact.h"
#include "tools/mkdata/dataset.h"
#include "tools/mkdata/pictures.h"

static int Usage()
{
    std::fprintf(stderr, "usage: mkdata OUTDIR | mkdata --contact-sheet OUT.png\n");
    return 2;
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--contact-sheet") == 0) {
        std::vector<PictureMember> pictures;
        if (!BuildPictures(pictures) || !WriteContactSheet(pictures, argv[2])) {
            std::fprintf(stderr, "mkdata: cannot write the contact sheet %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') return Usage();
    std::vector<Member> members;
    if (!BuildDataSet(members)) return 1;
    return WriteMembers(members, argv[1]) ? 0 : 1;
}
