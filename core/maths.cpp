#include "core/maths.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/state.h"

// A double-double: the unevaluated sum hi + lo, with |lo| at most half an ulp of hi. All the
// tricks below need every operation rounded on its own: the build forbids fused multiply-add
// contraction (-ffp-contract=off), and nothing here may be reordered.
struct Dd {
    double hi, lo;
};

static Dd TwoSum(double a, double b)
{
    double s = a + b;
    double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

static Dd FastTwoSum(double a, double b)  // |a| >= |b| or a == 0
{
    double s = a + b;
    return {s, b - (s - a)};
}

static Dd TwoProduct(double a, double b)
{
    const double split = 134217729.0;  // 2^27 + 1: Veltkamp's split into two 26-bit halves
    double p = a * b;
    double ca = split * a, cb = split * b;
    double ah = ca - (ca - a), al = a - ah;
    double bh = cb - (cb - b), bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

static Dd Add(Dd a, Dd b)
{
    Dd s = TwoSum(a.hi, b.hi);
    Dd t = TwoSum(a.lo, b.lo);
    s = FastTwoSum(s.hi, s.lo + t.hi);
    return FastTwoSum(s.hi, s.lo + t.lo);
}

static Dd Neg(Dd a) { return {-a.hi, -a.lo}; }

static Dd Mul(Dd a, Dd b)
{
    Dd p = TwoProduct(a.hi, b.hi);
    return FastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

static Dd Div(Dd a, Dd b)
{
    // Three quotient digits, each from the remainder left by the ones before.
    double q1 = a.hi / b.hi;
    Dd r = Add(a, Neg(Mul({q1, 0.0}, b)));
    double q2 = r.hi / b.hi;
    r = Add(r, Neg(Mul({q2, 0.0}, b)));
    double q3 = r.hi / b.hi;
    Dd q = FastTwoSum(q1, q2);
    return Add(q, {q3, 0.0});
}

// The one rounding of a result: hi + lo to the nearest double.
static double Round(Dd a) { return a.hi + a.lo; }

// pi/2 in pieces of 30 bits, so that k times a piece is exact for k below 2^23, and a last
// piece rounded to a double: 203 bits in all.
static const double HalfPiPieces[6] = {
    0x1.921fb54800000p+0,  -0x1.de973dc800000p-31, -0x1.9d9cceb800000p-62,
    -0x1.1fc8f8c800000p-93, -0x1.dadfb64000000p-124, 0x1.114cf98e80417p-156,
};
static const double TwoOverPi = 0x1.45f306dc9c883p-1;
static const Dd Pi = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
static const Dd HalfPi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};

// 1/n! for n = 2..30.
static const Dd InverseFactorial[31] = {
    {0.0, 0.0},
    {0.0, 0.0},
    {0x1.0000000000000p-1, 0x0.0p+0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107},
    {0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {0x1.0ce396db7f853p-70, -0x1.aebcdbd20331cp-124},
    {0x1.761b41316381ap-75, -0x1.3423c7d91404fp-130},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {0x1.88e85fc6a4e5ap-89, -0x1.71c37ebd16540p-143},
    {0x1.d1ab1c2dccea3p-94, 0x1.054d0c78aea14p-149},
    {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
    {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157},
    {0x1.3932c5047d60ep-108, 0x1.832b7b530a627p-162},
};

// 1/n for odd n = 3..17, index (n - 1) / 2.
static const Dd InverseOdd[9] = {
    {0.0, 0.0},
    {0x1.5555555555555p-2, 0x1.5555555555555p-56},
    {0x1.999999999999ap-3, -0x1.999999999999ap-57},
    {0x1.2492492492492p-3, 0x1.2492492492492p-57},
    {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},
    {0x1.745d1745d1746p-4, -0x1.745d1745d1746p-59},
    {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},
    {0x1.1111111111111p-4, 0x1.1111111111111p-60},
    {0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61},
};

// atan(j/64) for j = 0..64.
static const Dd ArcTangentSteps[65] = {
    {0x0.0p+0, 0x0.0p+0},
    {0x1.fff555bbb729bp-7, -0x1.220c39d4dff50p-61},
    {0x1.ffd55bba97625p-6, -0x1.5ec431444912cp-60},
    {0x1.7fb818430da2ap-5, -0x1.86ef8f794f105p-63},
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},
    {0x1.3f59f0e7c559dp-4, 0x1.ac4ce285df847p-58},
    {0x1.7ee182602f10fp-4, -0x1.cfb654c0c3d98p-58},
    {0x1.be39ebe6f07c3p-4, 0x1.f7b8f29a05987p-58},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.1e1fafb043727p-3, -0x1.b485914dacf8cp-59},
    {0x1.3d6eee8c6626cp-3, 0x1.61a3b0ce9281bp-57},
    {0x1.5c9811e3ec26ap-3, -0x1.054ab2c010f3dp-58},
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},
    {0x1.9a6a8e96c8626p-3, 0x1.cf601e7b4348ep-59},
    {0x1.b90d7529260a2p-3, 0x1.17b10d2e0e5abp-61},
    {0x1.d77d5df205736p-3, 0x1.c648d1534597ep-57},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.09dc597d86362p-2, 0x1.62e47390cb865p-56},
    {0x1.18bf5a30bf178p-2, 0x1.30ca4748b1bf9p-57},
    {0x1.278372057ef46p-2, -0x1.077cdd36dfc81p-56},
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},
    {0x1.44aa436c2af0ap-2, -0x1.5d5e43c55b3bap-56},
    {0x1.530ad9951cd4ap-2, -0x1.2566480884082p-57},
    {0x1.614840309cfe2p-2, -0x1.a725715711f00p-56},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.7d5604b63b3f7p-2, 0x1.69c885c2b249ap-56},
    {0x1.8b24d394a1b25p-2, 0x1.b6d0ba3748fa8p-56},
    {0x1.98cd5454d6b18p-2, 0x1.9e6c988fd0a77p-56},
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},
    {0x1.b3a911da65c6cp-2, 0x1.ae187b1ca5040p-56},
    {0x1.c0db4c94ec9f0p-2, -0x1.cc1ce70934c34p-56},
    {0x1.cde53432c1351p-2, -0x1.a2cfa4418f1adp-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.e77eb7f175a34p-2, 0x1.0e53dc1bf3435p-56},
    {0x1.f40dd0b541418p-2, -0x1.a3992dc382a23p-57},
    {0x1.0039c73c1a40cp-1, -0x1.b32c949c9d593p-55},
    {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56},
    {0x1.0c6145b5b43dap-1, 0x1.974fa13b5404fp-58},
    {0x1.1255d9bfbd2a9p-1, -0x1.2bdaee1c0ee35p-58},
    {0x1.1835a88be7c13p-1, 0x1.c621cec00c301p-55},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.23b71e2cc9e6ap-1, 0x1.c421c9f38224ep-57},
    {0x1.2958e59308e31p-1, -0x1.09e73b0c6c087p-56},
    {0x1.2ee628406cbcap-1, 0x1.c5d5e9ff0cf8dp-55},
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},
    {0x1.39c391cd4171ap-1, -0x1.2304331d8bf46p-55},
    {0x1.3f13fb89e96f4p-1, 0x1.ecf8b492644f0p-56},
    {0x1.445065b795b56p-1, -0x1.f76d0163f79c8p-56},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.4e8de5bb6ec04p-1, 0x1.4a33dbeb3796cp-55},
    {0x1.538f57b89061fp-1, -0x1.1bb74abda520cp-55},
    {0x1.587d81f732fbbp-1, -0x1.5e5c9d8c5a950p-56},
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},
    {0x1.6220d115d7b8ep-1, -0x1.2b785350ee8c1p-57},
    {0x1.66d663923e087p-1, -0x1.6ea6febe8bbbap-56},
    {0x1.6b798920b3d99p-1, -0x1.a80386188c50ep-55},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.748978fba8e0fp-1, 0x1.7b2a6165884a1p-59},
    {0x1.78f6bbd5d315ep-1, 0x1.406a089803740p-55},
    {0x1.7d528289fa093p-1, 0x1.560821e2f3aa9p-55},
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},
    {0x1.85d69576cc2c5p-1, 0x1.6b66e7fc8b8c3p-57},
    {0x1.89ff5ff57f1f8p-1, -0x1.55b9a5e177a1bp-55},
    {0x1.8e17aa99cc05ep-1, -0x1.ec182ab042f61p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

// sin r and cos r for |r| a little above pi/4 at most: their Taylor series up to the terms
// of degree 29 and 30, whose size falls below 2^-110. The terms below 2^-53 of the result
// (from degree 17 on) need no more than double precision; the leading ones are summed in
// double-double by Horner's rule.
static Dd SinSeries(Dd r)
{
    Dd r2 = Mul(r, r);
    double tail = InverseFactorial[29].hi;
    for (int n = 27; n >= 17; n -= 2)
        tail = tail * r2.hi + ((n & 2) ? -InverseFactorial[n].hi : InverseFactorial[n].hi);
    Dd p = {tail, 0.0};
    for (int n = 15; n >= 3; n -= 2) {
        Dd c = (n & 2) ? Neg(InverseFactorial[n]) : InverseFactorial[n];  // -1/3!, +1/5!, ...
        p = Add(Mul(p, r2), c);
    }
    return Add(r, Mul(Mul(r, r2), p));
}

static Dd CosSeries(Dd r)
{
    Dd r2 = Mul(r, r);
    double tail = InverseFactorial[30].hi;
    for (int n = 28; n >= 18; n -= 2)
        tail = tail * r2.hi + ((n & 2) ? -InverseFactorial[n].hi : InverseFactorial[n].hi);
    Dd p = {tail, 0.0};
    for (int n = 16; n >= 2; n -= 2) {
        Dd c = (n & 2) ? Neg(InverseFactorial[n]) : InverseFactorial[n];  // -1/2!, +1/4!, ...
        p = Add(Mul(p, r2), c);
    }
    return Add({1.0, 0.0}, Mul(r2, p));
}

// 2/pi in 32-bit words, most significant first: 2/pi = sum of w[k] 2^(-32 (k + 1)). 1280
// bits, enough for the largest double.
static const uint32_t TwoOverPiWords[40] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041,
    0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C,
    0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484, 0xE99C7026, 0xB45F7E41,
    0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D,
    0x7527BAC7, 0xEBE5F17B, 0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08,
    0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
};

