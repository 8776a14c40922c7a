// The controls as toolkit widgets on a real display: a dialog of this test process, driven by
// pointer and keys from a second connection as a user would, and the notifications it sends.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "pm/driver.h"
#include "pm/drivers/x11/x11_driver.h"
#include "pm/gpi/gpi.h"
#include "pm/win/menus.h"
#include "tests/pm/dialog_fixture.h"
#include "tests/x11/x11_harness.h"

using namespace std::chrono_literals;
using dlgtest::Note;

namespace {

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// Paints its user button red, as the General page paints its colour sample; the rest is recorded.
MRESULT paintingProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == BN_PAINT) {
        auto* ub = static_cast<const USERBUTTON*>(PVOIDFROMMP(mp2));
        RECTL r;
        WinQueryWindowRect(ub->hwnd, &r);
        WinFillRect(ub->hps, &r, CLR_RED);
        return 0;
    }
    return dlgtest::recordingProc(dlg, msg, mp1, mp2);
}

// The colour on the screen at a point.
uint32_t screenPixel(Display* d, int x, int y) {
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xFFFFFFFF;
    uint32_t v = static_cast<uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
    XDestroyImage(img);
    return v;
}

struct ControlsOnDisplay : dlgtest::DialogTest {
    void SetUp() override {
        const char* disp = std::getenv("DISPLAY");
        if (!disp || !*disp) GTEST_SKIP() << "no DISPLAY: run the tests through scripts/test, which starts Xvfb";
        static bool opened = pm::openX11Driver();
        ASSERT_TRUE(opened) << "cannot open display " << disp;
        dlgtest::DialogTest::SetUp();
    }
};

constexpr ULONG V = WS_VISIBLE | WS_TABSTOP;

