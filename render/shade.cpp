// The colour schemes and the shade table. BuildShadeTable fills the table in
// three passes: the lower rows rise from grey to the base colour, the upper
// rows climb from it to the highlight, and every row gets its depth tints.
// Each channel is computed from the same channel only.
#include "shade.h"

static_assert(sizeof(ShadeCell) == 3, "cells are red, green, blue bytes side by side");

const SchemeColor SchemeColors[SCHEME_COUNT] = {
    {254, 254, 254}, // 101 "Moon"
    {0, 87, 129},    // 102 "Mercury"
    {175, 22, 32},   // 103 "Mars"
    {18, 102, 45},   // 104 "Jupiter"
    {255, 119, 0},   // 105 "Venus"
    {8, 18, 86},     // 106 "Uranus"
    {0, 146, 133},   // 107 "Neptune"
    {56, 44, 112},   // 108 "Pluto"
    {55, 65, 131},   // 109 "Saturn"
    {228, 157, 182}, // 110, no menu item
    {0, 0, 0},       // 111, no menu item
    {0, 74, 130},    // 112, no menu item
    {234, 32, 33},   // 113, no menu item
    {178, 171, 204}, // 114, no menu item
};

ShadeCell ShadeTable[SHADE_ROWS][SHADE_COLUMNS];

static const int baseRow = 128;   // the row that holds the base colour
static const int dimGrey = 50;    // every channel of row 0
static const int tintTarget = 20; // the value the depth tints approach
static const int tintSteps = 16;  // column j lies j/16 of the way to it

// Rows 0 to 127: from grey to just below the base colour, integer arithmetic.
static unsigned char LowerShade(int row, int c) {
    return (unsigned char)((row * c + dimGrey * (baseRow - row)) / baseRow);
}

// Rows 128 to 255: the base colour's weight g falls from 1 to 0 as the
// twelfth power of the row's fraction of the way up, so the highlight is
// narrow.
static double HighlightWeight(int row) {
    double d = (double)(row - baseRow) / 127;
    double d3 = d * d * d;
    double d6 = d3 * d3;
    double d12 = d6 * d6;
    return 1 - d12;
}

static unsigned char Tint(int b, int column) {
    return (unsigned char)(((tintSteps - column) * b + tintTarget * column) / tintSteps);
}

void BuildShadeTableWith(BlendFunction blend, unsigned char red, unsigned char green,
                         unsigned char blue) {
    for (int row = 0; row < baseRow; row++) {
        ShadeCell cell = {LowerShade(row, red), LowerShade(row, green), LowerShade(row, blue)};
        ShadeTable[row][0] = cell;
    }
    for (int row = baseRow; row < SHADE_ROWS; row++) {
        double g = HighlightWeight(row);
        ShadeCell cell = {(unsigned char)blend(red, g), (unsigned char)blend(green, g),
                          (unsigned char)blend(blue, g)};
        ShadeTable[row][0] = cell;
    }
    for (int row = 0; row < SHADE_ROWS; row++) {
        const ShadeCell b = ShadeTable[row][0];
        for (int column = 1; column < SHADE_COLUMNS; column++) {
            ShadeCell cell = {Tint(b.red, column), Tint(b.green, column), Tint(b.blue, column)};
            ShadeTable[row][column] = cell;
        }
    }
}

void BuildShadeTable(unsigned char red, unsigned char green, unsigned char blue) {
    BuildShadeTableWith(BlendEmulated, red, green, blue);
}