// 32 bits of the little-endian number p (10 words) from bit position pos on; bits below 0
// are zeros.
static uint32_t BitsAt(const uint32_t *p, int pos)
{
    if (pos <= -32)
        return 0;
    if (pos < 0)
        return p[0] << -pos;
    int w = pos >> 5, s = pos & 31;
    uint32_t low = p[w] >> s;
    return s && w + 1 < 10 ? low | p[w + 1] << (32 - s) : low;
}

// The same as below for |x| >= 2^23 (and finite), in integers: x = X 2^e with X a 53-bit
// integer, and x 2/pi modulo 4 is X times the 256 bits of 2/pi that matter at that exponent
// (the earlier bits give multiples of 4). The fraction keeps 192 bits, which covers the
// closest any double comes to a multiple of pi/2 (about 2^-61) with bits to spare.
static Dd ReduceLarge(double ax, uint32_t *quadrant)
{
    uint64_t bits;
    memcpy(&bits, &ax, sizeof bits);
    int e = (int)(bits >> 52) - 1075;
    uint64_t mantissa = (bits & 0xFFFFFFFFFFFFFull) | 0x10000000000000ull;
    int k0 = e > 33 ? (e - 33 + 31) / 32 : 0;  // first word whose product is not 0 mod 4
    uint32_t p[10] = {};
    const uint32_t xw[2] = {(uint32_t)mantissa, (uint32_t)(mantissa >> 32)};
    for (int j = 0; j < 2; j++) {
        uint64_t carry = 0;
        for (int i = 0; i < 8; i++) {
            uint64_t t = (uint64_t)xw[j] * TwoOverPiWords[k0 + 7 - i] + p[i + j] + carry;
            p[i + j] = (uint32_t)t;
            carry = t >> 32;
        }
        p[8 + j] = (uint32_t)carry;
    }
    int point = 32 * (k0 + 8) - e;  // bit position of the units of x 2/pi in p
    uint32_t q = BitsAt(p, point) & 3;
    bool negative = (BitsAt(p, point - 1) & 1) != 0;
    if (negative) {  // fraction >= 1/2: take the next multiple, r = -(1 - fraction)
        q = (q + 1) & 3;
        uint64_t carry = 1;
        for (int i = 0; i < 10; i++) {
            uint64_t t = (uint64_t)(uint32_t)~p[i] + carry;
            p[i] = (uint32_t)t;
            carry = t >> 32;
        }
    }
    static const double Scale[7] = {1.0, 0x1p-32, 0x1p-64, 0x1p-96, 0x1p-128, 0x1p-160, 0x1p-192};
    Dd f = {0.0, 0.0};
    for (int j = 6; j >= 1; j--)
        f = Add(f, {(double)BitsAt(p, point - 32 * j) * Scale[j], 0.0});
    Dd r = Mul(f, HalfPi);
    *quadrant = q;
    return negative ? Neg(r) : r;
}

