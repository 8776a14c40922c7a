/*
 * Creates the main window as a tree of split containers with panes as leaves, and keeps it laid
 * out. createWindowTree walks the WindowDef tables from mainFrameDef down; each container is a
 * frame window with a SplitState in window word 0, and its client is the splitter bar.
 * splitFrameProc handles the frame messages: it adds the children to the frame's controls and
 * divides the client area among first child, bar and second child. The split functions at the end
 * change the SplitState; those that need a new layout send WM_UPDATEFRAME. Both kinds of record in
 * word 0 are freed when their window is destroyed.
 */
#include "ui/window_tree.h"

#include <cstdlib>
#include <cstring>

#include "core/ids.h"
#include "pm/dlg/controls.h"
#include "pm/win/win.h"
#include "ui/client_window.h"
#include "ui/splitter_bar.h"

namespace {

// User buttons leave the drawing to the program, and a click does not give them the focus.
constexpr ULONG kPaneStyle = BS_USERBUTTON | BS_NOPOINTERFOCUS | BS_NOBORDER;

const WindowDef cpuPaneDef{WD_PLAIN, WC_BUTTON, "", kPaneStyle, ID_CPU_PANE, nullptr, nullptr, paneProc, nullptr, 0};
const WindowDef trafficPaneDef{WD_PLAIN, WC_BUTTON, "", kPaneStyle, ID_TRAFFIC_PANE, nullptr, nullptr, paneProc, nullptr, 0};
const WindowDef memoryPaneDef{WD_PLAIN, WC_BUTTON, "", kPaneStyle, ID_MEMORY_PANE, nullptr, nullptr, paneProc, nullptr, 0};
const WindowDef mailPaneDef{WD_PLAIN, WC_BUTTON, "", kPaneStyle, ID_MAIL_PANE, nullptr, nullptr, paneProc, nullptr, 0};

const WindowDef cpuTrafficDef{SPS_SIDEBYSIDE | SPS_BAR | WD_SPLIT(6), nullptr, "", FCF_NOBYTEALIGN,
                              ID_SPLIT_CPU_TRAFFIC, &cpuPaneDef, &trafficPaneDef, splitFrameProc, mainClientProc, 0};
const WindowDef memoryMailDef{SPS_SIDEBYSIDE | SPS_BAR | WD_SPLIT(8), nullptr, "", FCF_NOBYTEALIGN,
                              ID_SPLIT_MEMORY_MAIL, &memoryPaneDef, &mailPaneDef, splitFrameProc, mainClientProc, 0};

SplitState* stateOf(HWND container) { return splitState(container); }

USHORT idOf(HWND hwnd) { return hwnd ? WinQueryWindowUShort(hwnd, QWS_ID) : 0; }

// Lets the replaced frame procedure place the ordinary frame controls, then appends an entry to
// the SWP array for each visible child and reduces the client's entry to the bar. Returns the new
// number of entries, which must match what WM_QUERYFRAMECTLCOUNT announced.
MRESULT formatFrame(HWND hwnd, SplitState* s, MPARAM mp1, MPARAM mp2) {
    MRESULT r = s->previousFrameProc(hwnd, WM_FORMATFRAME, mp1, mp2);
    LONG n = static_cast<LONG>(LONGFROMMR(r));
    if (!s->firstChild && !s->secondChild) return MRFROMLONG(n);
    auto* swp = static_cast<SWP*>(PVOIDFROMMP(mp1));
    if (!swp) return MRFROMLONG(n);
    HWND client = WinWindowFromID(hwnd, FID_CLIENT);
    LONG c = -1;
    for (LONG i = 0; i < n; ++i)
        if (swp[i].hwnd == client) c = i;
    // Without a client entry there is no area to divide.
    if (c < 0) return MRFROMLONG(n);
    // A reference, so later changes to cl resize the client itself. The full area is recorded
    // first because dragBar needs it as its boundary.
    SWP& cl = swp[c];
    s->clientLeft = cl.x;
    s->clientBottom = cl.y;
    s->clientRight = cl.x + cl.cx;
    s->clientTop = cl.y + cl.cy;

    bool firstOk = s->firstChild && !(s->flags & SPS_HIDEFIRST);
    bool secondOk = s->secondChild && !(s->flags & SPS_HIDESECOND);
    if (firstOk && secondOk) {
        SWP& a = swp[n];
        SWP& b = swp[n + 1];
        // Both children start as copies of the whole client area, so only the coordinate along the
        // split has to be set below. This must happen before cl shrinks to the bar.
        a = cl;
        b = cl;
        a.fl |= SWP_SIZE | SWP_MOVE;
        b.fl |= SWP_SIZE | SWP_MOVE;
        a.hwndInsertBehind = HWND_TOP;
        b.hwndInsertBehind = HWND_TOP;
        a.hwnd = s->firstChild;
        b.hwnd = s->secondChild;
        bool sideBySide = s->flags & 0x01;
        LONG start = sideBySide ? cl.x : cl.y;
        LONG length = sideBySide ? cl.cx : cl.cy;
        LONG firstLen, secondLen;
        // A fixed size applies only with SPS_FIXED, one of the two side flags and a size above 0;
        // otherwise the percentage decides.
        if ((s->flags & SPS_FIXED) && (s->flags & (SPS_FIXEDFIRST | SPS_FIXEDSECOND)) && s->fixedSize > 0) {
            if (s->flags & SPS_FIXEDFIRST) {
                firstLen = s->fixedSize;
                secondLen = length - s->fixedSize;
            } else {
                firstLen = length - s->fixedSize;
                secondLen = s->fixedSize;
            }
        } else {
            // The division cuts, and the second child gets the rest, so no pixel is lost. With a
            // length of 201 and 60 percent the first gets 120 and the second 81; a bar then takes
            // 3 of these, sits at 120 to 122, and the second child starts at 123 with 78.
            firstLen = length * s->percent / 100;
            secondLen = length - firstLen;
        }
        LONG barLen = 0;
        // The 3 pixels match the three lines that the bar draws.
        if (s->flags & SPS_BAR) {
            barLen = 3;
            if (s->flags & SPS_FIXEDFIRST)
                firstLen -= 3;
            else
                secondLen -= 3;
        }
        LONG barStart = start + firstLen;
        LONG secondStart = start + firstLen + barLen;
        if (sideBySide) {
            a.x = start;
            a.cx = firstLen;
            b.x = secondStart;
            b.cx = secondLen;
            // Without SPS_BAR the client keeps its place but gets no width, so it disappears.
            if (s->flags & SPS_BAR) cl.x = barStart;
            cl.cx = barLen;
        } else {
            a.y = start;
            a.cy = firstLen;
            b.y = secondStart;
            b.cy = secondLen;
            if (s->flags & SPS_BAR) cl.y = barStart;
            cl.cy = barLen;
        }
        return MRFROMLONG(n + 2);
    }
    // With no child to show, only the client entry remains, flattened to height 0.
    if (!firstOk && !secondOk) {
        cl.cy = 0;
        return MRFROMLONG(n);
    }
    // A child on its own takes the whole client area, and the bar vanishes with height 0. Copy
    // first, then flatten: the other way round the child would get no height either.
    SWP& a = swp[n];
    a = cl;
    a.fl |= SWP_SIZE | SWP_MOVE;
    a.hwndInsertBehind = HWND_TOP;
    a.hwnd = secondOk ? s->secondChild : s->firstChild;
    cl.cy = 0;
    return MRFROMLONG(n + 1);
}

}  // namespace

