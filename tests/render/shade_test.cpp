// The shade table of every scheme, built with each evaluation of the
// highlight blend, against the table's known values.
#include <float.h>
#include <string.h>

#include <gtest/gtest.h>

#include "extended.h"
#include "long_double_blend.h"
#include "shade.h"

#if LDBL_MANT_DIG == 64 && defined(__GLIBC__) && (defined(__x86_64__) || defined(__i386__))
#include <fpu_control.h>
#define HAVE_X87_CONTROL 1
#endif

namespace {

struct Rgb {
    int red, green, blue;
};

bool operator==(Rgb a, Rgb b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::ostream& operator<<(std::ostream& out, Rgb c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

Rgb Cell(int row, int column) {
    const ShadeCell& cell = ShadeTable[row][column];
    return Rgb{cell.red, cell.green, cell.blue};
}

Rgb Base(int id) {
    const SchemeColor& base = SchemeColors[id - 101];
    return Rgb{base.red, base.green, base.blue};
}

// Garbage first, so that a value the build leaves alone shows.
void Build(BlendFunction blend, int id) {
    memset(ShadeTable, 0xA5, sizeof ShadeTable);
    const SchemeColor& base = SchemeColors[id - 101];
    BuildShadeTableWith(blend, base.red, base.green, base.blue);
}

long TableSum() {
    long sum = 0;
    for (int row = 0; row < SHADE_ROWS; row++) {
        for (int column = 0; column < SHADE_COLUMNS; column++) {
            Rgb c = Cell(row, column);
            sum += c.red + c.green + c.blue;
        }
    }
    return sum;
}

// The blend evaluated in plain double precision: what the table must not be.
int BlendDouble(int c, double g) {
    return (int)(c * g + (1 - g) * 250.0);
}

struct BlendPath {
    const char* name;
    BlendFunction blend;
};

class ShadeTableTest : public testing::TestWithParam<BlendPath> {
  protected:
    void Build(int id) { ::Build(GetParam().blend, id); }
};

TEST_P(ShadeTableTest, EndsAndBaseRowInEveryScheme) {
    for (int id = 101; id <= 114; id++) {
        SCOPED_TRACE(id);
        Build(id);
        EXPECT_EQ((Rgb{50, 50, 50}), Cell(0, 0));
        EXPECT_EQ((Rgb{48, 48, 48}), Cell(0, 1));
        EXPECT_EQ((Rgb{36, 36, 36}), Cell(0, 7));
        EXPECT_EQ((Rgb{250, 250, 250}), Cell(255, 0));
        EXPECT_EQ((Rgb{235, 235, 235}), Cell(255, 1));
        EXPECT_EQ((Rgb{149, 149, 149}), Cell(255, 7));
        EXPECT_EQ(Base(id), Cell(128, 0));
    }
}

TEST_P(ShadeTableTest, MercuryRows) {
    struct Row {
        int row;
        Rgb column0, column1, column7;
    };
    const Row rows[] = {
        {1, {49, 50, 50}, {47, 48, 48}, {36, 36, 36}},
        {64, {25, 68, 89}, {24, 65, 84}, {22, 47, 58}},
        {127, {0, 86, 128}, {1, 81, 121}, {8, 57, 80}},
        {128, {0, 87, 129}, {1, 82, 122}, {8, 57, 81}},
        {224, {8, 92, 133}, {8, 87, 125}, {13, 60, 83}},
        {240, {55, 123, 155}, {52, 116, 146}, {39, 77, 95}},
        {250, {154, 187, 203}, {145, 176, 191}, {95, 113, 122}},
        {254, {227, 235, 239}, {214, 221, 225}, {136, 140, 143}},
    };
    Build(102);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(r.column0, Cell(r.row, 0));
        EXPECT_EQ(r.column1, Cell(r.row, 1));
        EXPECT_EQ(r.column7, Cell(r.row, 7));
    }
    for (int row = 128; row <= 208; row++) {
        EXPECT_EQ((Rgb{0, 87, 129}), Cell(row, 0)) << "row " << row;
    }
    EXPECT_EQ((Rgb{1, 87, 129}), Cell(209, 0));
}

TEST_P(ShadeTableTest, MoonUpperRows) {
    Build(101);
    for (int row = 128; row <= 255; row++) {
        int expected = row <= 133   ? 254
                       : row <= 241 ? 253
                       : row <= 247 ? 252
                       : row <= 251 ? 251
                                    : 250;
        EXPECT_EQ((Rgb{expected, expected, expected}), Cell(row, 0)) << "row " << row;
    }
}

// The rows where a blend evaluated in double precision comes out one higher.
TEST_P(ShadeTableTest, MoonAndVenusRows134And135) {
    Build(101);
    EXPECT_EQ((Rgb{253, 253, 253}), Cell(134, 0));
    EXPECT_EQ((Rgb{253, 253, 253}), Cell(135, 0));
    Build(105);
    EXPECT_EQ((Rgb{254, 119, 0}), Cell(134, 0));
    EXPECT_EQ((Rgb{254, 119, 0}), Cell(135, 0));
}

TEST_P(ShadeTableTest, BlackSchemeMiddleRows) {
    Build(111);
    for (int row = 126; row <= 208; row++) {
        EXPECT_EQ((Rgb{0, 0, 0}), Cell(row, 0)) << "row " << row;
        EXPECT_EQ((Rgb{8, 8, 8}), Cell(row, 7)) << "row " << row;
    }
}

// Every row from 128 to 212 stays within one of the base colour.
TEST_P(ShadeTableTest, HighlightIsNarrow) {
    for (int id = 101; id <= 114; id++) {
        Build(id);
        Rgb base = Base(id);
        for (int row = 128; row <= 212; row++) {
            Rgb c = Cell(row, 0);
            EXPECT_LE(abs(c.red - base.red), 1) << id << " row " << row;
            EXPECT_LE(abs(c.green - base.green), 1) << id << " row " << row;
            EXPECT_LE(abs(c.blue - base.blue), 1) << id << " row " << row;
        }
    }
}

const long schemeSums[SCHEME_COUNT] = {
    993042, 376021, 390708, 318317, 554423, 258356, 447312,
    371649, 415809, 773962, 131439, 362491, 470102, 758270,
};

TEST_P(ShadeTableTest, SumsOfEveryScheme) {
    for (int id = 101; id <= 114; id++) {
        Build(id);
        EXPECT_EQ(schemeSums[id - 101], TableSum()) << "scheme " << id;
    }
}

const BlendPath blendPaths[] = {
#if LDBL_MANT_DIG == 64
    {"LongDouble", BlendExtended},
#endif
    {"Emulated", BlendEmulated},
};

INSTANTIATE_TEST_SUITE_P(Blend, ShadeTableTest, testing::ValuesIn(blendPaths),
                         [](const testing::TestParamInfo<BlendPath>& info) {
                             return std::string(info.param.name);
                         });

// Proof that the tests above can tell the evaluations apart: in double
// precision exactly eight column-0 values of all the schemes differ, each
// one higher, in Moon's and Venus's rows 134 and 135.
TEST(ShadeTable, DoublePrecisionDiffersInEightValues) {
    if (FLT_EVAL_METHOD != 0) {
        GTEST_SKIP() << "double expressions are evaluated wider here";
    }
    int differing = 0;
    for (int id = 101; id <= 114; id++) {
        Build(BlendEmulated, id);
        ShadeCell wide[SHADE_ROWS][SHADE_COLUMNS];
        memcpy(wide, ShadeTable, sizeof wide);
        Build(BlendDouble, id);
        for (int row = 0; row < SHADE_ROWS; row++) {
            const unsigned char* a = &wide[row][0].red;
            const unsigned char* b = &ShadeTable[row][0].red;
            for (int k = 0; k < 3; k++) {
                if (a[k] != b[k]) {
                    differing++;
                    EXPECT_EQ(a[k] + 1, b[k]);
                    EXPECT_TRUE((id == 101 || id == 105) && (row == 134 || row == 135))
                        << "scheme " << id << " row " << row;
                }
            }
        }
    }
    EXPECT_EQ(8, differing);
    Build(BlendDouble, 101);
    EXPECT_EQ((Rgb{254, 254, 254}), Cell(134, 0));
    EXPECT_NE(schemeSums[0], TableSum());
}

// The table a scheme gets from BuildShadeTable, garbage first.
void BuildAsTheProgramDoes(int id, ShadeCell (*table)[SHADE_COLUMNS]) {
    memset(ShadeTable, 0xA5, sizeof ShadeTable);
    const SchemeColor& base = SchemeColors[id - 101];
    BuildShadeTable(base.red, base.green, base.blue);
    memcpy(table, ShadeTable, sizeof ShadeTable);
}

bool SameTables(const ShadeCell (*a)[SHADE_COLUMNS], const ShadeCell (*b)[SHADE_COLUMNS]) {
    return memcmp(a, b, sizeof ShadeTable) == 0;
}

// The program builds every table with the emulation; where long double is
// the x87 format, the oracle the emulation is checked against really rounds
// to 64 bits.
TEST(ShadeTable, BuildUsesTheEmulation) {
#if LDBL_MANT_DIG == 64
    EXPECT_TRUE(ExtendedPrecisionInForce());
#else
    EXPECT_FALSE(ExtendedPrecisionInForce());
#endif
    for (int id = 101; id <= 114; id++) {
        ShadeCell built[SHADE_ROWS][SHADE_COLUMNS];
        BuildAsTheProgramDoes(id, built);
        Build(BlendEmulated, id);
        EXPECT_TRUE(SameTables(built, ShadeTable)) << "scheme " << id;
    }
    memset(ShadeTable, 0xA5, sizeof ShadeTable);
    BuildShadeTable(254, 254, 254);
    EXPECT_EQ(schemeSums[0], TableSum());
    EXPECT_EQ((Rgb{253, 253, 253}), Cell(134, 0));
}

#ifdef HAVE_X87_CONTROL
// With the x87 precision control lowered to 53 bits, long double rounds like
// double, and the oracle with it; the program's tables stay right, the same
// to the byte as at full precision.
TEST(ShadeTable, LoweredX87PrecisionLeavesTheTablesRight) {
    ShadeCell full[SHADE_ROWS][SHADE_COLUMNS];
    BuildAsTheProgramDoes(105, full);
    fpu_control_t saved;
    _FPU_GETCW(saved);
    fpu_control_t lowered = (fpu_control_t)((saved & ~_FPU_EXTENDED) | _FPU_DOUBLE);
    _FPU_SETCW(lowered);
    bool inForce = ExtendedPrecisionInForce();
    int loweredMoon = BlendExtended(254, 1 - 0x1p-53);
    ShadeCell venus[SHADE_ROWS][SHADE_COLUMNS];
    BuildAsTheProgramDoes(105, venus);
    memset(ShadeTable, 0xA5, sizeof ShadeTable);
    BuildShadeTable(254, 254, 254);
    _FPU_SETCW(saved);

    EXPECT_FALSE(inForce);
    EXPECT_TRUE(SameTables(full, venus));
    EXPECT_EQ(schemeSums[0], TableSum());
    EXPECT_EQ((Rgb{253, 253, 253}), Cell(134, 0));
    EXPECT_EQ(253, BlendExtended(254, 1 - 0x1p-53));
    EXPECT_EQ(254, loweredMoon); // what the lowered precision would have given
}
#endif

} // namespace