// x = k pi/2 + r with |r| <= pi/4 (a hair more where k was rounded the other way); returns
// r as a double-double and the quadrant k mod 4. x - k * piece is exact for the first piece
// (the two are within a factor of two), and each later product is exact too.
static Dd ReduceHalfPi(double x, uint32_t *quadrant)
{
    double ax = x < 0 ? -x : x;
    if (ax >= 0x1p23) {
        uint32_t q;
        Dd r = ReduceLarge(ax, &q);
        *quadrant = x < 0 ? (4 - q) & 3 : q;  // -x = (-k) pi/2 - r
        return x < 0 ? Neg(r) : r;
    }
    double k = std::floor(x * TwoOverPi + 0.5);
    if (k == 0) {
        *quadrant = 0;
        return {x, 0.0};
    }
    Dd r = {x - k * HalfPiPieces[0], 0.0};
    for (int i = 1; i < 6; i++)
        r = Add(r, {-k * HalfPiPieces[i], 0.0});
    // k mod 4 from the double k without converting a large value to an integer type.
    double m = k - 4.0 * std::floor(k * 0.25);
    *quadrant = (uint32_t)m & 3;
    return r;
}

static double SinOfReduced(double x)
{
    uint32_t q;
    Dd r = ReduceHalfPi(x, &q);
    switch (q) {
    case 0: return Round(SinSeries(r));
    case 1: return Round(CosSeries(r));
    case 2: return -Round(SinSeries(r));
    default: return -Round(CosSeries(r));
    }
}