// Root of the tree: two containers side by side, each holding two panes. Because the nodes point
// to their children, the tables are defined from the leaves up.
const WindowDef mainFrameDef{SPS_SIDEBYSIDE | SPS_BAR | WD_SPLIT(5),
                             nullptr,
                             "Tarvex Monitor",
                             FCF_SIZEBORDER | FCF_TASKLIST | FCF_NOBYTEALIGN | FCF_ICON,
                             ID_MAINFRAME,
                             &cpuTrafficDef,
                             &memoryMailDef,
                             splitFrameProc,
                             mainClientProc,
                             0};

SplitState* splitState(HWND container) {
    // Only containers (frames) carry a SplitState in word 0; a pane's word 0 is its SubclassRecord.
    char cls[8];
    if (!WinQueryClassName(container, sizeof cls, cls) || std::strcmp(cls, WC_FRAME) != 0) return nullptr;
    return static_cast<SplitState*>(WinQueryWindowPtr(container, 0));
}

// Passes a message on to the procedure that a window had before it was subclassed, or to the
// default one if the window has no record. On WM_DESTROY the replaced procedure runs first and the
// record is freed after it, so it has to be the last use of the record.
MRESULT callReplacedProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    auto* rec = static_cast<SubclassRecord*>(WinQueryWindowPtr(hwnd, 0));
    MRESULT r = rec && rec->replaced ? rec->replaced(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
    if (msg == WM_DESTROY && rec) {
        // The record goes with its window; whatever still reaches the window goes to the default.
        WinSetWindowPtr(hwnd, 0, nullptr);
        std::free(rec);
    }
    return r;
}

