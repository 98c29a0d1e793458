// Prints the engine's sine, cosine and arctangent for a fixed table of arguments, one result a
// line: the function, the argument bits, the result bits (16 hex digits each, "nan" for any
// NaN, whose sign and payload the platforms choose freely). Every build of the demo, on every
// platform, must print exactly tests/core/maths_expected.txt.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/maths.h"
#include "core/output_file.h"
#include "core/version.h"

static const char UsageText[] =
    "usage: mathcheck [--help | --version]\n"
    "Prints the engine's sine, cosine and arctangent for a fixed table of arguments, as bits:\n"
    "the same lines on every platform.\n";

static const double Infinity = 1e308 * 10;

static const double Angles[] = {
    0.0, -0.0, 0x1p-1074, 0x1p-40, -0x1p-27, 0x1.8p-26, 1e-8, 0.1, 0.5, 0.75, 1.0, -1.0, 2.0, 3.0,
    // multiples of pi/2 as doubles, and their neighbours
    0x1.921fb54442d18p-1, 0x1.921fb54442d18p+0, 0x1.921fb54442d19p+0, 0x1.921fb54442d17p+0,
    0x1.921fb54442d18p+1, -0x1.921fb54442d18p+1, 0x1.2d97c7f3321d2p+2, 0x1.921fb54442d18p+2,
    0x1.921fb54442d18p+9, 0x1.921fb54442d18p+16,
    // the demo's own kind of arguments
    1024 * 0.001533980787890625, 1178 * 0x1.921fb54442d18p-10, 2223 * 0x1.921fb54442d18p-10,
    -25000 * (double)0.049087387f, 4321 * 3.1415927410125732 * 0.0018050541516245488,
    63 * (double)0.0245436925f, 20 * 1.9242255002687503, 1234.5678, -2047.875, 10000.0,
    // large arguments
    1e5, 1e6, 5e6, -1.2e7, 1e10, 0x1p60, 1e300,
    Infinity, -Infinity,
};

static const double Pairs[][2] = {
    {0.0, 0.0}, {-0.0, 0.0}, {0.0, -0.0}, {-0.0, -0.0}, {0.0, 5.0}, {-0.0, -5.0}, {3.0, 0.0},
    {-3.0, -0.0}, {1.0, 1.0}, {-1.0, -1.0}, {1.0, -1.0}, {3.0, 4.0}, {4.0, 3.0}, {1.0, 127.0},
    {99.0, -128.0}, {-100.0, -128.0}, {-100.0, 127.0}, {-1.0, -128.0}, {1.0, -128.0},
    {0.0, -128.0}, {-100.0, 0.0}, {17.0, -64.0}, {0.5, 0x1p-40}, {1e-300, 1.0}, {1.0, 1e-300},
    {1e300, 3e299}, {-2.5, 1e308}, {Infinity, Infinity}, {Infinity, -Infinity},
    {-Infinity, 1.0}, {1.0, -Infinity}, {-1.0, Infinity},
};

static void PrintBits(double v)
{
    if (v != v) {
        fputs(" nan", stdout);
        return;
    }
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    // Written out by hand: the C libraries disagree on printing 64-bit integers and %a.
    char text[17];
    for (int i = 0; i < 16; i++)
        text[i] = "0123456789abcdef"[(bits >> (60 - 4 * i)) & 15];
    text[16] = 0;
    printf(" %s", text);
}

int main(int argc, char **argv)
{
    KeepStandardStreams();
    if (argc > 1) {
        if (argc == 2 && !strcmp(argv[1], "--help")) {
            fputs(UsageText, stdout);
            return FinishStandardOutput("mathcheck") ? 0 : 1;
        }
        if (argc == 2 && !strcmp(argv[1], "--version")) {
            puts("mathcheck " VANTREL_VERSION);
            return FinishStandardOutput("mathcheck") ? 0 : 1;
        }
        fprintf(stderr, "mathcheck: unknown option \"%s\"\n%s", argv[1], UsageText);
        return 1;
    }
    for (double x : Angles) {
        fputs("sin", stdout);
        PrintBits(x);
        PrintBits(MathSin(x));
        fputs("\ncos", stdout);
        PrintBits(x);
        PrintBits(MathCos(x));
        fputs("\n", stdout);
    }
    for (const auto &p : Pairs) {
        fputs("atan2", stdout);
        PrintBits(p[0]);
        PrintBits(p[1]);
        PrintBits(MathAtan2(p[0], p[1]));
        fputs("\n", stdout);
    }
    return FinishStandardOutput("mathcheck") ? 0 : 1;
}
