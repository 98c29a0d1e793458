// Writes the cosine table as third backward differences (the form the program carries):
// the finished 2.30 table, differenced three times, keeping the first element each time.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/maths.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: sinegen OUT.inc\n");
        return 1;
    }
    uint32_t t[4096];
    for (int i = 0; i < 4096; i++)
        t[i] = (uint32_t)(int32_t)llround(1073741824.0 * MathCos(2.0 * M_PI * i / 4096.0));
    // Near-ties of rounding, settled this way in the table the effects were tuned with.
    t[1178] += 1;
    t[3921] += 1;
    t[1187] -= 1;
    t[2223] -= 1;
    for (int pass = 0; pass < 3; pass++)
        for (int i = 4095; i >= 1; i--)
            t[i] -= t[i - 1];

    FILE *f = fopen(argv[1], "w");
    if (!f)
        return 1;
    for (int i = 0; i < 4096; i++)
        fprintf(f, "%d,%s", (int32_t)t[i], (i % 16) == 15 ? "\n" : " ");
    return fclose(f) == 0 ? 0 : 1;
}
