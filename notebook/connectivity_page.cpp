// The Connectivity page: the monitored sites, the pass interval and what an unreachable site
// does. The list edits the notebook's private copy, editedSiteList, which Apply rebuilds.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/settings.h"
#include "notebook/notebook.h"
#include "notebook/page_support.h"
#include "notebook/pages.h"
#include "pm/dlg/controls.h"
#include "pm/dlg/dialogs.h"
#include "pm/win/win.h"

namespace cn = connectivity_page;

namespace {

constexpr const char* kChooserTitle = "File to execute";
constexpr const char* kProgramPattern = "*.exe";

using SiteText = char[kStoredTextLength + 1];

MRESULT sites(HWND page, ULONG msg, MPARAM mp1 = 0, MPARAM mp2 = 0) { return WinSendDlgItemMsg(page, cn::Sites, msg, mp1, mp2); }

SHORT selectedSite(HWND page) {
    return static_cast<SHORT>(SHORT1FROMMR(sites(page, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)))));
}

// The entry field's text, at most 260 characters. A line feed would split the entry in two in
// the stored list, so line breaks that came in with pasted text become blanks.
void siteEntryText(HWND page, SiteText& text) {
    text[0] = 0;
    WinQueryDlgItemText(page, cn::Site, sizeof text, text);
    for (char* p = text; *p; ++p)
        if (*p == '\n' || *p == '\r') *p = ' ';
}

void enableRunProgram(HWND page, bool enable) {
    enableControls(page, {cn::RunProgram, cn::ChooseRunProgram, cn::RunParameters}, enable);
}

bool hasVisibleByte(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p > 32) return true;
    return false;
}

// Sites read that the list had no room for: Apply writes them back after the listed ones.
std::string unlistedSites;

// Fills the list from editedSiteList in one go, each site in its sorted place. A line with
// nothing on it is no site and goes.
void fillSites(HWND page) {
    std::vector<std::string> entries;
    const char* p = editedSiteList ? editedSiteList : "";
    while (*p) {
        const char* end = std::strchr(p, '\n');
        const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
        std::string entry(p, length < static_cast<size_t>(kStoredTextLength) ? length : kStoredTextLength);
        if (hasVisibleByte(entry.c_str())) entries.push_back(std::move(entry));
        p += length;
        if (*p == '\n') ++p;
    }
    std::vector<const char*> texts;
    texts.reserve(entries.size());
    for (const std::string& e : entries) texts.push_back(e.c_str());
    LBOXINFO info = {LIT_SORTASCENDING, static_cast<ULONG>(texts.size()), 0, 0};
    const ULONG listed = texts.empty() ? 0 : LONGFROMMR(sites(page, LM_INSERTMULTITEMS, MPFROMP(&info), MPFROMP(texts.data())));
    unlistedSites.clear();
    for (size_t i = listed; i < entries.size(); ++i) unlistedSites += entries[i] + '\n';
}

MRESULT siteEntryProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
PFNWP entryFieldProc = nullptr;
// The site field holds what the user typed (not a selected site put there), not yet in the list.
bool siteTyped = false;
bool fillingSiteField = false;

void init(HWND page) {
    checkFrom(page, cn::Run, Settings.iConnRunProg);
    checkFrom(page, cn::Beep, Settings.iConnBeep);
    checkFrom(page, cn::Notify, Settings.iConnNotify);
    WinSetToolTip(WinWindowFromID(page, cn::RunParameters),
                  "The program's parameters; \"%s\" stands for the site");
    setEntry(page, cn::RunProgram, kLongFieldLimit, Settings.cConnRunProg);
    setEntry(page, cn::RunParameters, kLongFieldLimit, Settings.cConnProgParm);
    WinSendDlgItemMsg(page, cn::Site, EM_SETTEXTLIMIT, MPFROMSHORT(static_cast<USHORT>(kLongFieldLimit)), 0);
    setSpin(page, cn::Interval, 1, 999, Settings.iConnInterval);
    fillSites(page);
    enableControls(page, {cn::Add, cn::Del, cn::Update}, false);
    siteTyped = false;
    // Enter in the site field adds or updates the site instead of closing the notebook.
    if (HWND site = WinWindowFromID(page, cn::Site)) {
        PFNWP was = WinSubclassWindow(site, siteEntryProc);
        if (was && was != siteEntryProc) entryFieldProc = was;
    }
    enableRunProgram(page, Settings.iConnRunProg != 0);
}

void control(HWND page, USHORT id, USHORT code) {
    if (id == cn::Sites && code == LN_SELECT) {
        WinEnableControl(page, cn::Del, TRUE);
        const SHORT item = selectedSite(page);
        if (item != LIT_NONE) {
            SiteText text = {};
            sites(page, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(item), sizeof text), MPFROMP(text));
            fillingSiteField = true;
            WinSetDlgItemText(page, cn::Site, text);
            fillingSiteField = false;
            siteTyped = false;
            // Putting the text in raised EN_CHANGE, which enabled "Add": what stands there is the
            // selected site, so neither adding nor updating it makes sense until it is edited.
            enableControls(page, {cn::Add, cn::Update}, false);
        }
    } else if (id == cn::Run && code == BN_CLICKED) {
        enableRunProgram(page, checkedState(page, cn::Run) != 0);
    } else if (id == cn::Site && code == EN_CHANGE) {
        SiteText text;
        siteEntryText(page, text);
        // A blank entry is no site: neither added nor put in place of one.
        const BOOL site = hasVisibleByte(text) ? TRUE : FALSE;
        WinEnableControl(page, cn::Add, site);
        if (!fillingSiteField) siteTyped = true;
        if (selectedSite(page) != LIT_NONE) WinEnableControl(page, cn::Update, site);
    }
}