// Creates the window of a node and, for a container, everything below it. Returns 0 for a null or
// WD_NONE node and on failure; a container treats such a child as absent.
HWND createWindowTree(const WindowDef* node, HWND parent, HWND owner) {
    if (!node) return 0;
    ULONG kind = node->flags & 0x03;
    if (kind == WD_PLAIN) {
        HWND w = WinCreateWindow(parent, node->cls, node->text, node->style, 0, 0, 0, 0, owner, HWND_TOP, node->id,
                                 nullptr, nullptr);
        if (w && node->procedure) {
            auto* rec = static_cast<SubclassRecord*>(std::calloc(1, sizeof(SubclassRecord)));
            if (!rec) return w;
            // The old procedure is known only once the window is subclassed, so the record is
            // attached afterwards. For a message arriving in between, callReplacedProc finds no
            // record and uses the default procedure.
            rec->replaced = WinSubclassWindow(w, node->procedure);
            WinSetWindowPtr(w, 0, rec);
        }
        return w;
    }
    if (kind == WD_NONE) return 0;

    auto* s = static_cast<SplitState*>(std::calloc(1, sizeof(SplitState)));
    if (!s) return 0;
    s->flags = node->flags & 0x3F;
    s->fixedSize = (node->flags & (SPS_FIXED | SPS_FIXEDFIRST | SPS_FIXEDSECOND)) ? node->fixedSize : 0;
    // Bits 8 to 11 hold the first child's share in tenths: 6 gives 60 percent. A value outside 1
    // to 9 gives an even split.
    ULONG split = (node->flags >> 8) & 0xF;
    s->percent = (split >= 1 && split <= 9) ? static_cast<LONG>(split * 10) : 50;

    ULONG fcf = node->style;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(parent, WS_VISIBLE, &fcf, SPLITTER_BAR_CLASS, node->text, 0, 0, node->id, &client);
    // No window holds the state yet, so it is freed here.
    if (!frame) {
        std::free(s);
        return 0;
    }
    s->client = client;
    s->previousFrameProc = WinSubclassWindow(frame, node->procedure ? node->procedure : splitFrameProc);
    if (node->clientProcedure) {
        auto* rec = static_cast<SubclassRecord*>(std::calloc(1, sizeof(SubclassRecord)));
        if (!rec) {
            std::free(s);
            return frame;
        }
        rec->replaced = WinSubclassWindow(client, node->clientProcedure);
        WinSetWindowPtr(client, 0, rec);
    }
    // The outermost call has no owner and passes its own frame down, so all windows below, at any
    // depth, are owned by the main frame. Controls notify their owner, so the panes report to that
    // frame and not to the nested container they lie in.
    if (owner)
        WinSetOwner(client, owner);
    else
        owner = frame;
    s->firstChild = createWindowTree(node->first, frame, owner);
    s->secondChild = createWindowTree(node->second, frame, owner);
    // Attached last: until now splitFrameProc finds no state and answers 0, so no layout runs on a
    // half-built container. From here on WM_DESTROY frees the state.
    WinSetWindowPtr(frame, 0, s);
    return frame;
}

// Frame procedure of all the containers. Messages it does not handle go to the procedure it
// replaced, which is kept in the SplitState; without that state there is nothing to call and the
// answer is 0.
MRESULT splitFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    SplitState* s = stateOf(hwnd);
    if (!s) return 0;
    switch (msg) {
    case WM_DESTROY: {
        // The container's children are destroyed after it and find it without SplitState.
        MRESULT r = s->previousFrameProc(hwnd, msg, mp1, mp2);
        WinSetWindowPtr(hwnd, 0, nullptr);
        std::free(s);
        return r;
    }
    case WM_FORMATFRAME: return formatFrame(hwnd, s, mp1, mp2);
    // The system sizes the SWP array for WM_FORMATFRAME by this count, so the two tests must stay
    // the same as firstOk and secondOk in formatFrame. Counting too few would let formatFrame
    // write past the array.
    case WM_QUERYFRAMECTLCOUNT: {
        LONG n = static_cast<LONG>(LONGFROMMR(s->previousFrameProc(hwnd, msg, mp1, mp2)));
        if (s->firstChild && !(s->flags & SPS_HIDEFIRST)) ++n;
        if (s->secondChild && !(s->flags & SPS_HIDESECOND)) ++n;
        return MRFROMLONG(n);
    }
    case WM_QUERYTRACKINFO: {
        MRESULT r = s->previousFrameProc(hwnd, msg, mp1, mp2);
        // Adjusts what the replaced procedure has filled in. The wide boundary lets the frame be
        // moved partly off the screen, and the minimum size becomes a square 8 less than the
        // former minimum height: 40 becomes 32 by 32.
        if (auto* ti = static_cast<TRACKINFO*>(PVOIDFROMMP(mp2))) {
            ti->rclBoundary = RECTL{-30000, -30000, 30000, 30000};
            ti->ptlMinTrackSize.y -= 8;
            ti->ptlMinTrackSize.x = ti->ptlMinTrackSize.y;
        }
        return r;
    }
    // Searches in a fixed order: this container, the first child, the tree below it, then the same
    // for the second. The first match wins, and a 0 from a subtree lets the search go on.
    case SPM_FINDWINDOW: {
        USHORT id = SHORT1FROMMP(mp1);
        if (idOf(hwnd) == id) return MRFROMLONG(static_cast<long>(hwnd));
        if (s->firstChild && idOf(s->firstChild) == id) return static_cast<MRESULT>(s->firstChild);
        if (MRESULT r = WinSendMsg(s->firstChild, SPM_FINDWINDOW, mp1, mp2)) return r;
        if (s->secondChild && idOf(s->secondChild) == id) return static_cast<MRESULT>(s->secondChild);
        return WinSendMsg(s->secondChild, SPM_FINDWINDOW, mp1, mp2);
    }
    // The same walk, but the answer is the container that holds the window. Asked for its own id,
    // a container answers 0, and the container above it, which compares its children's ids first,
    // gives the handle.
    case SPM_FINDCONTAINER: {
        USHORT id = SHORT1FROMMP(mp1);
        if (idOf(hwnd) == id) return 0;
        if (s->firstChild && idOf(s->firstChild) == id) return static_cast<MRESULT>(hwnd);
        if (MRESULT r = WinSendMsg(s->firstChild, SPM_FINDCONTAINER, mp1, mp2)) return r;
        if (s->secondChild && idOf(s->secondChild) == id) return static_cast<MRESULT>(hwnd);
        return WinSendMsg(s->secondChild, SPM_FINDCONTAINER, mp1, mp2);
    }
    default: return s->previousFrameProc(hwnd, msg, mp1, mp2);
    }
}

