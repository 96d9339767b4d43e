// The emulated highlight blend against long double, value for value: every
// rounding of the emulation must be the x87's, not only the truncated result.
#include <float.h>
#include <math.h>

#include <random>

#include <gtest/gtest.h>

#include "extended.h"
#include "long_double_blend.h"

namespace {

#if LDBL_MANT_DIG == 64

long double ExtendedSum(int c, double g) {
    long double weight = g;
    return (long double)c * weight + (1.0L - weight) * 250.0L;
}

long double AsLongDouble(ExtendedNumber x) {
    return ldexpl((long double)x.significand, x.exponent);
}

void ExpectSameBlend(int c, double g) {
    ExtendedNumber sum = BlendSumEmulated(c, g);
    ASSERT_TRUE(sum.significand == 0 || (sum.significand >> 63) == 1)
        << "not normalised: c " << c << " g " << g;
    ASSERT_EQ(ExtendedSum(c, g), AsLongDouble(sum)) << "c " << c << " g " << std::hexfloat << g;
    ASSERT_EQ(BlendExtended(c, g), BlendEmulated(c, g)) << "c " << c << " g " << std::hexfloat << g;
}

TEST(BlendEmulation, EdgeInputs) {
    const double weights[] = {0.0,     1.0,     0.5,         0x1p-1074,   0x1p-1022, 0x1p-64,
                              0x1p-63, 0x1p-53, 1 - 0x1p-53, 1 - 0x1p-52, 0.1,       1.0 / 3};
    for (int c : {0, 1, 127, 128, 249, 250, 251, 254, 255}) {
        for (double g : weights) {
            ExpectSameBlend(c, g);
        }
    }
}

// Uniform weights, the table's own weights 1 - d^12, tiny weights down to
// the subnormals, weights just below 1, and weights of few significant bits,
// whose sums often fall exactly halfway between two 64-bit values.
TEST(BlendEmulation, RandomInputsMatchLongDouble) {
    std::mt19937_64 random(20261220);
    std::uniform_int_distribution<int> channel(0, 255);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> tinyExponent(-1074, -1);
    std::uniform_int_distribution<int> fewBitsScale(-72, -40);
    for (int n = 0; n < 400000; n++) {
        int c = channel(random);
        double g;
        switch (n % 5) {
        case 0:
            g = (double)(random() >> 11) * 0x1p-53;
            break;
        case 1: {
            double d = unit(random);
            double d3 = d * d * d;
            double d6 = d3 * d3;
            g = 1 - d6 * d6;
            break;
        }
        case 2:
            g = ldexp(0.5 + unit(random) / 2, tinyExponent(random));
            break;
        case 3:
            g = 1 - ldexp(0.5 + unit(random) / 2, tinyExponent(random));
            break;
        default:
            g = ldexp((double)(random() >> (40 + random() % 24)), fewBitsScale(random));
            if (g > 1) {
                g = 1 / g;
            }
            break;
        }
        ExpectSameBlend(c, g);
    }
}

// Weights that put the blend just around a whole number, where the width of
// the evaluation decides the truncated result.
TEST(BlendEmulation, NearWholeNumbers) {
    for (int c = 0; c <= 255; c++) {
        if (c == 250) {
            continue;
        }
        for (int k = (c < 250 ? c : 250); k <= (c < 250 ? 250 : c); k++) {
            double g = (double)(250 - k) / (250 - c);
            for (int step = 0; step < 8; step++) {
                ExpectSameBlend(c, g);
                ExpectSameBlend(c, 1 - (1 - g));
                g = nextafter(g, step < 4 ? 0.0 : 1.0);
            }
        }
    }
}

#else

TEST(BlendEmulation, NeedsAnX87LongDouble) {
    GTEST_SKIP() << "long double is not the 80-bit format here";
}

#endif

} // namespace
