// The engine's own sine, cosine and arctangent. Written with + - * / and floor only, so
// every build (x86-64 Linux and Windows, wasm) computes the same bits, and evaluated in
// double-double and rounded once, so the results are the correctly rounded values (in all
// but astronomically rare cases): a table that truncates them agrees with the mathematics.
// The C library's versions differ by an ulp between platforms and must not reach a picture.
#pragma once

// Any finite argument; the demo's stay below a few thousand radians. Recent results are
// remembered by argument, so the angles a scene asks for frame after frame cost little.
double MathSin(double x);
double MathCos(double x);
// The C library's atan2 conventions for signed zeros, infinities and NaN.
double MathAtan2(double y, double x);
