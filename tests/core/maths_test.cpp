#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/maths.h"
#include "tests/support/child_run.h"

// |got - reference| in ulps of the double nearest the reference.
static double UlpError(double got, long double reference)
{
    long double magnitude = fabsl(reference);
    if (magnitude < 0x1p-1022L)
        return (double)(fabsl((long double)got - reference) / 0x1p-1074L);
    int exponent;
    frexpl(magnitude, &exponent);  // magnitude in [2^(exponent-1), 2^exponent)
    long double ulp = ldexpl(1.0L, exponent - 53);
    return (double)(fabsl((long double)got - reference) / ulp);
}

struct Worst {
    double error = 0, argument = 0, second = 0;
    void Note(double e, double x, double y = 0)
    {
        if (e > error) {
            error = e;
            argument = x;
            second = y;
        }
    }
};

// The long double references are within an ulp of long double (2^-11 of a double ulp), so a
// correctly rounded double is within half an ulp plus that.
static const double RoundedBound = 0.5 + 1.0 / 512;

static void CheckSinCos(double x, Worst *sin, Worst *cos)
{
    sin->Note(UlpError(MathSin(x), sinl((long double)x)), x);
    cos->Note(UlpError(MathCos(x), cosl((long double)x)), x);
}

TEST(EngineMaths, SineAndCosineAreCorrectlyRoundedOverTheDemosRanges)
{
    Worst sin, cos;
    // Dense sweeps: the reduced range, the table builders' and frame functions' arguments
    // (angles up to a few thousand radians), then a wider margin.
    struct { double low, high; int count; } sweeps[] = {
        {-8.0, 8.0, 200001}, {-2500.0, 2500.0, 200001}, {-1e6, 1e6, 20001},
    };
    for (auto &s : sweeps)
        for (int i = 0; i < s.count; i++)
            CheckSinCos(s.low + (s.high - s.low) * i / (s.count - 1), &sin, &cos);
    // The exact grids of the tables: 4096 steps per turn, the beams' factor, 256 steps.
    for (int i = 0; i < 4096; i++) {
        CheckSinCos(2.0 * M_PI * i / 4096.0, &sin, &cos);
        CheckSinCos(i * 0.001533980787890625, &sin, &cos);
        CheckSinCos(i * (double)0.024543693f, &sin, &cos);
    }
    // Next to multiples of pi/2, where the reduction cancels most, and near 0.
    for (int k = 1; k <= 4000; k++)
        for (int step = -2; step <= 2; step++) {
            double x = k * (M_PI / 2);
            for (int n = 0; n < (step < 0 ? -step : step); n++)
                x = nextafter(x, step < 0 ? 0.0 : 1e9);
            CheckSinCos(x, &sin, &cos);
            CheckSinCos(-x, &sin, &cos);
        }
    for (int e = -1074; e <= 0; e++)
        for (double m : {1.0, 1.25, 1.999})
            CheckSinCos(ldexp(m, e), &sin, &cos);
    // Far arguments, through the exact reduction.
    std::mt19937_64 random(5);
    for (int i = 0; i < 20000; i++)
        CheckSinCos(ldexp(1.0 + (random() >> 11) * 0x1p-53, 23 + (int)(random() % 1000)), &sin, &cos);
    printf("worst sin error %.6f ulp at %a, cos %.6f ulp at %a\n", sin.error, sin.argument,
           cos.error, cos.argument);
    EXPECT_LT(sin.error, RoundedBound) << "at " << sin.argument;
    EXPECT_LT(cos.error, RoundedBound) << "at " << cos.argument;
}

TEST(EngineMaths, ArcTangentIsCorrectlyRounded)
{
    Worst worst;
    // Every point of the ripple's polar map, then a wider sweep of both signs.
    for (int y = -100; y < 100; y++)
        for (int x = -128; x < 128; x++)
            worst.Note(UlpError(MathAtan2(y, x), atan2l(y, x)), y, x);
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> near(-1000.0, 1000.0);
    for (int i = 0; i < 200000; i++) {
        double y = near(random), x = i % 3 ? near(random) : y * (1 + near(random) * 1e-6);
        worst.Note(UlpError(MathAtan2(y, x), atan2l(y, x)), y, x);
    }
    for (int i = 0; i < 20000; i++) {
        double y = ldexp(near(random), (int)(random() % 2000) - 1000);
        double x = ldexp(near(random), (int)(random() % 2000) - 1000);
        worst.Note(UlpError(MathAtan2(y, x), atan2l(y, x)), y, x);
    }
    printf("worst atan2 error %.6f ulp at (%a, %a)\n", worst.error, worst.argument, worst.second);
    EXPECT_LT(worst.error, RoundedBound) << "at " << worst.argument << ", " << worst.second;
}

