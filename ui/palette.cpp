/*
 * Holds the colour sets of the panes and prepares a presentation space to use them. selectPalette
 * copies a row of the table into currentPalette, which painting reads. The user row holds colour
 * indexes 1 to 6, which show the user's colours only after loadUserColors has run on the space
 * being drawn to. createPaneFont gives an off-screen space the window's font.
 */
#include "ui/palette.h"

#include <cstring>

#include "pm/gpi/gpi.h"

// The row number is what Settings.iCurrPalette stores, so reordering the rows changes what a saved
// setting selects.
const Palette PaletteTable[kPaletteCount] = {
    // text, background, barGraph, graph1, graph2, grid
    {CLR_BLACK, CLR_DARKGRAY, CLR_PALEGRAY, CLR_BLUE, CLR_BLACK, CLR_PALEGRAY},            // Gray
    {CLR_BLACK, CLR_PALEGRAY, CLR_DARKGRAY, CLR_DARKPINK, CLR_DARKBLUE, CLR_DARKCYAN},     // Inverse Gray
    {CLR_BLACK, CLR_PALEGRAY, CLR_PALEGRAY, CLR_DARKPINK, CLR_DARKBLUE, CLR_DARKCYAN},     // Light Gray
    {CLR_BLACK, CLR_DARKGRAY, CLR_DARKGRAY, CLR_BLUE, CLR_BLACK, CLR_PALEGRAY},            // Dark Gray
    {CLR_GREEN, CLR_BLACK, CLR_DARKGREEN, CLR_PINK, CLR_YELLOW, CLR_DARKCYAN},             // Green on Black
    {CLR_GREEN, CLR_BLACK, CLR_DARKGRAY, CLR_PINK, CLR_YELLOW, CLR_DARKCYAN},              // Gray on Black 1
    {CLR_PALEGRAY, CLR_BLACK, CLR_DARKGRAY, CLR_PINK, CLR_YELLOW, CLR_DARKCYAN},           // Gray on Black 2
    {CLR_WHITE, CLR_BLACK, CLR_DARKGREEN, CLR_PINK, CLR_YELLOW, CLR_DARKCYAN},             // Combined Black
    {1, 2, 3, 4, 5, 6},                                                                    // User defined
};

Palette currentPalette = {0, 0, 0, 0, 0, 0};

void selectPalette(int32_t n) {
    // An out-of-range number becomes 1, Inverse Gray, and the corrected value is written back to
    // the settings.
    if (n < 0 || n >= kPaletteCount) n = 1;
    Settings.iCurrPalette = n;
    const Palette& row = PaletteTable[n];
    currentPalette.text = row.text;
    currentPalette.background = row.background;
    currentPalette.barGraph = row.barGraph;
    currentPalette.graph1 = row.graph1;
    currentPalette.graph2 = row.graph2;
    currentPalette.grid = row.grid;
}

// Entries 1 to 6 match the user row: text uses index 1 and so gets iPal0. The table needs at least
// seven entries.
void fillUserColorTable(LONG* table) {
    table[1] = Settings.iPal0;
    table[2] = Settings.iPal1;
    table[3] = Settings.iPal2;
    table[4] = Settings.iPal3;
    table[5] = Settings.iPal4;
    table[6] = Settings.iPal5;
}

void loadUserColors(HPS ps) {
    LONG table[16] = {};
    // The present colours are read first because all 16 entries are written back; entry 0 and
    // entries 7 to 15 thus keep theirs.
    GpiQueryLogColorTable(ps, 0, 0, 16, table);
    fillUserColorTable(table);
    GpiCreateLogColorTable(ps, 0, LCOLF_CONSECRGB, 0, 16, table);
}

void createPaneFont(HPS windowPS, HPS memoryPS) {
    FONTMETRICS fm{};
    GpiQueryFontMetrics(windowPS, sizeof(FONTMETRICS), &fm);
    FATTRS fat{};  // all zeros
    fat.usRecordLength = 56;
    fat.lMatch = fm.lMatch;
    std::memcpy(fat.szFacename, fm.szFacename, FACESIZE);
    GpiCreateLogFont(memoryPS, nullptr, 1, &fat);
    GpiSetCharSet(memoryPS, 1);
    // An outline font takes its size from the character box, in fixed point with the whole number
    // in the upper 16 bits: 12 becomes 0x000C0000.
    SIZEF box;
    box.cx = MAKEFIXED(static_cast<USHORT>(fm.lEmInc), 0);
    box.cy = MAKEFIXED(static_cast<USHORT>(fm.lMaxBaselineExt), 0);
    GpiSetCharBox(memoryPS, &box);
}
