// The highlight blend with a 64-bit significand, emulated with 64-bit
// integers. Begin at BlendSumEmulated; the helpers above it are one rounding
// step each.
//
// Within the blend's domain (c up to 255, g from 0 to 1) every value is
// non-negative, so the emulation needs no signs. Bits that fall off the
// bottom of a 128-bit intermediate are kept as one sticky bit, which only
// ever decides a tie.
#include "extended.h"

#include <math.h>

// A 128-bit integer hi:lo times 2^exponent, plus "sticky": whether a
// non-zero amount smaller than one unit of lo was dropped on the way.
struct WideNumber {
    uint64_t hi;
    uint64_t lo;
    bool sticky;
    int exponent;
};

static int BitLength(uint64_t value) {
    int length = 0;
    while (value != 0) {
        value >>= 1;
        length++;
    }
    return length;
}

// Rounds to 64 bits, to nearest, ties to even. A wide number with sticky
// set always has more than 64 bits here, so no lost amount is forgotten.
static ExtendedNumber RoundToExtended(WideNumber wide) {
    ExtendedNumber result = {0, 0};
    int length = wide.hi != 0 ? 64 + BitLength(wide.hi) : BitLength(wide.lo);
    if (length == 0) {
        return result;
    }
    if (length <= 64) {
        result.significand = wide.lo << (64 - length);
        result.exponent = wide.exponent - (64 - length);
        return result;
    }
    int drop = length - 64; // 1 to 64 bits
    uint64_t kept = wide.hi;
    uint64_t rest = wide.lo;
    if (drop < 64) {
        kept = (wide.hi << (64 - drop)) | (wide.lo >> drop);
        rest = wide.lo & ((UINT64_C(1) << drop) - 1);
    }
    uint64_t half = UINT64_C(1) << (drop - 1);
    bool up = rest > half || (rest == half && (wide.sticky || (kept & 1) != 0));
    result.exponent = wide.exponent + drop;
    if (up) {
        kept++;
        if (kept == 0) { // carried out of the top bit
            kept = UINT64_C(1) << 63;
            result.exponent++;
        }
    }
    result.significand = kept;
    return result;
}

// The wide number significand * 2^shift (times 2^exponent); shift <= 64.
static WideNumber PlaceWide(uint64_t significand, int shift, int exponent) {
    WideNumber wide = {0, 0, false, exponent};
    if (shift == 64) {
        wide.hi = significand;
    } else if (shift > 0) {
        wide.hi = significand >> (64 - shift);
        wide.lo = significand << shift;
    } else if (shift == 0) {
        wide.lo = significand;
    } else if (shift > -64) {
        wide.lo = significand >> -shift;
        wide.sticky = (significand << (64 + shift)) != 0;
    } else {
        wide.sticky = significand != 0;
    }
    return wide;
}

// Exact: a double has 53 significant bits.
static ExtendedNumber ExtendedFromDouble(double value) {
    ExtendedNumber result = {0, 0};
    if (value == 0) {
        return result;
    }
    int exponent;
    double fraction = frexp(value, &exponent); // 0.5 <= fraction < 1
    result.significand = (uint64_t)ldexp(fraction, 64);
    result.exponent = exponent - 64;
    return result;
}

// 1 - g for 0 <= g <= 1, in units of 2^-127 so that 1 is the top bit.
static ExtendedNumber OneMinus(ExtendedNumber g) {
    WideNumber part = {0, 0, false, -127};
    if (g.significand != 0) {
        part = PlaceWide(g.significand, g.exponent + 127, -127);
    }
    WideNumber wide = {UINT64_C(1) << 63, 0, part.sticky, -127};
    wide.lo = 0 - part.lo;
    wide.hi -= part.hi + (part.lo != 0 ? 1 : 0);
    if (part.sticky) { // g was a little more than hi:lo: one unit more off
        wide.hi -= wide.lo == 0 ? 1 : 0;
        wide.lo -= 1;
    }
    return RoundToExtended(wide);
}

// x * factor for a factor below 2^32; the exact product has at most 96 bits.
static ExtendedNumber MultiplyBy(ExtendedNumber x, uint32_t factor) {
    uint64_t low = (x.significand & 0xffffffffu) * factor;
    uint64_t high = (x.significand >> 32) * factor;
    WideNumber wide = {high >> 32, low + (high << 32), false, x.exponent};
    if (wide.lo < low) {
        wide.hi++;
    }
    return RoundToExtended(wide);
}

// a + b for non-negative a and b. The larger exponent's number sits one bit
// below the top of the wide number, so the sum cannot overflow it.
static ExtendedNumber AddPositive(ExtendedNumber a, ExtendedNumber b) {
    if (a.significand == 0) {
        return b;
    }
    if (b.significand == 0) {
        return a;
    }
    if (b.exponent > a.exponent) {
        ExtendedNumber swap = a;
        a = b;
        b = swap;
    }
    int exponent = a.exponent - 63;
    WideNumber wide = PlaceWide(a.significand, 63, exponent);
    WideNumber part = PlaceWide(b.significand, b.exponent - exponent, exponent);
    wide.lo += part.lo;
    wide.hi += part.hi + (wide.lo < part.lo ? 1 : 0);
    wide.sticky = part.sticky;
    return RoundToExtended(wide);
}

ExtendedNumber BlendSumEmulated(int c, double g) {
    ExtendedNumber weight = ExtendedFromDouble(g);
    ExtendedNumber ofBase = MultiplyBy(weight, (uint32_t)c);
    ExtendedNumber ofHighlight = MultiplyBy(OneMinus(weight), 250);
    return AddPositive(ofBase, ofHighlight);
}

int BlendEmulated(int c, double g) {
    ExtendedNumber sum = BlendSumEmulated(c, g);
    if (sum.significand == 0 || sum.exponent <= -64) {
        return 0;
    }
    return (int)(sum.significand >> -sum.exponent); // the sum is below 256
}
