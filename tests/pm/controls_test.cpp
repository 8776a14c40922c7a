// Every control kind on the null driver: what each message answers and what it notifies.
#include <gtest/gtest.h>

#include "pm/driver.h"
#include "pm/gpi/gpi.h"
#include "pm/win/menus.h"
#include "tests/pm/dialog_fixture.h"

namespace {

using dlgtest::Note;

// Drives real control windows in a dialog through messages and scripted user input, then checks
// two things: the state a control answers and the notes its owner received. Each test loads a
// static item table first, since item(), send() and text() all go through the dialog window held
// in dlg. The notes are one shared list that takeNotes() empties as it returns it, so a call
// before a step drops what the setup caused and a call after it yields just that step's
// notifications. Case tables run in order on the same controls, so a row often starts from the
// state the row before it left.
struct Controls : dlgtest::DialogTest {};

constexpr ULONG V = WS_VISIBLE | WS_TABSTOP;

// Clicks each button style several times and compares the state after each click. State 0 is
// unchecked, 1 checked and 2 indeterminate, so the automatic three-state box goes 0, 1, 2, 0, 1
// over its four clicks, while the push button and the plain check box stay at 0.
TEST_F(Controls, ButtonsChangeStateAndNotifyAsTheirStyleSays) {
    // The table is static because load() stores a pointer to it in a template that outlives the
    // call.
    static const DLGITEM items[] = {
        {WC_BUTTON, "~Push", V | BS_PUSHBUTTON, 10, 0, 0, 40, 12, nullptr},
        {WC_BUTTON, "~Check", V | BS_AUTOCHECKBOX, 11, 0, 20, 40, 10, nullptr},
        {WC_BUTTON, "~Three", V | BS_AUTO3STATE, 12, 0, 30, 40, 10, nullptr},
        {WC_BUTTON, "Plain check", V | BS_CHECKBOX, 13, 0, 40, 40, 10, nullptr},
    };
    ASSERT_TRUE(load(items));
    // The loop indexes states by click number, so a row needs at least as many states as clicks.
    // The single note is repeated clicks times to build the expected list.
    struct Case {
        ULONG id;
        int clicks;
        std::vector<int> states;  // after each click
        Note note;                // sent for each click
    } cases[] = {
        {10, 2, {0, 0}, {WM_COMMAND, 10, CMDSRC_PUSHBUTTON}},
        {11, 3, {1, 0, 1}, {WM_CONTROL, 11, BN_CLICKED}},
        {12, 4, {1, 2, 0, 1}, {WM_CONTROL, 12, BN_CLICKED}},
        {13, 2, {0, 0}, {WM_CONTROL, 13, BN_CLICKED}},  // not automatic: the owner decides
    };
    for (const auto& c : cases) {
        for (int i = 0; i < c.clicks; ++i) {
            send(c.id, BM_CLICK);
            // Handles whatever the click left in the queue, so that the state and the notes are
            // both settled before they are read.
            pm::processPending();
            EXPECT_EQ(LONGFROMMR(send(c.id, BM_QUERYCHECK)), static_cast<ULONG>(c.states[static_cast<size_t>(i)])) << c.id << " click " << i;
        }
        // The notes of all clicks in the row are compared at once, which also catches a click that
        // notifies twice or not at all.
        EXPECT_EQ(takeNotes(), std::vector<Note>(static_cast<size_t>(c.clicks), c.note)) << c.id;
    }
    // Setting a state answers the old one and notifies nobody; a two-state box takes any
    // non-zero state as checked, a three-state box keeps indeterminate.
    EXPECT_EQ(WinCheckButton(dlg, 11, 2), 1);
    EXPECT_EQ(WinQueryButtonCheckstate(dlg, 11), 1);
    // Box 12 ended its four clicks at 1, so the old state answered is 1 although 2 is being set.
    EXPECT_EQ(WinCheckButton(dlg, 12, 2), 1);
    EXPECT_EQ(WinQueryButtonCheckstate(dlg, 12), 2);
    EXPECT_TRUE(takeNotes().empty());
    // A disabled button takes no clicks.
    WinEnableControl(dlg, 11, FALSE);
    send(11, BM_CLICK);
    EXPECT_EQ(WinQueryButtonCheckstate(dlg, 11), 1);
    EXPECT_TRUE(takeNotes().empty());
}

// A group runs from one WS_GROUP item to the next, so buttons 1 to 3 form one group and 4 and 5
// another. Each row clicks one button and then compares all five states, which shows both the
// unchecking inside the group and the other group staying as it was.
TEST_F(Controls, AutoRadioButtonsUncheckTheOthersOfTheirGroupOnly) {
    static const DLGITEM items[] = {
        {WC_BUTTON, "A", V | WS_GROUP | BS_AUTORADIOBUTTON, 1, 0, 0, 40, 10, nullptr},
        {WC_BUTTON, "B", V | BS_AUTORADIOBUTTON, 2, 0, 10, 40, 10, nullptr},
        {WC_BUTTON, "C", V | BS_AUTORADIOBUTTON, 3, 0, 20, 40, 10, nullptr},
        {WC_BUTTON, "X", V | WS_GROUP | BS_AUTORADIOBUTTON, 4, 50, 0, 40, 10, nullptr},
        {WC_BUTTON, "Y", V | BS_AUTORADIOBUTTON, 5, 50, 10, 40, 10, nullptr},
    };
    ASSERT_TRUE(load(items));
    // X is checked up front so that a click in the first group that wrongly reached the second
    // would show. It adds no note, as the first row still expects exactly one.
    WinCheckButton(dlg, 4, 1);
    struct Case {
        ULONG click;
        int a, b, c, x, y;
        LONG index;  // BM_QUERYCHECKINDEX of the first group
    } cases[] = {
        {2, 0, 1, 0, 1, 0, 1},
        {3, 0, 0, 1, 1, 0, 2},
        {3, 0, 0, 1, 1, 0, 2},  // clicking the checked one keeps it
        {1, 1, 0, 0, 1, 0, 0},
        {5, 1, 0, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        send(c.click, BM_CLICK);
        int got[] = {WinQueryButtonCheckstate(dlg, 1), WinQueryButtonCheckstate(dlg, 2), WinQueryButtonCheckstate(dlg, 3),
                     WinQueryButtonCheckstate(dlg, 4), WinQueryButtonCheckstate(dlg, 5)};
        int want[] = {c.a, c.b, c.c, c.x, c.y};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], want[i]) << "after clicking " << c.click << ", button " << i + 1;
        // Button 2 is just the one asked; the answer is the zero-based place of the checked button
        // in its group. After clicking button 3 it is 2, after button 1 it is 0, and the click on
        // button 5 leaves it at 0 because that belongs to the other group.
        EXPECT_EQ(static_cast<LONG>(send(2, BM_QUERYCHECKINDEX)), c.index);
        EXPECT_EQ(takeNotes(), (std::vector<Note>{{WM_CONTROL, static_cast<USHORT>(c.click), BN_CLICKED}}));
    }
}

