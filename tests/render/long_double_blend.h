// The highlight blend in long double, where long double is the x87's
// 80-bit format: the oracle that the program's integer emulation
// (render/extended.h) is checked against, value for value and table for
// table. Only tests use it. The program cannot: the x87 precision control
// can be lowered to 53 bits by a runtime or a library, and long double then
// quietly rounds like double, so the program always takes the emulation.
#ifndef ORVELLE_TESTS_LONG_DOUBLE_BLEND_H
#define ORVELLE_TESTS_LONG_DOUBLE_BLEND_H

#include <float.h>

#if LDBL_MANT_DIG == 64
// c * g + (1 - g) * 250 with a 64-bit significand, truncated toward zero.
// Always at run time, under the precision control in force then: volatile
// keeps the compiler from folding a call with constant arguments.
inline int BlendExtended(int c, double g) {
    volatile long double weight = g;
    long double sum = (long double)c * weight + (1.0L - weight) * 250.0L;
    return (int)sum;
}
#endif

// Whether long double arithmetic rounds to 64 bits at this moment, so that
// BlendExtended is the oracle it claims to be.
inline bool ExtendedPrecisionInForce() {
#if LDBL_MANT_DIG == 64
    // 1 + 2^-63 needs all 64 bits; volatile keeps the compiler from folding it.
    volatile long double one = 1.0L;
    volatile long double lastBit = 0x1p-63L;
    long double sum = one + lastBit;
    return sum != one;
#else
    return false;
#endif
}

#endif