TEST_F(ControlsOnDisplay, WidgetsSendWhatTheControlsSend) {
    static const DLGITEM items[] = {
        {WC_ENTRYFIELD, "", V | ES_MARGIN, 1, 10, 130, 80, 8, nullptr},
        {WC_ENTRYFIELD, "", V | ES_MARGIN | ES_UNREADABLE, 2, 10, 115, 80, 8, nullptr},
        {WC_ENTRYFIELD, "", V | ES_MARGIN | ES_DIGITSONLY, 3, 10, 100, 40, 8, nullptr},
        {WC_BUTTON, "~Show", V | BS_AUTOCHECKBOX, 4, 10, 85, 60, 10, nullptr},
        {WC_BUTTON, "Graph", V | BS_AUTO3STATE, 5, 10, 72, 60, 10, nullptr},
        {WC_BUTTON, "~Standard", V | WS_GROUP | BS_AUTORADIOBUTTON, 6, 10, 59, 60, 10, nullptr},
        {WC_BUTTON, "~HiRes Timer", WS_VISIBLE | BS_AUTORADIOBUTTON, 7, 10, 46, 60, 10, nullptr},
        {WC_LISTBOX, nullptr, V | WS_GROUP, 8, 110, 80, 80, 58, nullptr},
        {WC_SPINBUTTON, nullptr, V | SPBS_NUMERICONLY, 10, 110, 50, 40, 10, nullptr},
        {WC_SPINBUTTON, nullptr, V | SPBS_READONLY, 11, 110, 30, 80, 10, nullptr},
        {WC_BUTTON, "~Ok", V | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT, DID_OK, 80, 4, 40, 12, nullptr},
        {WC_BUTTON, "", WS_VISIBLE | BS_USERBUTTON | BS_NOPOINTERFOCUS, 12, 160, 4, 30, 16, nullptr},
        // Its rectangle holds the dropped list too: the field is a line at the top of it.
        {WC_COMBOBOX, nullptr, V | CBS_DROPDOWNLIST, 13, 10, 4, 60, 36, nullptr},
    };
    static DLGTEMPLATE t{dlgtest::kTestDialog, "Controls", 0, FCF_TITLEBAR, 0, 0, 200, 150, "8.Helv", items, 13};
    registerDialogTemplate(dlgtest::kTestDialog, &t);
    dlg = WinLoadDlg(HWND_DESKTOP, 0, paintingProc, 0, dlgtest::kTestDialog, nullptr);
    ASSERT_TRUE(dlg);
    // An empty item too: drawn and measured by the toolkit, it must not be read past its end.
    for (const char* s : {"a.example", "b.example", "c.example", ""})
        send(8, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(s));
    send(10, SPBM_SETLIMITS, MPFROMLONG(100), MPFROMLONG(1));
    send(10, SPBM_SETCURRENTVALUE, MPFROMLONG(5));
    static const char* const texts[] = {"None", "Tray List"};
    send(11, SPBM_SETARRAY, MPFROMP(texts), MPFROMLONG(2));
    WinCheckButton(dlg, 6, 1);
    takeNotes();

    // Where each control is on the screen (X coordinates: top left).
    Display* xd = XOpenDisplay(std::getenv("DISPLAY"));
    ASSERT_TRUE(xd);
    int sh = DisplayHeight(xd, DefaultScreen(xd));
    std::map<ULONG, x11test::Geometry> at;
    SWP dp;
    WinQueryWindowPos(dlg, &dp);
    for (ULONG id : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13}) {
        SWP c;
        WinQueryWindowPos(item(id), &c);
        at[id] = x11test::Geometry{dp.x + c.x, sh - (dp.y + c.y + c.cy), static_cast<unsigned>(c.cx), static_cast<unsigned>(c.cy)};
    }
    std::atomic<bool> done{false};
    std::string primary, clipboard;
    uint32_t sample = 0, underCombo = 0, besideCombo = 0;
    HWND d = dlg;
    std::thread user([&] {
        XSetErrorHandler(ignoreXErrors);
        // Each step of the user's is handled by the dialog before the next: a round trip through
        // its window.
        Window shown = x11test::waitForWindow(xd, "Controls", 10s);
        auto handled = [&] { EXPECT_TRUE(x11test::waitUntilHandled(xd, shown)); };
        handled();
        sample = screenPixel(xd, at[12].x + static_cast<int>(at[12].w) / 2, at[12].y + static_cast<int>(at[12].h) / 2);
        underCombo = screenPixel(xd, at[13].x + static_cast<int>(at[13].w) / 2, at[13].y + static_cast<int>(at[13].h) - 4);
        besideCombo = screenPixel(xd, at[13].x + static_cast<int>(at[13].w) + 4, at[13].y + static_cast<int>(at[13].h) - 4);
        auto click = [&](int x, int y) {
            x11test::movePointer(xd, x, y);
            x11test::button(xd, 1, true);
            x11test::button(xd, 1, false);
            handled();
        };
        auto middle = [&](ULONG id) { click(at[id].x + static_cast<int>(at[id].w) / 2, at[id].y + static_cast<int>(at[id].h) / 2); };
        auto type = [&](const char* s) {
            for (const char* p = s; *p; ++p) EXPECT_TRUE(x11test::keyAndWait(xd, shown, static_cast<KeySym>(*p)));
        };
        middle(1);
        type("abc");
        middle(3);
        type("1a2");
        // The password: typed, then selected with the pointer and copied as a user would try.
        middle(2);
        type("pw");
        x11test::movePointer(xd, at[2].x + 2, at[2].y + static_cast<int>(at[2].h) / 2);
        x11test::button(xd, 1, true);
        for (int i = 1; i <= 10; ++i)
            x11test::movePointer(xd, at[2].x + 2 + i * static_cast<int>(at[2].w) / 10, at[2].y + static_cast<int>(at[2].h) / 2);
        x11test::button(xd, 1, false);
        handled();
        KeyCode ctrl = XKeysymToKeycode(xd, XK_Control_L);
        XTestFakeKeyEvent(xd, ctrl, True, CurrentTime);
        x11test::key(xd, XK_a);
        x11test::key(xd, XK_c);
        XTestFakeKeyEvent(xd, ctrl, False, CurrentTime);
        XFlush(xd);
        handled();
        primary = x11test::selectionText(xd, XA_PRIMARY);
        clipboard = x11test::selectionText(xd, XInternAtom(xd, "CLIPBOARD", False));
        middle(4);
        middle(5);
        middle(5);
        middle(7);
        // The second item of the list: a line of the list's font down from its top.
        click(at[8].x + 20, at[8].y + 4 + 16 + 6);
        // The numeric spinner a step up with the Up key from its field (an arrow held by a slow
        // round trip repeats, as repeat buttons do), then one Tab on to the text spinner, a
        // step up the same way: a spin button is one stop of the Tab key.
        click(at[10].x + 6, at[10].y + static_cast<int>(at[10].h) / 2);
        for (KeySym k : {XK_Up, XK_Tab, XK_Up}) EXPECT_TRUE(x11test::keyAndWait(xd, shown, k));
        // Enter gives Ok, wherever the focus is.
        x11test::key(xd, XK_Return);
        if (!x11test::waitUntil("the dialog to end", [&] { return done.load(); }))
            WinPostMsg(d, WM_COMMAND, MPFROMSHORT(4242), 0);
    });
    dlgtest::dismissOnCommand() = true;
    ULONG result = WinProcessDlg(dlg);
    done = true;
    user.join();
    XCloseDisplay(xd);
    EXPECT_EQ(result, DID_OK) << "Enter did not press the default button";

    EXPECT_EQ(sample, 0xFF0000u) << "the user button does not show what its owner painted";
    EXPECT_EQ(underCombo, besideCombo) << "the drop-down list's field fills the room of its list";
    EXPECT_EQ(text(1), "abc");
    EXPECT_EQ(text(2), "pw");
    EXPECT_EQ(text(3), "12");
    EXPECT_EQ(primary.find("pw"), std::string::npos) << "the password reached the primary selection";
    EXPECT_EQ(clipboard.find("pw"), std::string::npos) << "the password reached the clipboard";
    EXPECT_EQ(WinQueryButtonCheckstate(dlg, 4), 1);
    EXPECT_EQ(WinQueryButtonCheckstate(dlg, 5), 2);
    EXPECT_EQ(WinQueryButtonCheckstate(dlg, 6), 0);
    EXPECT_EQ(WinQueryButtonCheckstate(dlg, 7), 1);
    EXPECT_EQ(static_cast<SHORT>(send(8, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)))), 1);
    LONG v = 0;
    send(10, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, SPBQ_ALWAYSUPDATE));
    EXPECT_EQ(v, 6);
    EXPECT_EQ(text(11), "Tray List");
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), item(11)) << "the core knows where the toolkit put the focus";
    std::vector<Note> want = {
        {WM_CONTROL, 1, EN_CHANGE},  {WM_CONTROL, 1, EN_CHANGE},   {WM_CONTROL, 1, EN_CHANGE},
        {WM_CONTROL, 3, EN_CHANGE},  {WM_CONTROL, 3, EN_CHANGE},   // the "a" is refused
        {WM_CONTROL, 2, EN_CHANGE},  {WM_CONTROL, 2, EN_CHANGE},
        {WM_CONTROL, 4, BN_CLICKED}, {WM_CONTROL, 5, BN_CLICKED},  {WM_CONTROL, 5, BN_CLICKED},
        {WM_CONTROL, 7, BN_CLICKED}, {WM_CONTROL, 8, LN_SELECT},   {WM_CONTROL, 10, SPBN_CHANGE},
        {WM_CONTROL, 11, SPBN_CHANGE}, {WM_COMMAND, DID_OK, CMDSRC_PUSHBUTTON},
    };
    EXPECT_EQ(takeNotes(), want);
}