// The owner of a user button paints it through the presentation space that BN_PAINT hands over.
USHORT paintedId = 0;
HPS paintedPs = 0;
// BN_PAINT arrives in the high half of mp1 with the button's id in the low half, and mp2 points to
// the USERBUTTON. The rectangle is taken from the button's own window, so the fill covers the
// button and not the dialog. Other messages go on to recordingProc, which keeps the notes and the
// default handling working.
MRESULT userButtonOwner(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == BN_PAINT) {
        auto* ub = static_cast<const USERBUTTON*>(PVOIDFROMMP(mp2));
        paintedId = SHORT1FROMMP(mp1);
        // Kept only to show that a presentation space was handed over; the test compares it with 0
        // and draws nothing through it afterwards.
        paintedPs = ub->hps;
        RECTL r;
        WinQueryWindowRect(ub->hwnd, &r);
        WinFillRect(ub->hps, &r, CLR_RED);
        return 0;
    }
    return dlgtest::recordingProc(dlg, msg, mp1, mp2);
}

TEST_F(Controls, UserButtonIsPaintedByItsOwner) {
    static const DLGITEM items[] = {{WC_BUTTON, "", WS_VISIBLE | BS_USERBUTTON | BS_NOPOINTERFOCUS, 1004, 20, 20, 40, 20, nullptr}};
    // load() installs recordingProc, so this test registers and loads its own template to get
    // userButtonOwner in. Using the same id and storing the window in dlg lets TearDown clean up
    // as usual. The template is static because the registration lasts until TearDown, after the
    // test body has returned.
    static DLGTEMPLATE t{dlgtest::kTestDialog, "Test", WS_VISIBLE, 0, 0, 0, 100, 60, "8.Helv", items, 1};
    registerDialogTemplate(dlgtest::kTestDialog, &t);
    dlg = WinLoadDlg(HWND_DESKTOP, 0, userButtonOwner, 0, dlgtest::kTestDialog, nullptr);
    ASSERT_TRUE(dlg);
    // Reset right before the queue is run, so that the id checked below comes from a paint handled
    // there and not from an earlier one.
    paintedId = 0;
    pm::processPending();
    EXPECT_EQ(paintedId, 1004);
    EXPECT_NE(paintedPs, 0u);
    // The red fill landed on the button's own part of the dialog's surface, and only there.
    const pm::Surface* s = pm::topLevelSurface(dlg);
    ASSERT_TRUE(s);
    SWP b;
    // The position is relative to the dialog, which is also how its surface is indexed. The probes
    // take a pixel near the lower left corner, the last pixel at the upper right, and one pixel
    // outside each side; the item starts at x 20 so that there is dialog left over to probe.
    WinQueryWindowPos(item(1004), &b);
    EXPECT_EQ(s->at(b.x + 1, b.y + 1), 0xFF0000u);
    EXPECT_EQ(s->at(b.x + b.cx - 1, b.y + b.cy - 1), 0xFF0000u);
    EXPECT_NE(s->at(b.x + b.cx + 1, b.y + 1), 0xFF0000u);
    EXPECT_NE(s->at(b.x - 1, b.y + 1), 0xFF0000u);
}