// Results are remembered by argument: asking again (after other arguments took the slots,
// and in the other function) gives the same bits as the first time.
TEST(EngineMaths, RepeatedArgumentsGiveTheSameBits)
{
    std::vector<double> args, sines, cosines;
    for (int i = 0; i < 6000; i++)
        args.push_back((i % 2 ? -1 : 1) * i * 0.049087387);
    for (double x : args) {
        sines.push_back(MathSin(x));
        cosines.push_back(MathCos(x));
    }
    for (int pass = 0; pass < 2; pass++)
        for (size_t i = 0; i < args.size(); i++) {
            size_t k = pass ? args.size() - 1 - i : i;
            ASSERT_EQ(MathCos(args[k]), cosines[k]) << args[k];
            ASSERT_EQ(MathSin(args[k]), sines[k]) << args[k];
        }
    EXPECT_LT(UlpError(sines[4321], sinl((long double)args[4321])), RoundedBound);
}

TEST(EngineMaths, SpecialValuesFollowTheCLibrary)
{
    const double inf = INFINITY, pi = M_PI;
    struct { double y, x, angle; } atan2Cases[] = {
        {0.0, 0.0, 0.0},      {-0.0, 0.0, -0.0},     {0.0, -0.0, pi},       {-0.0, -0.0, -pi},
        {0.0, -3.0, pi},      {-0.0, -3.0, -pi},     {-0.0, 3.0, -0.0},     {2.0, 0.0, pi / 2},
        {-2.0, -0.0, -pi / 2}, {inf, inf, pi / 4},   {-inf, -inf, -3 * pi / 4},
        {inf, 1.0, pi / 2},   {1.0, -inf, pi},       {-1.0, inf, -0.0},
    };
    for (auto &c : atan2Cases) {
        double got = MathAtan2(c.y, c.x);
        EXPECT_EQ(got, c.angle) << "atan2(" << c.y << ", " << c.x << ")";
        EXPECT_EQ(std::signbit(got), std::signbit(c.angle)) << "atan2(" << c.y << ", " << c.x << ")";
    }
    EXPECT_TRUE(std::signbit(MathSin(-0.0)));
    EXPECT_EQ(MathCos(-0.0), 1.0);
    EXPECT_TRUE(std::isnan(MathSin(inf)));
    EXPECT_TRUE(std::isnan(MathCos(-inf)));
    EXPECT_TRUE(std::isnan(MathSin(NAN)));
    EXPECT_TRUE(std::isnan(MathAtan2(NAN, 1.0)));
    EXPECT_TRUE(std::isnan(MathAtan2(1.0, NAN)));
}

// tests/core/maths_expected.txt: "sin|cos ARG RESULT" or "atan2 Y X RESULT", bits in hex.
// Every platform's build must print these lines (mathcheck) and compute these bits.
static std::string ExpectedTable()
{
    std::ifstream in(SourceDirectory() + "/tests/core/maths_expected.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

static bool ParseBits(const std::string &word, double *value)
{
    if (word == "nan") {
        *value = NAN;
        return true;
    }
    if (word.size() != 16)
        return false;
    uint64_t bits = strtoull(word.c_str(), nullptr, 16);
    memcpy(value, &bits, sizeof bits);
    return true;
}

static bool SameBits(double a, double b)
{
    if (a != a || b != b)
        return a != a && b != b;
    return memcmp(&a, &b, sizeof a) == 0;
}

TEST(EngineMaths, SameBitsAsTheCheckedInTable)
{
    std::string expected = ExpectedTable();
    ASSERT_FALSE(expected.empty());
    std::istringstream lines(expected);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name, a, b, c;
        words >> name >> a >> b >> c;
        double x, y, result;
        if (name == "atan2") {
            ASSERT_TRUE(ParseBits(a, &y) && ParseBits(b, &x) && ParseBits(c, &result)) << line;
            EXPECT_TRUE(SameBits(MathAtan2(y, x), result)) << line;
        } else {
            ASSERT_TRUE(name == "sin" || name == "cos") << line;
            ASSERT_TRUE(ParseBits(a, &x) && ParseBits(b, &result)) << line;
            EXPECT_TRUE(SameBits(name == "sin" ? MathSin(x) : MathCos(x), result)) << line;
        }
        count++;
    }
    EXPECT_GT(count, 100);
    // The program the other platforms' builds run prints the same lines.
    int status = -1;
    std::string printed = RunCommand("'" + BuildDirectory() + "/mathcheck'", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed, expected);
}
