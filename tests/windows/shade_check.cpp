// shade_check.exe: the shade table as the Windows build computes it. The
// highlight blend needs a 64-bit significand; MinGW's long double has one,
// and the program's integer emulation must agree with it. Checks both
// evaluations, and the tables BuildShadeTable makes, also when the x87
// precision is lowered to 53 bits. Prints one line per failure; exit code 0
// when all hold.
#include <float.h>
#include <stdio.h>

#include "../render/long_double_blend.h"
#include "shade.h"

static int failures = 0;

static void Expect(bool holds, const char* what, const char* how) {
    if (!holds) {
        printf("FAILED (%s): %s\n", how, what);
        failures++;
    }
}

static long TableSum() {
    long sum = 0;
    for (const auto& row : ShadeTable) {
        for (const ShadeCell& cell : row) {
            sum += cell.red + cell.green + cell.blue;
        }
    }
    return sum;
}

static bool Cell(int row, int red, int green, int blue) {
    const ShadeCell& cell = ShadeTable[row][0];
    return cell.red == red && cell.green == green && cell.blue == blue;
}

// Whole-table sums of the 14 schemes, ids 101 to 114 (105 is Venus).
static const long kSums[SCHEME_COUNT] = {993042, 376021, 390708, 318317, 554423, 258356, 447312,
                                         371649, 415809, 773962, 131439, 362491, 470102, 758270};

// The tables of `blend`, or with none those of BuildShadeTable.
static void Build(BlendFunction blend, int red, int green, int blue) {
    if (blend) {
        BuildShadeTableWith(blend, red, green, blue);
    } else {
        BuildShadeTable(red, green, blue);
    }
}

static void CheckTables(BlendFunction blend, const char* how) {
    for (int i = 0; i < SCHEME_COUNT; i++) {
        const SchemeColor& base = SchemeColors[i];
        Build(blend, base.red, base.green, base.blue);
        long sum = TableSum();
        if (sum != kSums[i]) {
            printf("FAILED (%s): scheme %d sums to %ld, not %ld\n", how, 101 + i, sum, kSums[i]);
            failures++;
        }
    }
    // Where double precision would round one higher.
    Build(blend, 254, 254, 254);
    Expect(Cell(133, 254, 254, 254) && Cell(134, 253, 253, 253) && Cell(135, 253, 253, 253),
           "Moon rows 133 to 135 read 254, 253, 253", how);
    Build(blend, 255, 119, 0);
    Expect(Cell(134, 254, 119, 0) && Cell(135, 254, 119, 0), "Venus rows 134 and 135 read 254",
           how);
}

int main() {
    Expect(LDBL_MANT_DIG == 64, "long double has a 64-bit significand", "compiler");
    CheckTables(BlendExtended, "long double");
    CheckTables(BlendEmulated, "emulation");

    // The C runtime starts the main thread with 64-bit precision, so the
    // long double tables above were the oracle's.
    Expect(ExtendedPrecisionInForce(), "extended precision is in force at start", "runtime");
    CheckTables(nullptr, "as BuildShadeTable builds them");

    // As on a thread that Windows starts itself (control word 0x27F) or
    // after a library lowered it: long double then rounds like double, and
    // the program's tables must not care. msvcrt's _controlfp leaves the x87
    // precision alone on x64, so the control word is set directly.
    unsigned short control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    unsigned short lowered = (unsigned short)((control & ~0x0300u) | 0x0200u);
    __asm__ volatile("fldcw %0" : : "m"(lowered));
    Expect(!ExtendedPrecisionInForce(), "53-bit precision is noticed", "53-bit x87");
    CheckTables(nullptr, "53-bit x87, as BuildShadeTable builds them");
    __asm__ volatile("fldcw %0" : : "m"(control));

    printf("%s: shade tables of 14 schemes, long double and emulation\n",
           failures == 0 ? "PASSED" : "FAILED");
    return failures == 0 ? 0 : 1;
}