TEST_F(Controls, EntryFieldsKeepTheirLimitAndNotifyEveryChange) {
    static const DLGITEM items[] = {
        {WC_ENTRYFIELD, "", V | ES_MARGIN, 1, 0, 0, 80, 8, nullptr},
        {WC_ENTRYFIELD, "", V | ES_MARGIN | ES_DIGITSONLY, 2, 0, 20, 80, 8, nullptr},
        {WC_ENTRYFIELD, "", V | ES_MARGIN | ES_UNREADABLE, 3, 0, 40, 80, 8, nullptr},
    };
    ASSERT_TRUE(load(items));
    // The limit starts at 32 bytes.
    std::string long40(40, 'x');
    WinSetDlgItemText(dlg, 1, long40.c_str());
    EXPECT_EQ(text(1), std::string(32, 'x'));
    // byUser picks the path: text entered through the widget, or text set by the program. Only the
    // first is filtered to digits in field 2, so "9a9-5 " entered by the user becomes "995" while
    // "110x" from the program stays whole. Rows build on each other: the second is no change
    // because the first set the same text, and "x" is a change because it empties a field that
    // held "995".
    struct Case {
        ULONG id;
        const char* set;
        bool byUser;
        const char* shown;
        bool notified;
    } cases[] = {
        {1, "pop.example.net", false, "pop.example.net", true},
        {1, "pop.example.net", false, "pop.example.net", false},  // the same text again is no change
        {1, "line\none", true, "lineone", true},                   // one line: a pasted line end goes
        {1, "line\r\ntwo", false, "linetwo", true},
        {2, "110", true, "110", true},
        {2, "9a9-5 ", true, "995", true},                          // digits only, also when pasted
        {2, "x", true, "", true},
        {2, "110x", false, "110x", true},                          // the program's text comes back as set
        {2, " 995", false, " 995", true},
        {3, "s3cret", false, "s3cret", true},                      // readable to the program, not shown
    };
    for (const auto& c : cases) {
        // Drops the notes left from before, such as the one from the 40-character text, so that
        // the list compared below belongs to this row alone.
        takeNotes();
        if (c.byUser)
            pm::inputControlText(item(c.id), c.set);
        else
            WinSetDlgItemText(dlg, c.id, c.set);
        EXPECT_EQ(text(c.id), c.shown) << c.set;
        EXPECT_EQ(WinQueryDlgItemTextLength(dlg, c.id), static_cast<LONG>(std::strlen(c.shown)));
        std::vector<Note> want;
        if (c.notified) want.push_back({WM_CONTROL, static_cast<USHORT>(c.id), EN_CHANGE});
        EXPECT_EQ(takeNotes(), want) << c.set;
    }
    // A smaller limit cuts the text, between characters of a multi-byte text too.
    WinSetDlgItemText(dlg, 1, "gr\xC3\xBC\xC3\x9F");  // "grüß", 6 bytes
    // The text is "gr" plus two characters of two bytes each. A cut at 5 bytes would split the
    // last one, so the field stops at 4 bytes. The answer is 1 even though text was lost.
    EXPECT_EQ(LONGFROMMR(send(1, EM_SETTEXTLIMIT, MPFROMSHORT(5))), 1u);
    EXPECT_EQ(text(1), "gr\xC3\xBC");
    EXPECT_EQ(LONGFROMMR(send(1, EM_QUERYCHANGED)), 1u);
    // Asking clears the changed flag, so the second query answers 0 with no edit in between.
    EXPECT_EQ(LONGFROMMR(send(1, EM_QUERYCHANGED)), 0u);

    // Typing at the field that has the focus: refused characters never reach the text.
    WinSetFocus(HWND_DESKTOP, item(2));
    WinSetDlgItemText(dlg, 2, "");
    takeNotes();
    type("1a2");
    EXPECT_EQ(text(2), "12");
    // Two notes for three keystrokes: the refused "a" changes nothing and so notifies nobody.
    EXPECT_EQ(takeNotes().size(), 2u);
    key(VK_BACKSPACE);
    EXPECT_EQ(text(2), "1");
    // The field holds "1", so under a limit of 2 only the "3" of the next keystrokes fits; "4" and
    // "5" are refused without pushing anything out.
    send(2, EM_SETTEXTLIMIT, MPFROMSHORT(2));
    type("345");
    EXPECT_EQ(text(2), "13");
    // A read-only field takes no typing.
    send(2, EM_SETREADONLY, MPFROMSHORT(TRUE));
    type("7");
    EXPECT_EQ(text(2), "13");
}

