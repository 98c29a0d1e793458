// The engine's sine, cosine and arctangent against the C library's, per call, over the kind
// of arguments the scenes pass: angles of a few hundred radians, the polar map's points.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/maths.h"

namespace {

template <double (*F)(double)>
void Angle(benchmark::State &state)
{
    double x = 0.0, sum = 0.0;
    for (auto _ : state) {
        sum += F(x);
        x += 0.049087387;  // a ripple step; reaches a few hundred radians
        if (x > 1200.0)
            x = -1200.0;
    }
    benchmark::DoNotOptimize(sum);
}

template <double (*F)(double, double)>
void PolarPoint(benchmark::State &state)
{
    int y = -100, x = -128;
    double sum = 0.0;
    for (auto _ : state) {
        sum += F(y, x);
        if (++x == 128) {
            x = -128;
            y = y == 99 ? -100 : y + 1;
        }
    }
    benchmark::DoNotOptimize(sum);
}

double LibrarySin(double x) { return std::sin(x); }
double LibraryCos(double x) { return std::cos(x); }
double LibraryAtan2(double y, double x) { return std::atan2(y, x); }

BENCHMARK(Angle<MathSin>)->Name("MathSin");
BENCHMARK(Angle<LibrarySin>)->Name("sin (C library)");
BENCHMARK(Angle<MathCos>)->Name("MathCos");
BENCHMARK(Angle<LibraryCos>)->Name("cos (C library)");
BENCHMARK(PolarPoint<MathAtan2>)->Name("MathAtan2");
BENCHMARK(PolarPoint<LibraryAtan2>)->Name("atan2 (C library)");

}  // namespace

BENCHMARK_MAIN();
