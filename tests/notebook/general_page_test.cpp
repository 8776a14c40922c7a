/*
 * Tests the General page from opening to Apply: palettes, colours, overlap, behaviour and text
 * size. While the page is open, the item handle of each entry in the colour list holds that role's
 * colour, and the three spin buttons show and edit the channels of the selected entry. Settings
 * are read when the page opens and written on Apply, so a test sets them first and checks
 * afterwards that nothing was stored early. Changes to which controls are greyed show at once.
 */
#include "core/ids.h"
#include "tests/notebook/page_fixture.h"

#include "pm/driver.h"
#include "pm/surface.h"
#include "ui/palette.h"

namespace g = general_page;

namespace {

struct GeneralPage : PageTest {
    void openPage() { open(generalPageProc, IDD_GENERAL_PAGE); }
    // Blue, green and red as the three spin buttons show them.
    std::vector<LONG> spins() const { return {spinValue(g::Blue), spinValue(g::Green), spinValue(g::Red)}; }
    // True only when each control in the range has the expected state, so a false result means
    // that at least one differs, not that they all do. The loop relies on the ids from ColorList
    // to ColorGroup being consecutive.
    bool colorControlsEnabled(bool expected) const {
        bool all = true;
        for (USHORT id = g::ColorList; id <= g::ColorGroup; ++id) all = all && enabled(id) == expected;
        return all;
    }
    // The sample's colour where the user sees it: the middle of the button on the page's surface.
    ULONG sampleColor() {
        // The pixel can be read only after painting: the page is shown, marked as invalid, and the
        // pending messages are run so that the sample is drawn.
        WinShowWindow(page, TRUE);
        WinInvalidateRect(page, nullptr, TRUE);
        pm::processPending();
        SWP swp;
        WinQueryWindowPos(control(g::Sample), &swp);
        POINTL mid{swp.x + swp.cx / 2, swp.y + swp.cy / 2};
        // The position from WinQueryWindowPos is relative to the control's parent, so the point is
        // mapped to the page before the surface is read.
        WinMapWindowPoints(WinQueryWindow(control(g::Sample), QW_PARENT), page, &mid, 1);
        const pm::Surface* s = pm::topLevelSurface(page);
        EXPECT_NE(s, nullptr);
        // The mask drops the top byte and leaves red, green and blue. Without a surface the test
        // has already failed above, and the 0 only avoids using a null pointer.
        return s ? s->at(mid.x, mid.y) & 0xFFFFFF : 0;
    }
};

TEST_F(GeneralPage, OpensWithTheSettingsShown) {
    // 0x123456 splits into red 0x12, green 0x34 and blue 0x56; the spin values are listed blue
    // first, hence {0x56, 0x34, 0x12}.
    struct Case {
        int32_t palette, text, attach;
        std::vector<LONG> textSpins;  // blue, green, red of the text colour
    } cases[] = {
        {1, 0x000000, 1, {0, 0, 0}},
        {8, 0x123456, 0, {0x56, 0x34, 0x12}},
        {4, 0xFFFFFF, 1, {255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.palette);
        Settings.iCurrPalette = c.palette;
        Settings.iPal0 = c.text;
        Settings.iAttach = c.attach;
        openPage();
        // Each button stands for the palette at its distance from FirstPalette, and exactly the
        // one for the stored number may be checked.
        for (USHORT id = g::FirstPalette; id <= g::UserPalette; ++id)
            EXPECT_EQ(checkState(id), id == g::FirstPalette + c.palette ? 1 : 0) << id;
        EXPECT_EQ(selection(g::ColorList), 0);
        // The names are padded with blanks to ten characters, the length of "Background".
        EXPECT_EQ(items(g::ColorList), (std::vector<std::string>{"Text      ", "Background", "Bar graph ", "Graph 1   ",
                                                                   "Graph 2   ", "Grid      "}));
        EXPECT_EQ(spins(), c.textSpins);
        // The colour controls start enabled whatever palette is checked.
        EXPECT_TRUE(colorControlsEnabled(true));
        for (USHORT id = g::OverlapText; id <= g::RightText; ++id) EXPECT_EQ(enabled(id), c.attach != 0) << id;
        WinDestroyWindow(page);
        page = 0;
    }
}

TEST_F(GeneralPage, ColourEditsWithAndWithoutTheUserPalette) {
    // Each edit replaces one channel of the role's default. 0xCCCCCC with red 255 gives 0xFFCCCC,
    // 0x00FFFF with blue 0 gives 0x00FF00, and 0x808080 with green 0x11 gives 0x801180.
    struct Case {
        const char* what;
        USHORT paletteClicked;  // 0: none
        SHORT role;
        USHORT spin;
        LONG value;
        ULONG itemColor;
        bool colorControls;
        int32_t appliedPalette;
    } cases[] = {
        {"red of the background under a built-in palette", 0, 1, g::Red, 255, 0xFFCCCC, true, 1},
        {"user defined, graph 1 without blue", g::UserPalette, 3, g::Blue, 0, 0x00FF00, true, 8},
        {"green on black greys the colours, edits still count", g::FirstPalette + 4, 5, g::Green, 0x11, 0x801180, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case applied its edits, so the settings go back to the defaults that the
        // table below expects.
        resetPageSettings();
        openPage();
        if (c.paletteClicked) click(c.paletteClicked);
        select(g::ColorList, c.role);
        setSpin(c.spin, c.value);
        EXPECT_EQ(itemHandle(g::ColorList, c.role), c.itemColor);
        EXPECT_TRUE(colorControlsEnabled(c.colorControls));
        // Indexed by position in the colour list: role 3, Graph 1, belongs to iPal3.
        const IntSetting* pal[6] = {&Settings.iPal0, &Settings.iPal1, &Settings.iPal2,
                                    &Settings.iPal3, &Settings.iPal4, &Settings.iPal5};
        const int32_t defaults[6] = {0x000000, 0xCCCCCC, 0x808080, 0x00FFFF, 0xFF00FF, 0x808080};
        // Nothing reaches the settings before Apply.
        EXPECT_EQ(Settings.iCurrPalette, 1);
        EXPECT_EQ(pal[c.role]->get(), defaults[c.role]);
        apply();
        // The edited colour is stored whichever palette is chosen, also when palette 4 has greyed
        // the colour controls.
        EXPECT_EQ(static_cast<ULONG>(pal[c.role]->get()), c.itemColor);
        EXPECT_EQ(Settings.iCurrPalette, c.appliedPalette);
        const Palette& row = PaletteTable[c.appliedPalette];
        // Apply also puts the chosen palette to use: currentPalette must match that palette's row
        // in PaletteTable.
        EXPECT_EQ(currentPalette.background, row.background);
        EXPECT_EQ(currentPalette.graph1, row.graph1);
        WinDestroyWindow(page);
        page = 0;
    }
}

TEST_F(GeneralPage, SpinButtonsFollowTheSelectedRole) {
    openPage();
    select(g::ColorList, 1);  // Background, 0xCCCCCC
    EXPECT_EQ(spins(), (std::vector<LONG>{204, 204, 204}));
    select(g::ColorList, 3);  // Graph 1, 0x00FFFF
    EXPECT_EQ(spins(), (std::vector<LONG>{255, 255, 0}));
    // With no role selected a spin button changes nothing.
    select(g::ColorList, 3, false);
    setSpin(g::Red, 77);
    // Shifting by 16 leaves the red channel, where the 77 would turn up if the edit had reached
    // some role.
    for (SHORT i = 0; i < 6; ++i) EXPECT_NE(itemHandle(g::ColorList, i) >> 16, 77u) << i;
    // Out of range values are clamped by the spin button.
    select(g::ColorList, 0);
    setSpin(g::Green, 300);
    EXPECT_LE(spinValue(g::Green), 255);
    // Masking out green leaves red and blue, which must still be 0. An unclamped 300 is 0x12C and
    // would carry a 1 into red: 0x12C00.
    EXPECT_EQ(itemHandle(g::ColorList, 0) & ~0x00FF00u, 0u);
}

TEST_F(GeneralPage, TheSampleShowsTheSelectedColour) {
    openPage();
    select(g::ColorList, 1);
    setSpin(g::Red, 255);
    EXPECT_EQ(sampleColor(), 0xFFCCCCu);
    select(g::ColorList, 4);
    EXPECT_EQ(sampleColor(), 0xFF00FFu);
    // Without a selected role the sample has no colour to show and turns black.
    select(g::ColorList, 4, false);
    EXPECT_EQ(sampleColor(), 0x000000u);
}

TEST_F(GeneralPage, AttachGreysTheOverlapControlsAtOnceAndIsStoredOnApply) {
    openPage();
    click(g::Attach);
    for (USHORT id = g::OverlapText; id <= g::RightText; ++id) EXPECT_FALSE(enabled(id)) << id;
    // The controls are already greyed here, but the setting keeps its old value until Apply.
    EXPECT_EQ(Settings.iAttach, 1);
    apply();
    EXPECT_EQ(Settings.iAttach, 0);
    click(g::Attach);
    for (USHORT id = g::OverlapText; id <= g::RightText; ++id) EXPECT_TRUE(enabled(id)) << id;
}

TEST_F(GeneralPage, BehaviourLookAndOverlapAreStored) {
    Settings.iBtLeft = 0;
    Settings.iBtRight = 0;
    openPage();
    EXPECT_EQ(text(g::LeftButtons), "None");
    // One message moves two steps up, from "None" to "2 items"; the number of steps from "None" is
    // what gets stored.
    send(g::LeftButtons, SPBM_SPINUP, MPFROMLONG(2), 0);
    pm::processPending();
    EXPECT_EQ(text(g::LeftButtons), "2 items");
    send(g::RightButtons, SPBM_SPINUP, MPFROMLONG(1), 0);
    click(g::Float);
    click(g::Lock);
    click(g::DrawBorder);
    apply();
    EXPECT_EQ(Settings.iBtLeft, 2);
    EXPECT_EQ(Settings.iBtRight, 1);
    EXPECT_EQ(Settings.iFloat, 0);
    EXPECT_EQ(Settings.iLock, 1);
    EXPECT_EQ(Settings.iDrawBorder, 1);
}

TEST_F(GeneralPage, TextSizeAndCompactUnitsAreShownAndStored) {
    Settings.cFont1 = "10.Helv";
    Settings.cFont2 = "8.Courier";
    Settings.cFont3 = "8.Helv";
    // A size without a face leaves Apply no face to keep; it then writes Helv.
    Settings.cFont4 = "8";
    Settings.iCompactUnits = 1;
    openPage();
    // Of the four fonts only cFont1 has size 10, so this shows that the page takes its number from
    // that one.
    EXPECT_EQ(spinValue(g::TextSize), 10);
    EXPECT_EQ(checkState(g::CompactUnits), 1);
    setSpin(g::TextSize, 14);
    click(g::CompactUnits);
    apply();
    EXPECT_EQ(Settings.iCompactUnits, 0);
    // Every pane takes the size, each keeping its face.
    EXPECT_EQ(Settings.cFont1.str(), "14.Helv");
    EXPECT_EQ(Settings.cFont2.str(), "14.Courier");
    EXPECT_EQ(Settings.cFont3.str(), "14.Helv");
    EXPECT_EQ(Settings.cFont4.str(), "14.Helv");
    // Leaves the fonts and the unit setting at plain values for the tests that run next.
    for (StringSetting* f : {&Settings.cFont1, &Settings.cFont2, &Settings.cFont3, &Settings.cFont4}) f->set("8.Helv");
    Settings.iCompactUnits = 1;
}

TEST_F(GeneralPage, EveryCommandIsSwallowed) {
    openPage();
    // The default dialog procedure would dismiss the dialog on a command such as DID_OK, so the
    // page has to answer these itself and stay open.
    for (USHORT id : {DID_OK, DID_CANCEL, USHORT(1024), USHORT(1025)}) {
        EXPECT_EQ(command(id), 0);
        EXPECT_TRUE(WinIsWindow(hab, page)) << id;
    }
}

}  // namespace
