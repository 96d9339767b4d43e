// The shade table's highlight blend, c * g + (1 - g) * 250, evaluated with a
// 64-bit significand (the 80-bit x87 extended format) and truncated toward
// zero. The table depends on that width: evaluated in double precision, a
// few highlight values come out one higher.
//
// BlendEmulated reproduces the x87's roundings in integer arithmetic, on any
// compiler and whatever the processor's precision control says; the shade
// table is built with it. (Long double itself would need the 80-bit format
// and the x87 precision control left at 64 bits, which a runtime or a
// library can lower: the tests keep it as the oracle the emulation is
// checked against, value for value.) Nothing here touches the platform.
#ifndef ORVELLE_RENDER_EXTENDED_H
#define ORVELLE_RENDER_EXTENDED_H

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

#endif
