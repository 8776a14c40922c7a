// Colour schemes of the meter panes and the fonts the panes are painted with.
#pragma once

#include <cstdint>

#include "core/settings.h"
#include "pm/types.h"

// Six colour roles. A value is a colour index of the PS being painted: for the built-in
// palettes an index of the default colour table (negative: the fixed black and white), for the
// user palette the indexes 1 to 6 that loadUserColors redefines.
struct Palette {
    int32_t text;
    int32_t background;
    int32_t barGraph;
    int32_t graph1;
    int32_t graph2;
    int32_t grid;
};

inline constexpr int32_t kPaletteCount = 9;
inline constexpr int32_t kUserPalette = 8;
extern const Palette PaletteTable[kPaletteCount];

// The palette in effect; written only by selectPalette, on the main thread.
extern Palette currentPalette;

// Sets iCurrPalette to n and copies row n of PaletteTable into currentPalette. Does not repaint.
// An index outside 0..8 (a damaged profile) selects palette 1, the default.
void selectPalette(int32_t n);

// Entries 1 to 6 of a 16-entry 0xRRGGBB table become iPal0..iPal5; the others stay as they are.
void fillUserColorTable(LONG* table);

// Makes the colour indexes 1 to 6 of ps show the user colours.
void loadUserColors(HPS ps);

// Makes the current font of windowPS (the pane's own PS, which carries the pane's font) the
// current font of memoryPS, as logical font 1.
void createPaneFont(HPS windowPS, HPS memoryPS);

// The pane window's font presentation parameter, set from and read back into its setting.
void setPaneFont(HWND pane, const char* font);
void queryPaneFont(HWND pane, StringSetting& setting);