HWND findWindow(HWND container, ULONG id) {
    return static_cast<HWND>(WinSendMsg(container, SPM_FINDWINDOW, MPFROMSHORT(static_cast<USHORT>(id)), 0));
}

HWND findContainer(HWND container, ULONG id) {
    return static_cast<HWND>(WinSendMsg(container, SPM_FINDCONTAINER, MPFROMSHORT(static_cast<USHORT>(id)), 0));
}

// Gives 0 for a window that is no container; a split set by dragging or by splitSetPercent is at
// least 2.
LONG splitGetPercent(HWND container) {
    SplitState* s = stateOf(container);
    return s ? s->percent : 0;
}

LONG splitSetPercent(HWND container, LONG percent) {
    SplitState* s = stateOf(container);
    if (!s) return 0;
    // A fixed split ignores the request; the caller sees this from the unchanged value returned.
    if (s->flags & SPS_FIXED) return s->percent;
    // Limits the value as dragging does: 0 becomes 2 and 100 becomes 98. The layout then reads it
    // while WM_UPDATEFRAME is handled.
    s->percent = percent < 2 ? 2 : (percent > 98 ? 98 : percent);
    WinSendMsg(container, WM_UPDATEFRAME, 0, 0);
    return s->percent;
}

ULONG splitGetOrientation(HWND container) {
    SplitState* s = stateOf(container);
    return s ? (s->flags & 0x03) : 0;
}

// Replaces the two orientation bits and leaves the other flags alone. It does not lay out
// anything: the change shows at the container's next WM_UPDATEFRAME.
void splitSetOrientation(HWND container, ULONG value) {
    if (SplitState* s = stateOf(container)) s->flags = (s->flags & ~0x03u) | (value & 0x03u);
}

// Shows or hides the child with this id, wherever it lies below top. The flag is set in the
// container that holds it directly, so the neighbour there gets the whole area; an id that is not
// found changes nothing.
void splitShowChild(HWND top, ULONG id, BOOL show) {
    HWND container = findContainer(top, id);
    if (!container) return;
    SplitState* s = stateOf(container);
    if (!s) return;
    ULONG flag = 0;
    HWND child = 0;
    if (s->firstChild && idOf(s->firstChild) == static_cast<USHORT>(id)) {
        flag = SPS_HIDEFIRST;
        child = s->firstChild;
    }
    if (s->secondChild && idOf(s->secondChild) == static_cast<USHORT>(id)) {
        flag = SPS_HIDESECOND;
        child = s->secondChild;
    }
    if (!flag) return;
    if (show) {
        s->flags &= ~flag;
    } else {
        s->flags |= flag;
        // A hidden child gets no place in the layout; take it off the screen as well.
        WinShowWindow(child, FALSE);
    }
    // Needed in both cases: formatFrame reads the hide flags and shares out the area anew.
    WinSendMsg(container, WM_UPDATEFRAME, 0, 0);
}