static double CosOfReduced(double x)
{
    uint32_t q;
    Dd r = ReduceHalfPi(x, &q);
    switch (q) {
    case 0: return Round(CosSeries(r));
    case 1: return -Round(SinSeries(r));
    case 2: return -Round(CosSeries(r));
    default: return Round(SinSeries(r));
    }
}

// The scenes ask for the same angles frame after frame (a wave moved on by one step per tick,
// a fixed column of angles), so recent results are kept, keyed by the argument's bits: a hit
// costs a hash instead of the double-double evaluation, and gives the very same bits. Keys
// are stored XOR a NaN pattern, which is never looked up, so the zeroed memo starts empty.
// Only the engine's one thread calls these.
enum { MemoBits = 11, MemoSize = 1 << MemoBits };
struct Memo {
    uint64_t keys[MemoSize];
    double values[MemoSize];
};
static Memo SinMemo, CosMemo;
LEAVE_STATE(SinMemo, "remembers results, which are the same either way");
LEAVE_STATE(CosMemo, "remembers results, which are the same either way");
static const uint64_t MemoEmpty = 0x7FF8000000000001ull;

// The memo slot of x, and whether it holds x's result.
static bool Recall(const Memo *memo, double x, uint32_t *slot, uint64_t *key)
{
    uint64_t bits;
    memcpy(&bits, &x, sizeof bits);
    *slot = (uint32_t)((bits * 0x9E3779B97F4A7C15ull) >> (64 - MemoBits));
    *key = bits ^ MemoEmpty;
    return memo->keys[*slot] == *key;
}