TEST_F(Controls, ManyItemsGoInAtOnceInTheirPlaces) {
    static const DLGITEM items[] = {{WC_LISTBOX, nullptr, V, 1000, 0, 0, 80, 60, nullptr}};
    ASSERT_TRUE(load(items));
    // Reads the whole list back through the count and the item texts, so that order and number are
    // checked together.
    auto all = [&] {
        std::vector<std::string> out;
        const LONG n = LONGFROMMR(send(1000, LM_QUERYITEMCOUNT));
        for (LONG i = 0; i < n; ++i) {
            char buf[64] = {};
            send(1000, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof buf), MPFROMP(buf));
            out.emplace_back(buf);
        }
        return out;
    };
    // Rows work on one growing list. In the second, "B", "a", "z" and "b" go into the unsorted
    // "m", "c": case is ignored, the first three letters land before "m", "z" sorts after
    // everything and goes last, and "m", "c" keep their order. In the fourth, "b" goes before
    // "x1", the first item that sorts after it, and "A" goes after its twin "a" but before that
    // new "b".
    struct Case {
        LONG where;
        std::vector<const char*> texts;
        std::vector<std::string> after;
        std::string selected;
    } cases[] = {
        {LIT_END, {"m", "c"}, {"m", "c"}, ""},
        {LIT_SORTASCENDING, {"B", "a", "z", "b"}, {"a", "B", "b", "m", "c", "z"}, ""},  // merged, twins as they came
        {1, {"x1", "x2"}, {"a", "x1", "x2", "B", "b", "m", "c", "z"}, "B"},
        // Each goes where one at a time would: before the first item that sorts after it.
        {LIT_SORTASCENDING, {"b", "A"}, {"a", "A", "b", "x1", "x2", "B", "b", "m", "c", "z"}, "B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after.size());
        LBOXINFO info = {c.where, static_cast<ULONG>(c.texts.size()), 0, 0};
        takeNotes();
        EXPECT_EQ(LONGFROMMR(send(1000, LM_INSERTMULTITEMS, MPFROMP(&info), MPFROMP(c.texts.data()))), c.texts.size());
        EXPECT_EQ(all(), c.after);
        // The cast to SHORT is needed because the answer comes back as an unsigned half, while
        // LIT_NONE is compared as a signed value.
        const SHORT sel = static_cast<SHORT>(SHORT1FROMMR(send(1000, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)))));
        EXPECT_EQ(sel == LIT_NONE ? std::string() : all()[static_cast<size_t>(sel)], c.selected) << "the selection stays on its item";
        // The selected item's index moves as others are put in before it, from 1 to 3 to 5 for
        // "B", yet this is no change of selection and sends no note.
        EXPECT_TRUE(takeNotes().empty());
        // True after the second row only, where item 1 is "B". The later rows then show that the
        // selection follows that item. The note this causes is dropped at the start of the next
        // row.
        if (c.where == LIT_SORTASCENDING && c.selected.empty()) send(1000, LM_SELECTITEM, MPFROMSHORT(1), MPFROMLONG(TRUE));
    }
    // A list takes no more items than a SHORT can number.
    std::vector<std::string> many(LIST_MAX_ITEMS, "n");
    std::vector<const char*> texts;
    // The pointers refer to the strings in many, which must stay alive and unchanged until the
    // insert has been sent.
    for (const auto& m : many) texts.push_back(m.c_str());
    LBOXINFO info = {LIT_END, static_cast<ULONG>(texts.size()), 0, 0};
    // The rows above left 10 items in the list, so a request for LIST_MAX_ITEMS more is filled in
    // part and the answer is the number really taken. A single insert into the full list then
    // answers LIT_ERROR.
    EXPECT_EQ(LONGFROMMR(send(1000, LM_INSERTMULTITEMS, MPFROMP(&info), MPFROMP(texts.data()))), static_cast<ULONG>(LIST_MAX_ITEMS) - 10);
    EXPECT_EQ(LONGFROMMR(send(1000, LM_QUERYITEMCOUNT)), static_cast<ULONG>(LIST_MAX_ITEMS));
    EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMR(send(1000, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP("one more")))), LIT_ERROR);
}

