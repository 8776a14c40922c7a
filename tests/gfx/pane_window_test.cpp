/*
 * Exercises a pane's font setting and its painting on windows of the null driver, where a
 * top-level window holds a child that serves as the pane. The fixture creates both for each test
 * and destroys the top one afterwards, which in PM takes the child with it. The font test works on
 * the fonts stored with the windows; the paint test goes through a window PS, whose surface covers
 * the whole top-level window.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/ids.h"
#include "core/settings.h"
#include "pm/dlg/controls.h"
#include "pm/driver.h"
#include "pm/drivers/null/null_driver.h"
#include "pm/gpi/font.h"
#include "pm/gpi/gpi.h"
#include "pm/win/win.h"
#include "ui/meter_painting.h"
#include "ui/palette.h"

namespace {

struct PaneWindows : ::testing::Test {
    HAB hab = 0;
    HWND top = 0, pane = 0;
    void SetUp() override {
        pm::nullSetDesktopSize(1280, 800);
        hab = WinInitialize(0);
        ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
        ASSERT_TRUE(WinRegisterClass(hab, "GfxTestWindow", WinDefWindowProc, 0, 0));
        top = WinCreateWindow(HWND_DESKTOP, "GfxTestWindow", "", WS_VISIBLE, 10, 10, 200, 40, 0, HWND_TOP, 1,
                              nullptr, nullptr);
        ASSERT_NE(top, 0u);
        pane = WinCreateWindow(top, "GfxTestWindow", "", WS_VISIBLE, 20, 5, 60, 30, top, HWND_TOP, 1026, nullptr,
                               nullptr);
        ASSERT_NE(pane, 0u);
    }
    void TearDown() override {
        WinDestroyWindow(top);
        pm::processPending();
    }
};

}  // namespace

TEST_F(PaneWindows, FontSettingRoundTripsThroughThePane) {
    // A query writes to the setting only if the pane has a font of its own, so this initial text
    // shows whether anything was written.
    StringSetting setting("unchanged");
    queryPaneFont(pane, setting);  // never set on the pane itself
    EXPECT_EQ(setting.str(), "unchanged");
    setPaneFont(top, "12.Helv");  // inherited fonts are not the pane's own
    queryPaneFont(pane, setting);
    EXPECT_EQ(setting.str(), "unchanged");

    setPaneFont(pane, "8.Helv");
    queryPaneFont(pane, setting);
    EXPECT_EQ(setting.str(), "8.Helv");

    // Three characters and 124 more make 127, a length the round trip has to return uncut.
    std::string font = "10." + std::string(124, 'N');
    ASSERT_EQ(font.size(), 127u);
    StringSetting longSetting(font.c_str());
    setPaneFont(pane, longSetting.str().c_str());
    StringSetting back("");
    queryPaneFont(pane, back);
    EXPECT_EQ(back.str(), font);
}

TEST_F(PaneWindows, PaintLandsOnThePaneThroughItsWindowPS) {
    Settings.iDrawBorder = 1;
    Settings.iRAMText = 0;
    Settings.iRAMUptime = 0;
    Settings.iRAMClock = 0;
    selectPalette(1);
    USERBUTTON ub;
    ub.hwnd = pane;
    ub.hps = WinGetPS(pane);
    ASSERT_NE(ub.hps, 0u);
    pm::Surface* s = pm::surfaceOfPS(ub.hps);
    ASSERT_NE(s, nullptr);
    // Keeps a copy of the whole surface, so that the loop below can show that no pel outside the
    // pane changed.
    std::vector<uint32_t> before = s->pixels;
    paintMeterPane(ID_MEMORY_PANE, &ub);
    // The pane sits at (20, 5) in its 200 x 40 top-level window, 60 x 30 large.
    EXPECT_EQ(s->at(20 + 5, 5 + 29), 0x000000u);  // top row of the border
    EXPECT_EQ(s->at(20 + 59, 5 + 10), 0xFFFFFFu);  // right column
    EXPECT_EQ(s->at(20, 5 + 10), 0xCCCCCCu);       // content from the left column
    EXPECT_EQ(s->at(20 + 30, 5 + 15), 0xCCCCCCu);
    for (LONG y = 0; y < s->height; ++y)
        for (LONG x = 0; x < s->width; ++x) {
            bool inPane = x >= 20 && x < 80 && y >= 5 && y < 35;
            if (!inPane) {
                // Pixel rows are stored from the top while y counts from the bottom: in a surface
                // 40 rows high, y = 0 is stored row 39.
                ASSERT_EQ(s->at(x, y), before[static_cast<size_t>(s->height - 1 - y) * s->width + x]);
            }
        }
    WinReleasePS(ub.hps);
    Settings.iDrawBorder = 0;
}