static double Keep(Memo *memo, uint32_t slot, uint64_t key, double value)
{
    memo->keys[slot] = key;
    memo->values[slot] = value;
    return value;
}

double MathSin(double x)
{
    if (x != x || x - x != 0.0)  // NaN or infinity
        return x - x;
    double ax = x < 0 ? -x : x;
    if (ax < 0x1p-26)  // x^3/6 is below half an ulp: sin x rounds to x (keeps -0)
        return x;
    uint32_t slot;
    uint64_t key;
    if (Recall(&SinMemo, x, &slot, &key))
        return SinMemo.values[slot];
    return Keep(&SinMemo, slot, key, SinOfReduced(x));
}

double MathCos(double x)
{
    if (x != x || x - x != 0.0)
        return x - x;
    double ax = x < 0 ? -x : x;
    if (ax < 0x1p-27)  // x^2/2 is below half an ulp under 1
        return 1.0;
    uint32_t slot;
    uint64_t key;
    if (Recall(&CosMemo, x, &slot, &key))
        return CosMemo.values[slot];
    return Keep(&CosMemo, slot, key, CosOfReduced(x));
}

// atan t for 0 <= t <= 1: atan t = atan c + atan u, u = (t - c) / (1 + t c), with c the
// nearest multiple of 1/64, so |u| <= 1/128 and the series of atan u stops at u^17.
static Dd ArcTangent(Dd t)
{
    int j = (int)(t.hi * 64.0 + 0.5);
    double c = j * 0.015625;
    Dd u = Div(Add(t, {-c, 0.0}), Add({1.0, 0.0}, Mul(t, {c, 0.0})));
    Dd u2 = Mul(u, u);
    Dd p = InverseOdd[8];  // +1/17
    for (int i = 7; i >= 1; i--) {
        Dd ci = (i & 1) ? Neg(InverseOdd[i]) : InverseOdd[i];  // -1/3, +1/5, ...
        p = Add(Mul(p, u2), ci);
    }
    Dd atanU = Add(u, Mul(Mul(u, u2), p));
    return Add(ArcTangentSteps[j], atanU);
}

// a / b as a double-double, for 0 < a <= b, both finite.
static Dd Quotient(double a, double b)
{
    // Bring b near 1 by powers of two, which scale exactly, so the products of the division
    // neither overflow nor underflow; a is then no smaller than the quotient itself.
    while (b > 0x1p64) {
        a *= 0x1p-64;
        b *= 0x1p-64;
    }
    while (b < 1.0) {
        a *= 0x1p64;
        b *= 0x1p64;
    }
    return Div({a, 0.0}, {b, 0.0});
}

double MathAtan2(double y, double x)
{
    if (x != x || y != y)
        return x + y;
    bool negative = std::signbit(y);
    double ay = y < 0 ? -y : y, ax = x < 0 ? -x : x;
    bool left = std::signbit(x);
    double angle;
    if (ay == 0) {
        angle = left ? Round(Pi) : 0.0;
    } else if (ax - ax != 0.0 || ay - ay != 0.0) {  // an infinity
        if (ax - ax != 0.0 && ay - ay != 0.0)
            angle = left ? Round(Add(Pi, Neg(Mul(HalfPi, {0.5, 0.0})))) : Round(Mul(HalfPi, {0.5, 0.0}));
        else if (ay - ay != 0.0)
            angle = Round(HalfPi);
        else
            angle = left ? Round(Pi) : 0.0;
    } else if (ax == 0) {
        angle = Round(HalfPi);
    } else if (ay <= ax && ay / ax < 0x1p-800) {
        // atan t = t - t^3/3 rounds as t: the division rounds it once, even to a subnormal.
        angle = left ? Round(Pi) : ay / ax;
    } else if (ay <= ax) {
        Dd a = ArcTangent(Quotient(ay, ax));
        angle = Round(left ? Add(Pi, Neg(a)) : a);
    } else {
        Dd a = ArcTangent(Quotient(ax, ay));
        angle = Round(left ? Add(HalfPi, a) : Add(HalfPi, Neg(a)));
    }
    return negative ? -angle : angle;
}