// Runs the same steps on a list box and a drop-down list, which must behave alike. The differences
// are the code of the selection notification and the text that the combo box shows for its
// selected item.
TEST_F(Controls, ListBoxesAndComboBoxesKeepItemsHandlesAndOneSelection) {
    static const DLGITEM items[] = {
        {WC_LISTBOX, nullptr, V, 1000, 0, 0, 80, 60, nullptr},
        {WC_COMBOBOX, nullptr, V | CBS_DROPDOWNLIST, 1001, 100, 0, 80, 60, nullptr},
    };
    ASSERT_TRUE(load(items));
    for (ULONG id : {1000u, 1001u}) {
        SCOPED_TRACE(id);
        USHORT selNote = id == 1000 ? LN_SELECT : CBN_LBSELECT;
        // at is the index answered at the moment of the insert, not the final one. "b.example"
        // gets 0, "a.example" then goes before it at 0, "C.example" follows both at 2, and the
        // second "b.example" takes 2 behind its twin at 1. "0.last" goes to the end at 4 without
        // sorting, and the last row pushes everything after "a.example" up by one.
        struct Insert {
            SHORT where;
            const char* text;
            LONG at;
        } inserts[] = {
            {LIT_SORTASCENDING, "b.example", 0}, {LIT_SORTASCENDING, "a.example", 0}, {LIT_SORTASCENDING, "C.example", 2},
            {LIT_SORTASCENDING, "b.example", 2},  // an equal entry goes after its twin
            {LIT_END, "0.last", 4},               {1, "inserted", 1},
        };
        for (const auto& in : inserts)
            EXPECT_EQ(static_cast<LONG>(send(id, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(in.where)), MPFROMP(in.text))), in.at)
                << in.text;
        const char* order[] = {"a.example", "inserted", "b.example", "b.example", "C.example", "0.last"};
        ASSERT_EQ(LONGFROMMR(send(id, LM_QUERYITEMCOUNT)), 6u);
        for (USHORT i = 0; i < 6; ++i) {
            char buf[32];
            EXPECT_EQ(static_cast<LONG>(send(id, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof buf), MPFROMP(buf))),
                      static_cast<LONG>(std::strlen(order[i])));
            EXPECT_STREQ(buf, order[i]);
        }
        EXPECT_EQ(static_cast<SHORT>(send(id, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)))), LIT_NONE);
        EXPECT_EQ(static_cast<LONG>(send(id, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(9))), LIT_ERROR);
        // Searching: the next item from after the start that begins with the text, wrapping.
        EXPECT_EQ(static_cast<LONG>(send(id, LM_SEARCHSTRING, MPFROM2SHORT(0, static_cast<USHORT>(LIT_FIRST)), MPFROMP("B."))), 2);
        // The start item itself is passed over: from 2 the next match is the twin at 3, and from 3
        // the search wraps to the front and finds 2. The first search used a capital "B.", so case
        // does not matter.
        EXPECT_EQ(static_cast<LONG>(send(id, LM_SEARCHSTRING, MPFROM2SHORT(0, 2), MPFROMP("b."))), 3);
        EXPECT_EQ(static_cast<LONG>(send(id, LM_SEARCHSTRING, MPFROM2SHORT(0, 3), MPFROMP("b."))), 2);
        EXPECT_EQ(static_cast<SHORT>(send(id, LM_SEARCHSTRING, MPFROM2SHORT(0, 0), MPFROMP("zz"))), LIT_NONE);
        takeNotes();

        // Handles stay with their items when others come and go.
        send(id, LM_SETITEMHANDLE, MPFROMSHORT(2), MPFROMLONG(0xCCCCCC));
        send(id, LM_SELECTITEM, MPFROMSHORT(2), MPFROMLONG(TRUE));
        EXPECT_EQ(takeNotes(), (std::vector<Note>{{WM_CONTROL, static_cast<USHORT>(id), selNote}}));
        send(id, LM_SELECTITEM, MPFROMSHORT(2), MPFROMLONG(TRUE));
        EXPECT_TRUE(takeNotes().empty()) << "selecting the selected item again is no change";
        // The answer is the number of items left. The selected item moves from 2 to 1, and both
        // the selection and the handle set above have to be found there.
        EXPECT_EQ(static_cast<LONG>(send(id, LM_DELETEITEM, MPFROMSHORT(0))), 5);
        EXPECT_EQ(static_cast<SHORT>(send(id, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)))), 1);
        EXPECT_EQ(LONGFROMMR(send(id, LM_QUERYITEMHANDLE, MPFROMSHORT(1))), 0xCCCCCCu);
        // Replacing a text keeps the item's place; deleting the selected item leaves none.
        EXPECT_TRUE(send(id, LM_SETITEMTEXT, MPFROMSHORT(1), MPFROMP("zzz")));
        // The combo box displays the selected item's text, so replacing that text has to show at
        // once.
        if (id == 1001) {
            EXPECT_EQ(text(id), "zzz");
        }
        send(id, LM_DELETEITEM, MPFROMSHORT(1));
        EXPECT_EQ(static_cast<SHORT>(send(id, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)))), LIT_NONE);
        send(id, LM_SELECTITEM, MPFROMSHORT(0), MPFROMLONG(TRUE));
        send(id, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_NONE)), 0);
        // One note for selecting item 0 and one for clearing the selection with LIT_NONE. The list
        // was last emptied before the deletions and the text replacement, so the count also shows
        // that those sent none.
        EXPECT_EQ(takeNotes().size(), 2u);
        // Two of the six items are deleted by now, so index 7 is past the end and is refused.
        EXPECT_FALSE(send(id, LM_SELECTITEM, MPFROMSHORT(7), MPFROMLONG(TRUE)));
        send(id, LM_DELETEALL);
        EXPECT_EQ(LONGFROMMR(send(id, LM_QUERYITEMCOUNT)), 0u);
    }
}

TEST_F(Controls, NumericSpinButtonsClampAndNotifyChanges) {
    static const DLGITEM items[] = {{WC_SPINBUTTON, nullptr, V | SPBS_NUMERICONLY | SPBS_MASTER, 1003, 0, 0, 40, 10, nullptr}};
    ASSERT_TRUE(load(items));
    // The upper limit comes first, then the lower: the range is 1 to 10.
    send(1003, SPBM_SETLIMITS, MPFROMLONG(10), MPFROMLONG(1));
    EXPECT_EQ(text(1003), "1") << "the value comes into the limits";
    takeNotes();
    // A size of 0 in the low half of mp2 asks for the value as a LONG. It starts at -99, outside
    // the limits used here, so a query that writes nothing is noticed.
    auto value = [&](USHORT how, BOOL* valid = nullptr) {
        LONG v = -99;
        BOOL ok = static_cast<BOOL>(send(1003, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, how)));
        if (valid) *valid = ok;
        return v;
    };
    // Rows continue from the value before: 7 plus 3 reaches the top at 10, one more up wraps to 1,
    // and one down from there wraps back to 10. Setting 11 directly neither wraps nor clamps; it
    // is refused and the 7 stays.
    struct Case {
        ULONG msg;
        long mp1;
        BOOL answer;
        LONG after;
        bool notified;
    } cases[] = {
        {SPBM_SETCURRENTVALUE, 7, TRUE, 7, true},
        {SPBM_SETCURRENTVALUE, 7, TRUE, 7, false},
        {SPBM_SETCURRENTVALUE, 11, FALSE, 7, false},  // outside the limits: refused
        {SPBM_SPINUP, 3, TRUE, 10, true},
        {SPBM_SPINUP, 1, TRUE, 1, true},              // past the top it wraps to the bottom
        {SPBM_SPINDOWN, 1, TRUE, 10, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<BOOL>(send(1003, c.msg, MPFROMLONG(c.mp1))), c.answer);
        EXPECT_EQ(value(SPBQ_DONOTUPDATE), c.after);
        EXPECT_EQ(text(1003), std::to_string(c.after));
        std::vector<Note> want;
        if (c.notified) want.push_back({WM_CONTROL, 1003, SPBN_CHANGE});
        EXPECT_EQ(takeNotes(), want);
    }
    // Typed numbers: each keystroke notifies; a number out of range is taken as the nearest
    // limit by an always-updating query, left alone by the others.
    struct Typed {
        // The value also carries over between rows. A typed "250" becomes 10 under an
        // always-updating query, but under SPBQ_UPDATEIFVALID the value stays at the 1 of the row
        // before while the field goes on showing "250". The lone "-" is no number, so the earlier
        // 8 comes back.
        const char* typed;
        USHORT how;
        BOOL valid;
        LONG value;
        const char* shownAfter;
    } typedCases[] = {
        {"5", SPBQ_ALWAYSUPDATE, TRUE, 5, "5"},   {"250", SPBQ_ALWAYSUPDATE, FALSE, 10, "10"},
        {"0", SPBQ_ALWAYSUPDATE, FALSE, 1, "1"},  {"250", SPBQ_UPDATEIFVALID, FALSE, 1, "250"},
        {"8", SPBQ_UPDATEIFVALID, TRUE, 8, "8"},  {"-", SPBQ_ALWAYSUPDATE, FALSE, 8, "8"},
    };
    WinSetFocus(HWND_DESKTOP, item(1003));
    for (const auto& t : typedCases) {
        WinSetDlgItemText(dlg, 1003, "");
        // Emptying the field may notify as well, so its note is dropped before the keystrokes are
        // counted.
        takeNotes();
        type(t.typed);
        EXPECT_EQ(takeNotes().size(), std::strlen(t.typed)) << t.typed;
        BOOL valid = -1;
        EXPECT_EQ(value(t.how, &valid), t.value) << t.typed;
        EXPECT_EQ(valid, t.valid) << t.typed;
        EXPECT_EQ(text(1003), t.shownAfter) << t.typed;
        // Reached just by the row that leaves "250" in the field; the value is set to 1 again
        // before the next row types.
        if (t.how == SPBQ_UPDATEIFVALID && !t.valid) send(1003, SPBM_SETCURRENTVALUE, MPFROMLONG(1));
    }
    // The arrow keys spin.
    send(1003, SPBM_SETCURRENTVALUE, MPFROMLONG(4));
    key(VK_UP);
    EXPECT_EQ(value(SPBQ_DONOTUPDATE), 5);
    LONG up = 0, low = 0;
    send(1003, SPBM_QUERYLIMITS, MPFROMP(&up), MPFROMP(&low));
    EXPECT_EQ(up, 10);
    EXPECT_EQ(low, 1);
}