// The pixels of a screen rectangle, 0xRRGGBB, row by row.
std::vector<uint32_t> screenPixels(Display* d, const x11test::Geometry& g) {
    std::vector<uint32_t> px;
    XImage* img = XGetImage(d, DefaultRootWindow(d), g.x, g.y, g.w, g.h, AllPlanes, ZPixmap);
    if (!img) return px;
    for (unsigned y = 0; y < g.h; ++y)
        for (unsigned x = 0; x < g.w; ++x) px.push_back(static_cast<uint32_t>(XGetPixel(img, static_cast<int>(x), static_cast<int>(y))) & 0xFFFFFF);
    XDestroyImage(img);
    return px;
}

// The dark pixels (outline and dot) of a radio button's round box: the first run of columns
// with dark pixels from the button's left, cut to its bounding box.
struct Mark {
    unsigned w = 0, h = 0;
    std::vector<bool> dark;
    bool at(unsigned x, unsigned y) const { return dark[static_cast<size_t>(y) * w + x]; }
};
Mark roundMark(const std::vector<uint32_t>& px, unsigned w, unsigned h) {
    auto isDark = [&](unsigned x, unsigned y) {
        uint32_t v = px[static_cast<size_t>(y) * w + x];
        return ((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF) < 3 * 0x80;
    };
    unsigned left = w, right = 0, top = h, bottom = 0;
    for (unsigned x = 0; x < w; ++x) {
        bool any = false;
        for (unsigned y = 0; y < h; ++y)
            if (isDark(x, y)) {
                any = true;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        if (any) {
            left = std::min(left, x);
            right = x;
        } else if (left < w) {
            break;
        }
    }
    Mark m;
    if (left >= w) return m;
    m.w = right - left + 1;
    m.h = bottom - top + 1;
    for (unsigned y = top; y <= bottom; ++y)
        for (unsigned x = left; x <= right; ++x) m.dark.push_back(isDark(x, y));
    return m;
}

// The controls on an X server of the test's own, which no other test's windows cover while its
// pixels are read.
struct ControlsOnOwnDisplay : dlgtest::DialogTest {
    std::unique_ptr<x11test::Child> server;
    std::string display;
    void SetUp() override {
        if (pm::driver().name == std::string("x11")) GTEST_SKIP() << "the driver is open on another display: run this test on its own, as ctest does";
        display = x11test::freeDisplay();
        ASSERT_FALSE(display.empty());
        server = std::make_unique<x11test::Child>(
            std::vector<std::string>{"Xvfb", display, "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"});
        ASSERT_TRUE(server->started());
        Display* probe = nullptr;
        ASSERT_TRUE(x11test::waitUntil("the private X server to start", [&] { return (probe = XOpenDisplay(display.c_str())); }));
        XCloseDisplay(probe);
        // The driver opens the display DISPLAY names, once for the process.
        setenv("DISPLAY", display.c_str(), 1);
        ASSERT_TRUE(pm::openX11Driver()) << "cannot open display " << display;
        dlgtest::DialogTest::SetUp();
    }
};

// A radio button is drawn as a circle, checked or not: its outline (and dot) the same when
// mirrored left to right, top to bottom and across the diagonal, in the font of a 96-dpi
// display and in the twice as large one of a 192-dpi display.
TEST_F(ControlsOnOwnDisplay, RadioButtonsAreEvenCircles) {
    static const DLGITEM items[] = {
        {WC_BUTTON, "~Gray", V | WS_GROUP | BS_AUTORADIOBUTTON, 1, 10, 30, 80, 12, nullptr},
        {WC_BUTTON, "~Inverse Gray", WS_VISIBLE | BS_AUTORADIOBUTTON, 2, 10, 16, 80, 12, nullptr},
        {WC_BUTTON, "~Cancel", V | WS_GROUP | BS_PUSHBUTTON, DID_CANCEL, 10, 2, 40, 12, nullptr},
    };
    unsigned sizes[2] = {0, 0};
    int n = 0;
    for (const char* font : {"8.Helv", "16.Helv"}) {
        SCOPED_TRACE(font);
        static DLGTEMPLATE t;
        t = DLGTEMPLATE{dlgtest::kTestDialog, "Radios", 0, FCF_TITLEBAR, 0, 0, 100, 46, font, items, 3};
        registerDialogTemplate(dlgtest::kTestDialog, &t);
        dlg = WinLoadDlg(HWND_DESKTOP, 0, dlgtest::recordingProc, 0, dlgtest::kTestDialog, nullptr);
        ASSERT_TRUE(dlg);
        WinCheckButton(dlg, 2, 1);

        Display* xd = XOpenDisplay(display.c_str());
        ASSERT_TRUE(xd);
        int sh = DisplayHeight(xd, DefaultScreen(xd));
        std::map<ULONG, x11test::Geometry> at;
        SWP dp;
        WinQueryWindowPos(dlg, &dp);
        for (ULONG id : {1, 2}) {
            SWP c;
            WinQueryWindowPos(item(id), &c);
            // Inside the focus frame drawn along the button's edge.
            at[id] = x11test::Geometry{dp.x + c.x + 2, sh - (dp.y + c.y + c.cy) + 2, static_cast<unsigned>(c.cx) - 4, static_cast<unsigned>(c.cy) - 4};
        }
        std::map<ULONG, std::vector<uint32_t>> shots;
        HWND d = dlg;
        std::thread user([&] {
            XSetErrorHandler(ignoreXErrors);
            x11test::waitForWindow(xd, "Radios", 10s);
            // Until both buttons are drawn: on the dialog's light grey (the bare screen is dark),
            // the checked one with its dot.
            x11test::waitUntil("the radio buttons to be drawn", [&] {
                for (ULONG id : {1, 2}) {
                    shots[id] = screenPixels(xd, at[id]);
                    if (shots[id].size() != static_cast<size_t>(at[id].w) * at[id].h) return false;
                    const uint32_t corner = shots[id].back();
                    if (((corner >> 16) & 0xFF) < 0x90 || ((corner >> 8) & 0xFF) < 0x90 || (corner & 0xFF) < 0x90) return false;
                }
                Mark m = roundMark(shots[2], at[2].w, at[2].h);
                return roundMark(shots[1], at[1].w, at[1].h).w >= 8 && m.w >= 8 && m.h >= 8 && m.at(m.w / 2, m.h / 2);
            });
            WinPostMsg(d, WM_COMMAND, MPFROMSHORT(DID_CANCEL), 0);
        });
        dlgtest::dismissOnCommand() = true;
        WinProcessDlg(dlg);
        user.join();
        XCloseDisplay(xd);
        WinDestroyWindow(dlg);
        dlg = 0;

        for (ULONG id : {1, 2}) {
            SCOPED_TRACE(id == 1 ? "unchecked" : "checked");
            ASSERT_EQ(shots[id].size(), static_cast<size_t>(at[id].w) * at[id].h);
            Mark m = roundMark(shots[id], at[id].w, at[id].h);
            ASSERT_GE(m.w, 8u) << "no round box drawn";
            EXPECT_EQ(m.w, m.h) << "not round";
            if (m.w != m.h) continue;
            int uneven = 0;
            for (unsigned y = 0; y < m.h; ++y)
                for (unsigned x = 0; x < m.w; ++x)
                    if (m.at(x, y) != m.at(m.w - 1 - x, y) || m.at(x, y) != m.at(x, m.h - 1 - y) || m.at(x, y) != m.at(y, x)) ++uneven;
            EXPECT_EQ(uneven, 0) << m.w << " pels wide";
            sizes[n] = m.w;
        }
        ++n;
    }
    // Twice the font, about twice the box.
    EXPECT_GE(sizes[1], sizes[0] * 2 - 3);
}
}  // namespace
