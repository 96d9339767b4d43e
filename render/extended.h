// The shade table's highlight blend, c * g + (1 - g) * 250, evaluated with a
// 64-bit significand (the 80-bit x87 extended format) and truncated toward
// zero. The table depends on that width: evaluated in double precision, a
// few highlight values come out one higher.
//
// Two evaluations give the same results: BlendExtended uses long double where
// that is the 80-bit format, BlendEmulated reproduces its roundings in
// integer arithmetic on any compiler. HighlightBlend picks the one the shade
// table is built with. Nothing here touches the platform.
#ifndef ORVELLE_RENDER_EXTENDED_H
#define ORVELLE_RENDER_EXTENDED_H

#include <float.h>
#include <stdint.h>

// c: a channel of the base colour, 0 to 255; g: its weight, 0 to 1.
typedef int (*BlendFunction)(int c, double g);

// A non-negative number in the 64-bit-significand format, significand *
// 2^exponent; the significand's top bit is set unless the number is 0.
struct ExtendedNumber {
    uint64_t significand;
    int exponent;
};

// The blend before truncation, each of 1 - g, both products and the sum
// rounded to 64 bits, to nearest, ties to even.
ExtendedNumber BlendSumEmulated(int c, double g);
int BlendEmulated(int c, double g);

#if LDBL_MANT_DIG == 64
int BlendExtended(int c, double g);
#endif

// Whether long double arithmetic rounds to 64 bits at this moment. The x87
// precision control can be lowered to 53 bits by a runtime or a library, and
// long double then quietly rounds like double.
bool ExtendedPrecisionInForce();

// BlendExtended while extended precision is in force, else BlendEmulated.
BlendFunction HighlightBlend();

#endif