TEST_F(Controls, ReadOnlySpinButtonsCycleThroughTheirTexts) {
    static const DLGITEM items[] = {{WC_SPINBUTTON, nullptr, V | SPBS_READONLY | SPBS_JUSTLEFT, 1016, 0, 0, 70, 9, nullptr}};
    ASSERT_TRUE(load(items));
    static const char* const texts[] = {"None", "Shutdown", "Find/Shutdown", "Lock/Find/Shutdown", "All"};
    // With five texts the values are the indices 0 to 4, which is why setting 5 is refused further
    // down.
    EXPECT_TRUE(send(1016, SPBM_SETARRAY, MPFROMP(texts), MPFROMLONG(5)));
    EXPECT_EQ(text(1016), "None");
    EXPECT_TRUE(send(1016, SPBM_SETCURRENTVALUE, MPFROMLONG(2)));
    EXPECT_EQ(text(1016), "Find/Shutdown");
    EXPECT_FALSE(send(1016, SPBM_SETCURRENTVALUE, MPFROMLONG(5)));
    takeNotes();
    // Starts from index 2, so four single spins give 3, 4, then 0 past the end, then 1. The value
    // query below therefore answers index 1, the place of "Shutdown".
    const char* cycle[] = {"Lock/Find/Shutdown", "All", "None", "Shutdown"};
    for (const char* want : cycle) {
        send(1016, SPBM_SPINUP, MPFROMLONG(1));
        EXPECT_EQ(text(1016), want);
    }
    EXPECT_EQ(takeNotes(), std::vector<Note>(4, Note{WM_CONTROL, 1016, SPBN_CHANGE}));
    LONG index = -1;
    send(1016, SPBM_QUERYVALUE, MPFROMP(&index), MPFROM2SHORT(0, SPBQ_ALWAYSUPDATE));
    EXPECT_EQ(index, 1);
    // Nothing can be typed into it.
    WinSetFocus(HWND_DESKTOP, item(1016));
    type("3");
    // The program's way of setting text is refused too, even though 3 would be a valid index into
    // the array.
    WinSetDlgItemText(dlg, 1016, "3");
    EXPECT_EQ(text(1016), "Shutdown");
}

TEST_F(Controls, StaticTextsAndGroupBoxesTakeTextsAndNoFocus) {
    static const DLGITEM items[] = {
        {WC_STATIC, "Seconds", WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER, 1010, 0, 0, 28, 10, nullptr},
        {WC_STATIC, "Graph", WS_VISIBLE | SS_GROUPBOX, 1102, 0, 20, 68, 19, nullptr},
        {WC_BUTTON, "~Show", V | BS_AUTOCHECKBOX, 1005, 0, 50, 40, 10, nullptr},
    };
    ASSERT_TRUE(load(items));
    EXPECT_TRUE(WinSetDlgItemText(dlg, 1010, "None"));
    EXPECT_EQ(text(1010), "None");
    EXPECT_EQ(text(1102), "Graph");
    // The two static items come first in the table, but the focus goes past them to the check box,
    // the one item with WS_TABSTOP.
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), item(1005)) << "the first control that takes the focus";
    EXPECT_TRUE(takeNotes().empty());
}

