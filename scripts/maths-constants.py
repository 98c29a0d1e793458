#!/usr/bin/env python3
# Prints the constants of core/maths.cpp: each value as a double-double (hi, lo) pair, written
# as exact hex floats. Needs python3 and mpmath; run it only to check or regenerate them.
from fractions import Fraction
import mpmath

mpmath.mp.prec = 400


def hexf(v):
    return float(v).hex()


def dd(v):
    v = Fraction(v) if not isinstance(v, Fraction) else v
    hi = float(v)
    lo = float(v - Fraction(hi))
    return hi, lo


def mpfrac(x):
    m, e = mpmath.mpf(x).man_exp
    return Fraction(int(m)) * (Fraction(2) ** int(e)) if e >= 0 else Fraction(int(m), 2 ** int(-e))


def pair(name, v):
    hi, lo = dd(v)
    return f"    {{{hexf(hi)}, {hexf(lo)}}},  // {name}"


def pieces(v, bits, count):
    # Leading pieces of `bits` significant bits each (so k * piece is exact for k below
    # 2^(53 - bits)), then a last piece rounded to a double.
    out = []
    rest = v
    for _ in range(count - 1):
        e = mpmath.floor(mpmath.log(abs(rest), 2))
        scale = Fraction(2) ** (int(e) - bits + 1)
        p = Fraction(round(rest / scale)) * scale
        out.append(p)
        rest -= p
    out.append(Fraction(float(rest)))
    return out


pi = mpfrac(mpmath.pi)
print("// pi/2 in pieces of 30 bits")
for p in pieces(pi / 2, 30, 6):
    print(f"    {hexf(p)},")
print("// 2/pi:", hexf(Fraction(2) / pi))
print(pair("pi", pi))
print(pair("pi/2", pi / 2))
print("// 1/n! for n = 2..30")
f = Fraction(1)
for n in range(1, 31):
    f /= n
    if n >= 2:
        print(pair(f"1/{n}!", f))
print("// 1/n for odd n = 3..21")
for n in range(3, 22, 2):
    print(pair(f"1/{n}", Fraction(1, n)))
print("// atan(j/64), j = 0..64")
for j in range(65):
    print(pair(f"atan({j}/64)", mpfrac(mpmath.atan(mpmath.mpf(j) / 64))))
print("// 2/pi in 32-bit words, most significant first: 2/pi = sum of w[k] 2^(-32 (k + 1))")
mpmath.mp.prec = 1400
bits = int(mpmath.floor(2 / mpmath.pi * mpmath.mpf(2) ** (32 * 40)))
words = [(bits >> (32 * (39 - k))) & 0xFFFFFFFF for k in range(40)]
for k in range(0, 40, 6):
    print("    " + " ".join(f"0x{w:08X}," for w in words[k:k + 6]))