// After a change of the list the keyboard stays in the site field, ready for the next site.
void focusSiteField(HWND page) {
    HWND site = WinWindowFromID(page, cn::Site);
    HWND focus = WinQueryFocus(HWND_DESKTOP);
    // Only when the keyboard is on this page (or was on the button just disabled).
    if (site && (!focus || WinQueryWindow(focus, QW_PARENT) == page)) WinSetFocus(HWND_DESKTOP, site);
}

void addSite(HWND page) {
    SiteText text;
    siteEntryText(page, text);
    if (!hasVisibleByte(text)) return;
    sites(page, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_SORTASCENDING)), MPFROMP(text));
    enableControls(page, {cn::Add, cn::Del, cn::Update}, false);
    siteTyped = false;
    focusSiteField(page);
}

void deleteSite(HWND page) {
    const SHORT item = selectedSite(page);
    if (item != LIT_NONE) sites(page, LM_DELETEITEM, MPFROMSHORT(static_cast<USHORT>(item)));
    enableControls(page, {cn::Del, cn::Update}, false);
    // The text in the field is no longer in the list: it can be added again.
    SiteText text;
    siteEntryText(page, text);
    WinEnableControl(page, cn::Add, hasVisibleByte(text) ? TRUE : FALSE);
    focusSiteField(page);
}

void updateSite(HWND page) {
    const SHORT item = selectedSite(page);
    if (item != LIT_NONE) {
        SiteText text;
        siteEntryText(page, text);
        if (!hasVisibleByte(text)) return;
        // In place: the list is not sorted again.
        sites(page, LM_SETITEMTEXT, MPFROMSHORT(static_cast<USHORT>(item)), MPFROMP(text));
    }
    enableControls(page, {cn::Add, cn::Update}, false);
    siteTyped = false;
    focusSiteField(page);
}

// A site typed but not yet in the list goes in as Add or Update would put it: Update where a
// listed site was selected and edited, Add otherwise.
bool commitTypedSite(HWND page) {
    if (WinIsWindowEnabled(WinWindowFromID(page, cn::Update))) {
        updateSite(page);
        return true;
    }
    if (WinIsWindowEnabled(WinWindowFromID(page, cn::Add))) {
        addSite(page);
        return true;
    }
    return false;
}

MRESULT siteEntryProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CHAR) {
        USHORT fs = SHORT1FROMMP(mp1);
        USHORT vk = (fs & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
        if (!(fs & KC_KEYUP) && (vk == VK_ENTER || vk == VK_NEWLINE)) {
            commitTypedSite(WinQueryWindow(hwnd, QW_PARENT));
            return MRFROMLONG(TRUE);
        }
    }
    return entryFieldProc ? entryFieldProc(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The list, item by item in list order, each followed by a line feed, then the sites the list
// had no room for; null without memory.
char* buildSiteList(HWND page) {
    const LONG count = static_cast<LONG>(SHORT1FROMMR(sites(page, LM_QUERYITEMCOUNT)));
    size_t total = unlistedSites.size();
    for (LONG i = 0; i < count; ++i)
        total += SHORT1FROMMR(sites(page, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(static_cast<USHORT>(i)))) + 1;
    char* text = static_cast<char*>(std::malloc(total + 1));
    if (!text) return nullptr;
    size_t at = 0;
    for (LONG i = 0; i < count; ++i) {
        // The item and its line feed fit, as measured; an item never comes near 64 KiB.
        const size_t room = total - at < 0xFFFF ? total - at : 0xFFFF;
        text[at] = 0;
        sites(page, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), static_cast<USHORT>(room)), MPFROMP(text + at));
        at += std::strlen(text + at);
        text[at++] = '\n';
    }
    std::memcpy(text + at, unlistedSites.data(), unlistedSites.size());
    at += unlistedSites.size();
    text[at] = 0;
    return text;
}

void apply(HWND page) {
    // What was typed into the site field and not yet added is not lost.
    if (siteTyped) commitTypedSite(page);
    storeEntry(page, cn::RunProgram, Settings.cConnRunProg);
    storeEntry(page, cn::RunParameters, Settings.cConnProgParm);
    Settings.iConnInterval = querySpinValue(page, cn::Interval);
    Settings.iConnRunProg = checkedState(page, cn::Run);
    Settings.iConnBeep = checkedState(page, cn::Beep);
    Settings.iConnNotify = checkedState(page, cn::Notify);
    // Without memory for the new text the list edited so far stays in force.
    if (char* rebuilt = buildSiteList(page)) {
        std::free(editedSiteList);
        editedSiteList = rebuilt;
    }
}

}  // namespace

MRESULT connectivityPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        init(page);
        return 0;
    case WM_CONTROL:
        control(page, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
        return 0;
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case cn::Add:
            addSite(page);
            break;
        case cn::Del:
            deleteSite(page);
            break;
        case cn::Update:
            updateSite(page);
            break;
        case cn::ChooseRunProgram:
            chooseProgramFile(page, cn::RunProgram, kChooserTitle, kProgramPattern);
            break;
        case IDC_APPLY:
            apply(page);
            break;
        default:
            break;
        }
        return 0;
    default:
        return pageDefault(page, msg, mp1, mp2);
    }
}