TEST_F(Controls, NotebookKeepsPagesInOrderAndShowsOnlyTheTopOne) {
    static const DLGITEM items[] = {{WC_NOTEBOOK, nullptr, V | BKS_TABBEDDIALOG, 1000, 0, 16, 200, 80, nullptr}};
    ASSERT_TRUE(load(items));
    HWND book = item(1000);
    // rel is the page that BKA_NEXT inserts after; the calls with BKA_FIRST and BKA_LAST pass 0.
    // The answer is the new page's id, or 0 when the insert fails.
    auto insert = [&](ULONG rel, USHORT order) {
        return LONGFROMMR(WinSendMsg(book, BKM_INSERTPAGE, MPFROMLONG(static_cast<long>(rel)),
                                     MPFROM2SHORT(BKA_MAJOR | BKA_AUTOPAGESIZE, order)));
    };
    // The initializers run from left to right and the order matters: a, then c behind it, then b
    // between them, then first in front, giving first, a, b, c.
    ULONG a = insert(0, BKA_LAST), c = insert(0, BKA_LAST), b = insert(a, BKA_NEXT), first = insert(0, BKA_FIRST);
    ASSERT_TRUE(a && b && c && first);
    EXPECT_EQ(insert(999, BKA_NEXT), 0u) << "after a page that is not there";
    ULONG want[] = {first, a, b, c};
    // Walks the pages from the first by asking for the one after the last answer. The walk ends
    // with 0, which is checked after the loop so that an extra page would be found.
    ULONG id = LONGFROMMR(WinSendMsg(book, BKM_QUERYPAGEID, 0, MPFROM2SHORT(BKA_FIRST, 0)));
    for (ULONG w : want) {
        EXPECT_EQ(id, w);
        id = LONGFROMMR(WinSendMsg(book, BKM_QUERYPAGEID, MPFROMLONG(static_cast<long>(id)), MPFROM2SHORT(BKA_NEXT, 0)));
    }
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(book, BKM_QUERYPAGECOUNT, 0, 0)), 4u);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(book, BKM_QUERYTOPPAGEID, 0, 0)), a) << "the first page inserted is on top";

    // Page windows: each laid out in the page area, only the top one shown.
    static const DLGITEM none[] = {{WC_STATIC, "x", WS_VISIBLE | SS_TEXT, 1, 0, 0, 10, 10, nullptr}};
    static DLGTEMPLATE pageT{9001, nullptr, 0, 0, 0, 0, 150, 50, "8.Helv", none, 1};
    registerDialogTemplate(9001, &pageT);
    // The dialog is the parent and the notebook the owner, so page and notebook positions are both
    // relative to the dialog and can be compared directly below.
    HWND pa = WinLoadDlg(dlg, book, dlgtest::recordingProc, 0, 9001, nullptr);
    HWND pb = WinLoadDlg(dlg, book, dlgtest::recordingProc, 0, 9001, nullptr);
    ASSERT_TRUE(pa && pb);
    EXPECT_FALSE(WinIsWindowVisible(pa)) << "pages are loaded hidden";
    EXPECT_TRUE(WinSendMsg(book, BKM_SETPAGEWINDOWHWND, MPFROMLONG(static_cast<long>(a)), MPFROMHWND(pa)));
    EXPECT_TRUE(WinSendMsg(book, BKM_SETPAGEWINDOWHWND, MPFROMLONG(static_cast<long>(b)), MPFROMHWND(pb)));
    // A window counts as visible only if its parents are too, so the dialog must be shown before
    // the top page can report itself visible.
    WinShowWindow(dlg, TRUE);
    EXPECT_EQ(HWNDFROMMP(WinSendMsg(book, BKM_QUERYPAGEWINDOWHWND, MPFROMLONG(static_cast<long>(b)), 0)), pb);
    EXPECT_TRUE(WinIsWindowVisible(pa));
    EXPECT_FALSE(WinIsWindowVisible(pb));
    SWP nb, pg;
    WinQueryWindowPos(book, &nb);
    WinQueryWindowPos(pa, &pg);
    EXPECT_GT(pg.x, nb.x);
    EXPECT_GT(pg.y, nb.y);
    EXPECT_LT(pg.x + pg.cx, nb.x + nb.cx);
    EXPECT_LT(pg.y + pg.cy, nb.y + nb.cy) << "the tab row stays above the page";
    takeNotes();
    // Turning the page hides one page window, shows the other and sends a single note. An id that
    // belongs to no page is refused.
    EXPECT_TRUE(WinSendMsg(book, BKM_TURNTOPAGE, MPFROMLONG(static_cast<long>(b)), 0));
    EXPECT_FALSE(WinIsWindowVisible(pa));
    EXPECT_TRUE(WinIsWindowVisible(pb));
    EXPECT_EQ(takeNotes(), (std::vector<Note>{{WM_CONTROL, 1000, BKN_PAGESELECTED}}));
    EXPECT_FALSE(WinSendMsg(book, BKM_TURNTOPAGE, MPFROMLONG(999), 0));

    // Tab texts, colours and the tab size.
    EXPECT_TRUE(WinSendMsg(book, BKM_SETTABTEXT, MPFROMLONG(static_cast<long>(b)), MPFROMP("TCP/IP traffic")));
    char buf[32];
    BOOKTEXT bt{buf, sizeof buf};
    // The answer is the length without the terminator, 14 for "TCP/IP traffic".
    EXPECT_EQ(LONGFROMMR(WinSendMsg(book, BKM_QUERYTABTEXT, MPFROMLONG(static_cast<long>(b)), MPFROMP(&bt))), 14u);
    EXPECT_STREQ(buf, "TCP/IP traffic");
    EXPECT_TRUE(WinSendMsg(book, BKM_SETNOTEBOOKCOLORS, MPFROMLONG(SYSCLR_DIALOGBACKGROUND), MPFROMLONG(BKA_BACKGROUNDPAGECOLORINDEX)));
    EXPECT_TRUE(WinSendMsg(book, BKM_SETDIMENSIONS, MPFROM2SHORT(60, 30), MPFROMSHORT(BKA_MAJORTAB)));
    SWP pg2;
    // Read after the tab size was set, because that lays the page out again. Positions count
    // upwards, so y + cy is the top edge: the page's top lies 32 below the notebook's, 30 for the
    // tab row and 2 more.
    WinQueryWindowPos(pb, &pg2);
    WinQueryWindowPos(book, &nb);  // sized to the new tab row
    EXPECT_EQ(pg2.y + pg2.cy, nb.y + nb.cy - 30 - 2) << "the page starts below a tab row of the height set";
    // TearDown removes kTestDialog alone, so the page template has to be taken out here.
    registerDialogTemplate(9001, nullptr);
}

}  // namespace

namespace {

// What a toolkit widget reports goes through the same rules as the messages.
TEST_F(Controls, WhatTheUserDoesInAWidgetFollowsTheControlsRules) {
    static const DLGITEM items[] = {
        {WC_BUTTON, "Graph", V | BS_AUTO3STATE, 1002, 0, 0, 60, 10, nullptr},
        {WC_BUTTON, "A", V | WS_GROUP | BS_AUTORADIOBUTTON, 1008, 0, 10, 60, 10, nullptr},
        {WC_BUTTON, "B", V | BS_AUTORADIOBUTTON, 1009, 0, 20, 60, 10, nullptr},
        {WC_ENTRYFIELD, "", V | ES_DIGITSONLY, 1021, 0, 30, 20, 8, nullptr},
        {WC_LISTBOX, nullptr, V, 1000, 70, 0, 60, 40, nullptr},
        {WC_SPINBUTTON, nullptr, V | SPBS_NUMERICONLY, 1003, 0, 50, 30, 10, nullptr},
        {WC_NOTEBOOK, nullptr, V, 1100, 0, 60, 150, 30, nullptr},
    };
    ASSERT_TRUE(load(items));
    send(1000, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP("one"));
    send(1000, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP("two"));
    send(1003, SPBM_SETLIMITS, MPFROMLONG(999), MPFROMLONG(10));
    HWND book = item(1100);
    ULONG p1 = LONGFROMMR(WinSendMsg(book, BKM_INSERTPAGE, 0, MPFROM2SHORT(BKA_MAJOR, BKA_LAST)));
    ULONG p2 = LONGFROMMR(WinSendMsg(book, BKM_INSERTPAGE, 0, MPFROM2SHORT(BKA_MAJOR, BKA_LAST)));
    // Drops anything the inserts and limits above caused; from here the notes run on to a single
    // comparison at the end.
    takeNotes();

    pm::inputControlPressed(item(1002));
    pm::inputControlPressed(item(1002));
    EXPECT_EQ(WinQueryButtonCheckstate(dlg, 1002), 2);
    // Checked by the program, so it adds no note. The press on the other radio button then has to
    // uncheck it, which is not reported either.
    WinCheckButton(dlg, 1008, 1);
    pm::inputControlPressed(item(1009));
    EXPECT_EQ(WinQueryButtonCheckstate(dlg, 1008), 0);
    EXPECT_EQ(WinQueryButtonCheckstate(dlg, 1009), 1);
    pm::inputControlText(item(1021), "11a0");
    EXPECT_EQ(text(1021), "110");
    pm::inputControlSelect(item(1000), 1);
    EXPECT_EQ(static_cast<SHORT>(send(1000, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)))), 1);
    // Unlike SPBM_SETCURRENTVALUE, which refuses a value outside the limits, a value coming from
    // the widget is pulled to the nearest one: 5000 becomes 999.
    pm::inputControlValue(item(1003), 5000);
    EXPECT_EQ(text(1003), "999") << "a value past the limit is taken as the limit";
    // For a notebook the selection is the zero-based place of the page, so 1 means the second
    // page, p2.
    pm::inputControlSelect(book, 1);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(book, BKM_QUERYTOPPAGEID, 0, 0)), p2);
    EXPECT_NE(p1, p2);
    // One note per user action, in the order the actions were made, whichever kind of control they
    // came from.
    EXPECT_EQ(takeNotes(), (std::vector<Note>{{WM_CONTROL, 1002, BN_CLICKED},
                                              {WM_CONTROL, 1002, BN_CLICKED},
                                              {WM_CONTROL, 1009, BN_CLICKED},
                                              {WM_CONTROL, 1021, EN_CHANGE},
                                              {WM_CONTROL, 1000, LN_SELECT},
                                              {WM_CONTROL, 1003, SPBN_CHANGE},
                                              {WM_CONTROL, 1100, BKN_PAGESELECTED}}));
    pm::inputControlFocus(item(1021));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), item(1021));
}

}  // namespace
