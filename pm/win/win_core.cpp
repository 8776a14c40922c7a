// Window core: handle table, classes, window records, messages, queues, timers and painting.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "pm/gpi/font.h"
#include "pm/gpi/gpi.h"
#include "pm/win/win_desktop.h"
#include "pm/win/win_internal.h"

namespace pm {

namespace {

// The handle table. Slots keep a generation so a destroyed window's handle never matches again.
struct Slot {
    // Generations run from 1 to 0x7FFF and skip 0. The value moves on when the window is freed, so
    // a handle kept from the slot's previous window stops matching.
    uint32_t generation = 1;
    std::unique_ptr<Window> w;
};

std::mutex tableLock;  // guards the slots and the queue registry; never held while a procedure runs
std::vector<Slot>& slots() {
    static std::vector<Slot> s(1);  // slot 0 unused
    return s;
}
// Indices given back by freeWindow. The one freed last is reused first, which is why the
// generation in the handle matters even for two windows created in quick succession.
std::vector<uint32_t>& freeSlots() {
    static std::vector<uint32_t> f;
    return f;
}
std::unordered_map<std::string, WindowClass>& classes() {
    static std::unordered_map<std::string, WindowClass> c;
    return c;
}
// Top-level windows in z-order, front of the vector on top, the same order that Window::children
// uses. siblingList returns one or the other, so the stacking code needs no special case for the
// desktop.
std::vector<HWND>& desktopList() {
    static std::vector<HWND> d;
    return d;
}

constexpr HWND kHandleTag = 0x80000000u;
// The layout is the tag in bit 31, the generation in bits 16 to 30 and the slot index in the low
// 16 bits. Slot 5 in generation 1 gives 0x80010005, and after one reuse 0x80020005. window() and
// withWindowLocked() take it apart with the same masks, so all three must change together.
HWND makeHandle(uint32_t index, uint32_t gen) { return kHandleTag | ((gen & 0x7FFF) << 16) | index; }

// Each thread has at most one queue and one anchor block. Comparing a window's queue with tlsQueue
// is how the code tells whether the caller is on that window's thread.
thread_local Queue* tlsQueue = nullptr;
thread_local HAB tlsHab = 0;
std::atomic<HAB> nextHab{0x100};
// The flag settles which thread claims the host's event loop, and the pointer beside it lets other
// threads find that queue. They are separate because the claim is made before the pointer is
// stored.
std::atomic<bool> driverQueueTaken{false};
std::atomic<Queue*> driverQueue{nullptr};
// Number of windows whose pendingInvalidate flag is set. It lets the message loop skip the walk
// over all slots when it is zero, so whoever flips a flag must also adjust this count.
std::atomic<int> pendingInvalidations{0};
POINTL gLastMouse;

std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();

MRESULT callProc(Window* w, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // The procedure and the handle are read before the call because the procedure may subclass or
    // destroy its own window, after which w may no longer exist.
    PFNWP proc = w->proc;
    HWND h = w->hwnd;
    return proc ? proc(h, msg, mp1, mp2) : WinDefWindowProc(h, msg, mp1, mp2);
}

}  // namespace

// Turns a handle into its record, or null for a stale or malformed one. The lock is released on
// return, so the pointer holds only until the window is destroyed: code that sends a message or
// calls a procedure must look the handle up again before touching the record.
Window* window(HWND hwnd) {
    // Values wider than 32 bits are refused first, since the masks below would drop their upper
    // bits and could match an unrelated slot.
    if ((hwnd & kHandleTag) == 0 || hwnd > 0xFFFFFFFFu) return nullptr;
    uint32_t index = static_cast<uint32_t>(hwnd & 0xFFFF);
    uint32_t gen = static_cast<uint32_t>((hwnd >> 16) & 0x7FFF);
    std::lock_guard<std::mutex> g(tableLock);
    auto& s = slots();
    if (index == 0 || index >= s.size() || !s[index].w || (s[index].generation & 0x7FFF) != gen) return nullptr;
    return s[index].w.get();
}

// Runs f on a live window while the table is locked, so that another thread's look at the
// window cannot race its destruction. False for a stale handle.
template <class F>
bool withWindowLocked(HWND hwnd, F f) {
    // The same decoding and checks as window(), but f runs before the lock is released. The mutex
    // is not recursive, so f must not call window() or anything else that takes the table lock.
    if ((hwnd & kHandleTag) == 0 || hwnd > 0xFFFFFFFFu) return false;
    uint32_t index = static_cast<uint32_t>(hwnd & 0xFFFF);
    uint32_t gen = static_cast<uint32_t>((hwnd >> 16) & 0x7FFF);
    std::lock_guard<std::mutex> g(tableLock);
    auto& s = slots();
    if (index == 0 || index >= s.size() || !s[index].w || (s[index].generation & 0x7FFF) != gen) return false;
    f(*s[index].w);
    return true;
}

std::vector<HWND>& desktopChildren() { return desktopList(); }

RECTL rectIntersect(const RECTL& a, const RECTL& b) {
    RECTL r{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
            std::min(a.yTop, b.yTop)};
    // Rectangles that do not overlap would give inverted edges here. They become all zeros, so a
    // later union or offset never sees a negative extent.
    if (rectEmpty(r)) r = RECTL{};
    return r;
}

RECTL rectUnion(const RECTL& a, const RECTL& b) {
    // An empty side is ignored rather than merged, otherwise a zero rectangle would stretch the
    // result to the origin.
    if (rectEmpty(a)) return b;
    if (rectEmpty(b)) return a;
    return RECTL{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom), std::max(a.xRight, b.xRight),
                 std::max(a.yTop, b.yTop)};
}

HWND topLevelOf(HWND hwnd) {
    Window* w = window(hwnd);
    // Climbs by handle, not by stored pointer, so a broken parent chain ends the loop and gives 0.
    while (w) {
        if (w->parent == HWND_DESKTOP) return w->hwnd;
        w = window(w->parent);
    }
    return 0;
}

POINTL desktopOrigin(HWND hwnd) {
    POINTL p;
    Window* w = window(hwnd);
    while (w) {
        // Positions are relative to the parent, so the sum up to the top-level is the desktop
        // position. A child at (10, 5) in a top-level at (100, 50) gives (110, 55).
        p.x += w->x;
        p.y += w->y;
        if (w->parent == HWND_DESKTOP) break;
        w = window(w->parent);
    }
    return p;
}

// A window counts as visible only if it and each ancestor up to the desktop have WS_VISIBLE. A
// chain that ends before the desktop counts as hidden.
bool reallyVisible(const Window* w) {
    while (w) {
        if (!(w->style & WS_VISIBLE)) return false;
        if (w->parent == HWND_DESKTOP) return true;
        w = window(w->parent);
    }
    return false;
}

POINTL lastMousePos() { return gLastMouse; }

void setLastMousePos(POINTL p) { gLastMouse = p; }

Queue* currentQueue() { return tlsQueue; }

bool quitPending() {
    Queue* q = tlsQueue;
    if (!q) return false;
    std::lock_guard<std::mutex> g(q->lock);
    // Looks through the whole queue without removing anything, so a quit is noticed even behind
    // other messages and is still there for WinGetMsg to return.
    return std::any_of(q->messages.begin(), q->messages.end(), [](const QMSG& m) { return m.msg == WM_QUIT; });
}

void postTo(Queue* q, const QMSG& m) {
    {
        // The lock covers only the push, so the woken thread does not immediately block on it.
        std::lock_guard<std::mutex> g(q->lock);
        q->messages.push_back(m);
    }
    q->cv.notify_one();
    // The thread that owns the driver queue sleeps in the host's wait and not on the condition
    // variable, so the notify alone would not reach it.
    if (q->usesDriver) driver().wake();
}

void invalidateArea(Window* w, RECTL r) {
    // Clips to the window first, which also ends the recursion for children that lie outside the
    // area.
    r = rectIntersect(r, RECTL{0, 0, w->cx, w->cy});
    if (rectEmpty(r)) return;
    // invalidRect has meaning only while invalid is set; an old rectangle is replaced, not merged.
    w->invalidRect = w->invalid ? rectUnion(w->invalidRect, r) : r;
    w->invalid = true;
    // The parent's painting covers its children, so they paint again on top of it.
    for (HWND c : w->children) {
        Window* cw = window(c);
        if (!cw || !(cw->style & WS_VISIBLE)) continue;
        // Shifts the area into the child's coordinates. An area from 0 to 50 in x becomes -10 to
        // 40 for a child at x = 10, and the clip in the recursive call trims it to 0 to 40.
        invalidateArea(cw, RECTL{r.xLeft - cw->x, r.yBottom - cw->y, r.xRight - cw->x, r.yTop - cw->y});
    }
}

// Records what has been drawn on the top-level's surface and still has to go to the host;
// flushTopLevels consumes it. This is separate from the invalid state, which says what still has
// to be drawn.
void markDirty(Window* top, RECTL r) {
    r = rectIntersect(r, RECTL{0, 0, top->cx, top->cy});
    if (rectEmpty(r)) return;
    if (!top->dirty) top->dirtyRects.clear();
    top->dirty = true;
    // A rectangle that meets one already kept grows into it (and may then meet another).
    auto meets = [](const RECTL& a, const RECTL& b) {
        // The comparisons include equality, so rectangles that merely share an edge are joined: 0
        // to 10 and 10 to 20 become 0 to 20.
        return a.xLeft <= b.xRight && b.xLeft <= a.xRight && a.yBottom <= b.yTop && b.yBottom <= a.yTop;
    };
    for (size_t i = 0; i < top->dirtyRects.size();) {
        if (meets(top->dirtyRects[i], r)) {
            r = rectUnion(r, top->dirtyRects[i]);
            top->dirtyRects.erase(top->dirtyRects.begin() + static_cast<long>(i));
            // The grown rectangle may now meet one that was already passed over, so the scan
            // restarts. It must end, since each restart has removed an entry.
            i = 0;
        } else {
            ++i;
        }
    }
    top->dirtyRects.push_back(r);
    // Past a few, one rectangle around them all costs less than many small copies.
    constexpr size_t kMaxDirtyRects = 4;
    // The fifth separate rectangle triggers this, and the list then restarts with a single one.
    if (top->dirtyRects.size() > kMaxDirtyRects) {
        RECTL all = top->dirtyRects[0];
        for (const RECTL& d : top->dirtyRects) all = rectUnion(all, d);
        top->dirtyRects.assign(1, all);
    }
}

void inputDisplayLost() {
    // Ends the program through the normal message loop. Without a driver queue there is no loop to
    // tell, and nothing happens.
    if (Queue* q = driverQueue.load()) {
        QMSG m;
        m.msg = WM_QUIT;
        postTo(q, m);
    }
}

void quitOnTerminationSignals() {
    // The signals are blocked here, before any other thread exists, so every thread inherits
    // the mask and only the waiting thread below ever takes them.
    static sigset_t set;
    // The set is static because the detached thread goes on reading it after this function has
    // returned.
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([] {
        pthread_setname_np(pthread_self(), "signals");
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) continue;
            // The queue is looked up for each signal, since it may not exist yet at start and is
            // gone after WinDestroyMsgQueue. A signal that arrives without one is consumed with no
            // effect.
            if (Queue* q = driverQueue.load()) {
                QMSG m;
                m.msg = WM_QUIT;
                postTo(q, m);
            }
        }
    }).detach();
}

}  // namespace pm

using namespace pm;

// ---- anchor blocks and queues ------------------------------------------------------------------

HAB WinInitialize(ULONG) {
    // A second call on the same thread returns the same anchor block, so nested initialisation
    // needs no counting. The control classes are registered once for the process, whichever thread
    // comes first.
    if (!tlsHab) tlsHab = nextHab++;
    static std::once_flag once;
    std::call_once(once, [] { registerControlClasses(); });
    return tlsHab;
}

BOOL WinTerminate(HAB hab) {
    // A thread can end only its own anchor block; a second call fails because tlsHab is already 0.
    if (!hab || hab != tlsHab) return FALSE;
    tlsHab = 0;
    return TRUE;
}

// Requires WinInitialize on the same thread. Asking again returns the existing queue, so there is
// never more than one per thread.
HMQ WinCreateMsgQueue(HAB hab, LONG) {
    if (!hab || hab != tlsHab) return 0;
    if (tlsQueue) return reinterpret_cast<HMQ>(tlsQueue);
    auto* q = new Queue;
    q->thread = std::this_thread::get_id();
    // The first queue becomes the window thread's: it waits in the host's event loop.
    bool expected = false;
    // The exchange succeeds for a single thread even when several create queues at once. The
    // others keep usesDriver false and sleep on their condition variable.
    if (driverQueueTaken.compare_exchange_strong(expected, true)) {
        q->usesDriver = true;
        driverQueue = q;
    }
    tlsQueue = q;
    return reinterpret_cast<HMQ>(q);
}

// Queues whose threads let go of them. Windows may still name one (a post from another thread
// races the end of the process), so their records stay for the life of the process: kept here,
// in a list that is never torn down, as monitor threads may still run while the process ends.
namespace {
std::vector<Queue*>& retiredQueues() {
    static auto* retired = new std::vector<Queue*>;
    return *retired;
}
}  // namespace

BOOL WinDestroyMsgQueue(HMQ hmq) {
    Queue* q = reinterpret_cast<Queue*>(hmq);
    if (!q || q != tlsQueue) return FALSE;
    {
        std::lock_guard<std::mutex> g(tableLock);
        retiredQueues().push_back(q);
    }
    // Only this thread lets go of the queue; its record stays (see retiredQueues).
    if (q->usesDriver) {
        // The pointer is cleared before the claim is released. In the opposite order another
        // thread could claim the driver and store its queue, only to have it overwritten with null
        // here.
        driverQueue = nullptr;
        driverQueueTaken = false;
    }
    {
        std::lock_guard<std::mutex> g(q->lock);
        // The record outlives the thread, so its messages and timers are dropped now rather than
        // kept until the process ends.
        q->messages.clear();
        q->timers.clear();
    }
    tlsQueue = nullptr;
    return TRUE;
}

// ---- classes and windows -----------------------------------------------------------------------

BOOL WinRegisterClass(HAB, PCSZ className, PFNWP proc, ULONG classStyle, ULONG cbWindowData) {
    if (!className || !*className) return FALSE;
    std::lock_guard<std::mutex> g(tableLock);
    // Registering a name again replaces the entry. Existing windows are not affected, because
    // WinCreateWindow copies the procedure and style into each window.
    classes()[className] = WindowClass{className, proc, classStyle, cbWindowData};
    return TRUE;
}

namespace {

HWND allocWindow(std::unique_ptr<Window> w) {
    std::lock_guard<std::mutex> g(tableLock);
    auto& s = slots();
    uint32_t index;
    if (!freeSlots().empty()) {
        index = freeSlots().back();
        freeSlots().pop_back();
    } else {
        // The index has 16 bits in the handle, so the table stops growing at 0xFFFF slots and
        // 0xFFFE is the highest index. On failure the record is destroyed with the unique_ptr
        // argument.
        if (s.size() >= 0xFFFF) return 0;
        index = static_cast<uint32_t>(s.size());
        s.emplace_back();
    }
    HWND h = makeHandle(index, s[index].generation);
    // The handle is stored in the record before the record goes into its slot, so no lookup can
    // find a window that does not know its own handle.
    w->hwnd = h;
    s[index].w = std::move(w);
    return h;
}

void freeWindow(HWND hwnd) {
    // Declared outside the locked block so that the record's destructor runs after the table lock
    // is released.
    std::unique_ptr<Window> dead;
    {
        std::lock_guard<std::mutex> g(tableLock);
        uint32_t index = static_cast<uint32_t>(hwnd & 0xFFFF);
        auto& s = slots();
        if (index == 0 || index >= s.size() || !s[index].w) return;
        // A request still pending from another thread dies with the window, so its share of the
        // count goes too. Otherwise the count would never return to zero and each idle pass would
        // walk the table.
        if (s[index].w->pendingInvalidate.exchange(false)) --pendingInvalidations;
        dead = std::move(s[index].w);
        // Changed before the index goes on the free list, so the slot's next window gets a
        // different handle. After 0x7FFF the value goes back to 1.
        s[index].generation = (s[index].generation + 1) & 0x7FFF;
        if (s[index].generation == 0) s[index].generation = 1;
        freeSlots().push_back(index);
    }
}

// Returns the vector that orders w among its siblings, or null if the parent is gone. It follows
// w->parent as it is now, so a change of parent must remove the window from the old list first.
std::vector<HWND>* siblingList(Window* w) {
    if (w->parent == HWND_DESKTOP) return &desktopList();
    Window* p = window(w->parent);
    return p ? &p->children : nullptr;
}

void insertInZOrder(std::vector<HWND>& list, HWND hwnd, HWND behind) {
    // Removing the handle first makes the same function serve new windows and restacking, and
    // keeps each handle in the list once. Inserting C behind A in the list A, B, C gives A, C, B.
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
    if (behind == HWND_BOTTOM) {
        list.push_back(hwnd);
        return;
    }
    auto it = std::find(list.begin(), list.end(), behind);
    // A sibling that is not in this list counts as the top, so the window is never left out of the
    // order.
    if (behind == HWND_TOP || it == list.end())
        list.insert(list.begin(), hwnd);
    else
        list.insert(it + 1, hwnd);
}

// Brings the host's window in line with the record, for top-levels only; children live on their
// top-level's surface. The host window is created on the first call, so title, frame flags and
// owner must be set in the record before then to reach TopLevelInfo.
void updateHost(Window* w) {
    if (w->parent != HWND_DESKTOP) return;
    // A window without area stays hidden at the host even when WS_VISIBLE is set, and appears once
    // it is given a size.
    bool wantShown = (w->style & WS_VISIBLE) && w->cx > 0 && w->cy > 0;
    if (!w->host) {
        TopLevelInfo info;
        info.hwnd = w->hwnd;
        info.title = w->text;
        info.decorated = w->isFrame && (w->frameFlags & FCF_TITLEBAR);
        info.taskList = w->isFrame && (w->frameFlags & FCF_TASKLIST);
        info.dialog = w->isDialog;
        info.owned = w->owner != 0;
        info.desktopRole = w->desktopRole;
        // The owner may be a child window, which has no host window, so its top-level's is used.
        if (Window* o = window(topLevelOf(w->owner))) info.owner = o->host;
        w->host = driver().createTopLevel(info);
    }
    if (!w->host) return;
    if (w->isFrame && (w->frameFlags & FCF_SIZEBORDER)) {
        // The window manager may size the frame as dragging its border does: within the
        // frame's own tracking limits, which its procedure (perhaps a subclass) gives.
        TRACKINFO ti{};
        HWND self = w->hwnd;
        BOOL ok = LONGFROMMR(WinSendMsg(self, WM_QUERYTRACKINFO, MPFROMLONG(static_cast<long>(TF_RIGHT | TF_BOTTOM)),
                                        MPFROMP(&ti))) != 0;
        // The procedure just called may have destroyed the window, so the old pointer must not be
        // used.
        w = window(self);
        if (!w || !w->host) return;
        if (ok) {
            // A limit of 32767 or more is passed on as 0, while 800 is passed as 800.
            LONG maxCx = ti.ptlMaxTrackSize.x >= 32767 ? 0 : ti.ptlMaxTrackSize.x;
            LONG maxCy = ti.ptlMaxTrackSize.y >= 32767 ? 0 : ti.ptlMaxTrackSize.y;
            driver().setSizeLimits(w->host, ti.ptlMinTrackSize.x, ti.ptlMinTrackSize.y, maxCx, maxCy);
        }
    }
    if (w->cx > 0 && w->cy > 0) driver().placeTopLevel(w->host, w->x, w->y, w->cx, w->cy);
    // hostShown remembers the last state sent, so the host is told only when it changes.
    if (wantShown != w->hostShown) {
        driver().showTopLevel(w->host, wantShown);
        w->hostShown = wantShown;
    }
}

}  // namespace

HWND WinCreateWindow(HWND parent, PCSZ className, PCSZ text, ULONG style, LONG x, LONG y, LONG cx, LONG cy,
                     HWND owner, HWND insertBehind, ULONG id, PVOID ctlData, PVOID presParams) {
    // The window is bound to the creating thread's queue, so a thread without one cannot create
    // windows.
    if (!tlsQueue) return 0;
    if (parent != HWND_DESKTOP && !window(parent)) return 0;
    WindowClass cls;
    {
        std::lock_guard<std::mutex> g(tableLock);
        auto it = classes().find(className ? className : "");
        if (it == classes().end()) return 0;
        // The class is copied under the lock, because another thread may register the same name
        // again while the window is being built.
        cls = it->second;
    }
    auto rec = std::make_unique<Window>();
    rec->className = cls.name;
    rec->classStyle = cls.style;
    rec->proc = cls.proc;
    // Window data is kept as one slot for every four bytes, rounded up: 5 bytes give two slots.
    // There is always at least one, even for a class that asked for none.
    rec->words.assign(std::max<ULONG>(1, (cls.cbWindowData + 3) / 4), 0);
    rec->id = static_cast<USHORT>(id);
    rec->parent = parent;
    rec->owner = owner == HWND_DESKTOP ? 0 : owner;
    // WM_CREATE runs with the window still hidden. Showing it goes through WinShowWindow at the
    // end, so the host window, painting and WM_SHOW follow the same path as any later show.
    rec->style = style & ~WS_VISIBLE;
    rec->text = text ? text : "";
    rec->x = x;
    rec->y = y;
    rec->cx = std::max<LONG>(cx, 0);
    rec->cy = std::max<LONG>(cy, 0);
    rec->queue = tlsQueue;
    if (parent == HWND_DESKTOP) rec->surface.resize(rec->cx, rec->cy);
    HWND h = allocWindow(std::move(rec));
    if (!h) return 0;
    Window* w = window(h);
    // The window joins its parent's list before WM_CREATE, so the procedure can already find it
    // among its siblings and create children of its own.
    if (std::vector<HWND>* list = siblingList(w)) insertInZOrder(*list, h, insertBehind ? insertBehind : HWND_TOP);
    // A non-zero answer refuses the creation. The window is then destroyed in the usual way, so
    // its procedure still receives WM_DESTROY.
    if (WinSendMsg(h, WM_CREATE, MPFROMP(ctlData), MPFROMP(presParams))) {
        WinDestroyWindow(h);
        return 0;
    }
    if (style & WS_VISIBLE) WinShowWindow(h, TRUE);
    return h;
}

HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* createFlags, PCSZ clientClass, PCSZ title,
                        ULONG clientStyle, HMODULE, ULONG id, HWND* client) {
    ULONG fcf = createFlags ? *createFlags : 0;
    // Created hidden and without a size, so that the frame flags and border widths can be filled
    // in before the window is shown. The flags decide the host window's decoration, which is
    // chosen when it is created.
    HWND frame = WinCreateWindow(parent, WC_FRAME, title, frameStyle & ~WS_VISIBLE, 0, 0, 0, 0, 0, HWND_TOP, id,
                                 nullptr, nullptr);
    if (!frame) return 0;
    Window* f = window(frame);
    f->isFrame = true;
    f->frameFlags = fcf;
    if (fcf & FCF_SIZEBORDER) {
        f->borderX = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
        f->borderY = WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER);
    } else if (fcf & (FCF_BORDER | FCF_DLGBORDER)) {
        f->borderX = f->borderY = (fcf & FCF_DLGBORDER) ? 3 : 1;
    }
    HWND c = 0;
    if (clientClass && *clientClass) {
        // The client is marked visible at once but appears only with the frame, as visibility
        // depends on the ancestors. It goes to the bottom so that other frame children lie above
        // it.
        c = WinCreateWindow(frame, clientClass, nullptr, clientStyle | WS_VISIBLE, 0, 0, 0, 0, frame, HWND_BOTTOM,
                            FID_CLIENT, nullptr, nullptr);
    }
    // The caller gets 0 here if no client class was given or the client refused creation; the
    // frame is returned in either case.
    if (client) *client = c;
    if (frameStyle & WS_VISIBLE) WinShowWindow(frame, TRUE);
    return frame;
}

namespace {
void destroyTree(HWND hwnd) {
    Window* w = window(hwnd);
    if (!w || w->destroying) return;
    // Set before any message goes out, so a procedure that calls WinDestroyWindow from its
    // WM_DESTROY is turned away instead of starting over.
    w->destroying = true;
    toolTipWindowGone(hwnd);
    // A parent hears of its destruction before its children do, and all handles in the tree still
    // work at that moment.
    WinSendMsg(hwnd, WM_DESTROY, 0, 0);
    w = window(hwnd);
    if (!w) return;
    // A copy, because each child removes itself from the parent's list while it is destroyed.
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) destroyTree(c);
    w = window(hwnd);
    if (!w) return;
    if (w->queue) {
        std::lock_guard<std::mutex> g(w->queue->lock);
        auto& t = w->queue->timers;
        // Timers live in the queue, not in the window, and would keep producing ticks for a dead
        // handle. Messages already posted may stay, since WinDispatchMsg ignores handles that no
        // longer match.
        t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& tm) { return tm.hwnd == hwnd; }), t.end());
    }
    if (std::vector<HWND>* list = siblingList(w)) list->erase(std::remove(list->begin(), list->end(), hwnd), list->end());
    if (w->host) driver().destroyTopLevel(w->host);
    freeWindow(hwnd);
}
}  // namespace

BOOL WinDestroyWindow(HWND hwnd) {
    Window* w = window(hwnd);
    if (!w || w->destroying) return FALSE;
    HWND parent = w->parent;
    // Position and visibility are read before the record is gone. The area is in the parent's
    // coordinates, ready to repaint what the window covered.
    RECTL area{w->x, w->y, w->x + w->cx, w->y + w->cy};
    bool wasVisible = reallyVisible(w);
    destroyTree(hwnd);
    if (wasVisible && parent != HWND_DESKTOP)
        if (Window* p = window(parent)) invalidateArea(p, area);
    return TRUE;
}

BOOL WinIsWindow(HAB, HWND hwnd) { return window(hwnd) || isForeign(hwnd) ? TRUE : FALSE; }

PFNWP WinSubclassWindow(HWND hwnd, PFNWP proc) {
    Window* w = window(hwnd);
    if (!w || !proc) return nullptr;
    // A window without a procedure reports the default one, so the new procedure can call the
    // returned pointer without a check.
    PFNWP old = w->proc ? w->proc : WinDefWindowProc;
    w->proc = proc;
    return old;
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index) {
    Window* w = window(hwnd);
    if (!w) return 0;
    if (index == QWL_STYLE) return w->style;
    // The sign is tested before the division, since -3 / 4 is 0 and would otherwise reach the
    // first slot.
    if (index < 0 || static_cast<size_t>(index / 4) >= w->words.size()) return 0;
    return static_cast<ULONG>(w->words[index / 4]);
}

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG value) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    if (index == QWL_STYLE) {
        w->style = value;
        return TRUE;
    }
    if (index < 0 || static_cast<size_t>(index / 4) >= w->words.size()) return FALSE;
    // The offset is in bytes but selects a whole slot: offset 4 is slot 1, and offsets 5 to 7 land
    // on it too.
    w->words[index / 4] = value;
    return TRUE;
}

PVOID WinQueryWindowPtr(HWND hwnd, LONG index) {
    Window* w = window(hwnd);
    if (!w || index < 0 || static_cast<size_t>(index / 4) >= w->words.size()) return nullptr;
    return reinterpret_cast<PVOID>(w->words[index / 4]);
}

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p) {
    Window* w = window(hwnd);
    if (!w || index < 0 || static_cast<size_t>(index / 4) >= w->words.size()) return FALSE;
    // A pointer is stored whole in one slot and does not spill into the next, so callers can keep
    // pointers at offsets 0 and 4 without them overlapping.
    w->words[index / 4] = reinterpret_cast<uintptr_t>(p);
    return TRUE;
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index) {
    Window* w = window(hwnd);
    if (!w) return 0;
    if (index == QWS_ID) return w->id;
    return static_cast<USHORT>(WinQueryWindowULong(hwnd, index));
}

HWND WinQueryWindow(HWND hwnd, LONG cmd) {
    // Between top-level windows, next and previous follow the desktop's real stacking.
    if (isForeign(hwnd) && cmd == QW_PREV) return windowAboveInStacking(hwnd);
    if (isForeign(hwnd) && cmd == QW_PARENT) return HWND_DESKTOP;
    Window* w = window(hwnd);
    if (!w) {
        if (hwnd == HWND_DESKTOP && (cmd == QW_TOP || cmd == QW_BOTTOM)) {
            auto& d = desktopList();
            return d.empty() ? 0 : (cmd == QW_TOP ? d.front() : d.back());
        }
        return 0;
    }
    switch (cmd) {
    case QW_PARENT: return w->parent;
    case QW_OWNER: return w->owner;
    case QW_FRAMEOWNER: return w->owner;
    case QW_TOP:
    case QW_BOTTOM:
        if (w->children.empty()) return 0;
        return cmd == QW_TOP ? w->children.front() : w->children.back();
    case QW_NEXT:
    case QW_PREV: {
        std::vector<HWND>* list = siblingList(w);
        if (!list) return 0;
        auto it = std::find(list->begin(), list->end(), hwnd);
        if (it == list->end()) return 0;
        // The list runs from top to bottom, so next is the sibling just below and previous the one
        // just above. Both ends give 0.
        if (cmd == QW_NEXT) return (it + 1) == list->end() ? 0 : *(it + 1);
        return it == list->begin() ? 0 : *(it - 1);
    }
    default: return 0;
    }
}

HWND WinWindowFromID(HWND parent, ULONG id) {
    Window* p = window(parent);
    if (!p) return 0;
    // Searches direct children only, from the top, so the uppermost wins if an id occurs twice.
    // The id is cut to 16 bits as in WinCreateWindow, so 0x10005 finds the child with id 5.
    for (HWND c : p->children)
        if (Window* w = window(c); w && w->id == static_cast<USHORT>(id)) return c;
    return 0;
}

BOOL WinSetOwner(HWND hwnd, HWND owner) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    w->owner = owner == HWND_DESKTOP ? 0 : owner;
    return TRUE;
}

BOOL WinSetParent(HWND hwnd, HWND parent, BOOL) {
    Window* w = window(hwnd);
    if (!w || (parent != HWND_DESKTOP && !window(parent))) return FALSE;
    // The removal has to come before the new parent is stored, because siblingList finds the list
    // through w->parent.
    if (std::vector<HWND>* list = siblingList(w)) list->erase(std::remove(list->begin(), list->end(), hwnd), list->end());
    w->parent = parent;
    if (std::vector<HWND>* list = siblingList(w)) insertInZOrder(*list, hwnd, HWND_TOP);
    return TRUE;
}

LONG WinQueryWindowText(HWND hwnd, LONG cch, PSZ buf) {
    Window* w = window(hwnd);
    if (!w || !buf || cch <= 0) return 0;
    // The buffer size includes the terminator: with cch = 5 the text "Window" is stored as "Wind"
    // and 4 is returned.
    LONG n = std::min<LONG>(static_cast<LONG>(w->text.size()), cch - 1);
    std::memcpy(buf, w->text.data(), static_cast<size_t>(n));
    buf[n] = 0;
    return n;
}

LONG WinQueryWindowTextLength(HWND hwnd) {
    Window* w = window(hwnd);
    return w ? static_cast<LONG>(w->text.size()) : 0;
}

BOOL WinSetWindowText(HWND hwnd, PCSZ text) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    // The procedure is asked first. A non-zero answer means it dealt with the text itself, and the
    // record, the host title and the painting are left alone.
    if (WinSendMsg(hwnd, WM_SETWINDOWPARAMS, MPFROMP(text ? text : ""), 0)) return TRUE;
    if (!(w = window(hwnd))) return FALSE;
    w->text = text ? text : "";
    if (w->host) driver().setTitle(w->host, w->text.c_str());
    invalidateArea(w, RECTL{0, 0, w->cx, w->cy});
    return TRUE;
}

LONG WinQueryClassName(HWND hwnd, LONG cch, PSZ buf) {
    Window* w = window(hwnd);
    if (!w || !buf || cch <= 0) return 0;
    LONG n = std::min<LONG>(static_cast<LONG>(w->className.size()), cch - 1);
    std::memcpy(buf, w->className.data(), static_cast<size_t>(n));
    buf[n] = 0;
    return n;
}

// ---- messages ----------------------------------------------------------------------------------

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = window(hwnd);
    if (!w) return 0;
    return callProc(w, msg, mp1, mp2);
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Queue* q = nullptr;
    if (hwnd == 0) {
        // Without a window the message goes to the caller's own queue. WinDispatchMsg ignores such
        // a message, so the program's loop has to handle it itself.
        q = tlsQueue;
    } else if (!withWindowLocked(hwnd, [&](Window& w) { q = w.queue; })) {
        return FALSE;
    }
    if (!q) return FALSE;
    QMSG m;
    m.hwnd = hwnd;
    m.msg = msg;
    m.mp1 = mp1;
    m.mp2 = mp2;
    m.time = WinGetCurrentTime(0);
    if (q == tlsQueue) m.ptl = gLastMouse;  // the pointer is only known on the window thread
    postTo(q, m);
    return TRUE;
}

namespace {

// Turns invalidations requested by other threads into real ones, on the window thread.
void takePendingInvalidations(Queue* q) {
    if (pendingInvalidations.load() == 0) return;
    std::vector<HWND> all;
    {
        // Only handles are collected under the lock. invalidateArea looks windows up and would
        // deadlock if it ran here.
        std::lock_guard<std::mutex> g(tableLock);
        for (auto& s : slots())
            if (s.w && s.w->queue == q && s.w->pendingInvalidate.load()) all.push_back(s.w->hwnd);
    }
    for (HWND h : all) {
        Window* w = window(h);
        // The flag is cleared before the work, so a request that arrives during it sets the flag
        // again and is handled on the next pass.
        if (!w || !w->pendingInvalidate.exchange(false)) continue;
        --pendingInvalidations;
        invalidateArea(w, RECTL{0, 0, w->cx, w->cy});
    }
}

// The first window (parents before children, top-levels in z-order) that needs painting.
HWND findInvalid(HWND hwnd) {
    Window* w = window(hwnd);
    // A hidden window cuts off its whole subtree. Its invalid flag is kept, so it paints once it
    // is shown.
    if (!w || !(w->style & WS_VISIBLE)) return 0;
    if (w->invalid) return hwnd;
    // Children are visited from the bottom up, so that overlapping siblings are painted in
    // stacking order and the upper one ends on top of the shared surface.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (HWND f = findInvalid(*it)) return f;
    return 0;
}

HWND nextToPaint(Queue* q) {
    for (HWND top : desktopList()) {
        Window* w = window(top);
        if (!w || w->queue != q) continue;
        if (HWND f = findInvalid(top)) return f;
    }
    return 0;
}

// Sends the drawn areas to the host. tryGetMsg calls it only when nothing is left to paint, so a
// round of paints reaches the screen together.
void flushTopLevels(Queue* q) {
    for (HWND top : desktopList()) {
        Window* w = window(top);
        if (!w || w->queue != q || !w->dirty) continue;
        w->dirty = false;
        // For a window not shown at the host the areas are simply dropped; showing it invalidates
        // the whole window again.
        if (w->host && w->hostShown)
            for (const RECTL& r : w->dirtyRects) driver().flush(w->host, w->surface, r);
        w->dirtyRects.clear();
    }
}

bool takeTimer(Queue* q, QMSG* out, std::chrono::steady_clock::time_point now,
               std::chrono::steady_clock::time_point* nextDue) {
    std::lock_guard<std::mutex> g(q->lock);
    Timer* due = nullptr;
    for (auto& t : q->timers) {
        // Of several timers that are due, the one waiting longest is served, so a fast timer
        // cannot crowd out a slower one.
        if (t.next <= now && (!due || t.next < due->next)) due = &t;
        if (nextDue && t.next < *nextDue) *nextDue = t.next;
    }
    if (!due) return false;
    // Late ticks are not replayed in a burst: the next one is a full period from now.
    due->next = now + std::chrono::milliseconds(due->period);
    out->hwnd = due->hwnd;
    out->msg = WM_TIMER;
    out->mp1 = MPFROMSHORT(static_cast<USHORT>(due->id));
    out->mp2 = 0;
    return true;
}

// One step of message retrieval: fills qmsg and returns true, or returns false with the time to
// wait (seconds, negative for no limit).
bool tryGetMsg(Queue* q, QMSG* qmsg, double* waitSeconds) {
    {
        // The order sets the priorities: posted messages, then timers, then painting, and the
        // flush only when all of them are exhausted. Ticks and paints are made up on demand and
        // never stored in the queue, so they cannot pile up.
        std::lock_guard<std::mutex> g(q->lock);
        if (!q->messages.empty()) {
            *qmsg = q->messages.front();
            q->messages.pop_front();
            return true;
        }
    }
    auto now = std::chrono::steady_clock::now();
    auto nextDue = std::chrono::steady_clock::time_point::max();
    if (takeTimer(q, qmsg, now, &nextDue)) return true;
    takePendingInvalidations(q);
    if (HWND p = nextToPaint(q)) {
        *qmsg = QMSG{};
        // The window stays invalid until WinBeginPaint or WinDispatchMsg clears it, so fetching
        // WM_PAINT without dispatching it brings it again.
        qmsg->hwnd = p;
        qmsg->msg = WM_PAINT;
        return true;
    }
    flushTopLevels(q);
    if (nextDue == std::chrono::steady_clock::time_point::max())
        *waitSeconds = -1;
    else
        *waitSeconds = std::max(0.0, std::chrono::duration<double>(nextDue - now).count());
    return false;
}

// May return early without a message. WinGetMsg simply tries again and works out a new wait.
void waitOn(Queue* q, double seconds) {
    if (q->usesDriver) {
        driver().wait(seconds);
        return;
    }
    std::unique_lock<std::mutex> g(q->lock);
    // A message posted after tryGetMsg looked has already sent its notify, so the queue is checked
    // again under the lock before sleeping.
    if (!q->messages.empty()) return;
    if (seconds < 0)
        q->cv.wait(g);
    else
        q->cv.wait_for(g, std::chrono::duration<double>(seconds));
}

}  // namespace

// Returns false for WM_QUIT, which ends the usual loop, and also when the thread has no queue. The
// window and message filters are not applied.
BOOL WinGetMsg(HAB, QMSG* qmsg, HWND, ULONG, ULONG) {
    Queue* q = tlsQueue;
    if (!q || !qmsg) return FALSE;
    for (;;) {
        double wait = -1;
        if (tryGetMsg(q, qmsg, &wait)) {
            // A quit that overtook the host's events (a busy loop, a signal) must not lose what
            // the host already reported: a move just before it is taken in before the program
            // reads its geometry back.
            if (qmsg->msg == WM_QUIT && q->usesDriver) driver().wait(0);
            return qmsg->msg != WM_QUIT;
        }
        waitOn(q, wait);
    }
}

namespace pm {
// Keeps the program running while the host is in a loop of its own. The result is the number of
// seconds the host may wait: 0 to come back at once, negative for no limit.
double dispatchDuringHostModal(bool* quit) {
    *quit = false;
    Queue* q = tlsQueue;
    if (!q) return -1;
    // Bounded, so a flood of posts cannot keep the host's loop from its own events.
    for (int n = 0; n < 256; ++n) {
        // A quit is left in the queue, so the program's own loop still ends after the host's loop
        // returns.
        if (quitPending()) {
            *quit = true;
            return 0;
        }
        QMSG m;
        double wait = -1;
        if (!tryGetMsg(q, &m, &wait)) return wait;
        if (m.msg == WM_QUIT) {  // posted since the look above: it goes back for the loop
            {
                std::lock_guard<std::mutex> g(q->lock);
                q->messages.push_front(m);
            }
            *quit = true;
            return 0;
        }
        WinDispatchMsg(0, &m);
    }
    return 0;
}
}  // namespace pm

BOOL WinPeekMsg(HAB, QMSG* qmsg, HWND, ULONG, ULONG, ULONG remove) {
    Queue* q = tlsQueue;
    if (!q || !qmsg) return FALSE;
    // Looking without removing sees only posted messages, not timers or painting. With PM_REMOVE
    // all kinds are returned, and TRUE is given for WM_QUIT too.
    if (remove != PM_REMOVE) {
        std::lock_guard<std::mutex> g(q->lock);
        if (q->messages.empty()) return FALSE;
        *qmsg = q->messages.front();
        return TRUE;
    }
    double wait = 0;
    return tryGetMsg(q, qmsg, &wait) ? TRUE : FALSE;
}

MRESULT WinDispatchMsg(HAB, const QMSG* qmsg) {
    if (!qmsg) return 0;
    Window* w = window(qmsg->hwnd);
    if (!w) return 0;
    MRESULT r = callProc(w, qmsg->msg, qmsg->mp1, qmsg->mp2);
    if (qmsg->msg == WM_PAINT) {
        // A procedure that did not paint still validates, or the paint would come back forever.
        if (Window* again = window(qmsg->hwnd)) again->invalid = false;
    }
    return r;
}

ULONG WinStartTimer(HAB, HWND hwnd, ULONG id, ULONG timeoutMs) {
    Window* w = window(hwnd);
    // The timer is put in the queue of the window's thread, which need not be the caller's.
    if (!w || !w->queue) return 0;
    Queue* q = w->queue;
    {
        std::lock_guard<std::mutex> g(q->lock);
        auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (auto& t : q->timers)
            if (t.hwnd == hwnd && t.id == id) {
                // Starting a timer that already runs changes its period and restarts the wait
                // instead of adding a second one. The period is at least 1 ms, so a timeout of 0
                // fires at once and then every millisecond.
                t.period = std::max<ULONG>(timeoutMs, 1);
                t.next = next;
                return id;
            }
        q->timers.push_back(Timer{hwnd, id, std::max<ULONG>(timeoutMs, 1), next});
    }
    // The host may be sleeping until an older, later deadline and has to work out its wait again.
    if (q->usesDriver) driver().wake();
    return id;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG id) {
    Window* w = window(hwnd);
    if (!w || !w->queue) return FALSE;
    std::lock_guard<std::mutex> g(w->queue->lock);
    auto& t = w->queue->timers;
    auto before = t.size();
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& tm) { return tm.hwnd == hwnd && tm.id == id; }),
            t.end());
    // TRUE only if such a timer was running. No old ticks need removing from the queue, because
    // WM_TIMER is never stored there.
    return t.size() != before;
}

ULONG WinGetCurrentTime(HAB) {
    return static_cast<ULONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startTime).count());
}

// ---- painting ----------------------------------------------------------------------------------

namespace {
// Whether the queue runs a timer of a quarter second or less. Its next tick then carries out
// what other threads invalidated meanwhile: the window thread wakes once for the tick and the
// paints together, and the panes that threads invalidate at unaligned moments go to the screen
// in one flush, instead of one wakeup and one upload each.
constexpr ULONG kCoalescePeriodMs = 250;
bool tickDueSoon(Queue* q) {
    std::lock_guard<std::mutex> g(q->lock);
    return std::any_of(q->timers.begin(), q->timers.end(), [](const Timer& t) { return t.period <= kCoalescePeriodMs; });
}
}  // namespace

BOOL WinInvalidateRect(HWND hwnd, const RECTL* rect, BOOL) {
    Queue* owner = nullptr;
    bool mine = false;
    bool alive = withWindowLocked(hwnd, [&](Window& w) {
        owner = w.queue;
        mine = owner && owner == tlsQueue;
        // Another thread: the window thread does the work at its next look at the queue.
        if (!mine && !w.pendingInvalidate.exchange(true)) ++pendingInvalidations;
    });
    if (!alive) return FALSE;
    if (!mine) {
        // Without a fast timer the sleeping thread has to be woken, or the request would wait for
        // some unrelated message.
        if (owner && !tickDueSoon(owner)) {
            if (owner->usesDriver) driver().wake();
            owner->cv.notify_one();
        }
        return TRUE;
    }
    Window* w = window(hwnd);
    invalidateArea(w, rect ? *rect : RECTL{0, 0, w->cx, w->cy});
    return TRUE;
}

BOOL WinValidateRect(HWND hwnd, const RECTL*, BOOL) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    // The whole window becomes valid whatever rectangle was passed, and its children keep their
    // own state.
    w->invalid = false;
    return TRUE;
}

BOOL WinUpdateWindow(HWND hwnd) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    // Paints the window and its children now instead of waiting for the queue to run dry. The loop
    // ends because dispatching WM_PAINT always validates the window.
    while (HWND p = findInvalid(hwnd)) {
        QMSG m;
        m.hwnd = p;
        m.msg = WM_PAINT;
        WinDispatchMsg(0, &m);
    }
    if (tlsQueue) flushTopLevels(tlsQueue);
    return TRUE;
}

namespace {
// What a presentation space needs on release. The top-level is kept as a handle, so one destroyed
// in the meantime is noticed.
struct PaintRecord {
    HWND top;
    RECTL clip;  // surface coordinates
};
std::unordered_map<HPS, PaintRecord>& paintRecords() {
    static std::unordered_map<HPS, PaintRecord> r;
    return r;
}

// The part of a window that can be drawn on, in its top-level's surface coordinates.
bool windowSurfaceArea(HWND hwnd, HWND* top, POINTL* origin, RECTL* area) {
    Window* w = window(hwnd);
    if (!w) return false;
    *top = topLevelOf(hwnd);
    Window* t = window(*top);
    if (!t) return false;
    POINTL o{0, 0};
    RECTL clip{0, 0, w->cx, w->cy};
    // Stops below the top-level, whose own position is not added because the surface begins at its
    // corner. A button at (10, 20) in a client at (4, 4) gets the origin (14, 24).
    for (Window* c = w; c && c != t; c = window(c->parent)) {
        clip.xLeft += c->x;
        clip.xRight += c->x;
        clip.yBottom += c->y;
        clip.yTop += c->y;
        o.x += c->x;
        o.y += c->y;
        Window* p = window(c->parent);
        // Clipped against each parent on the way up, so a child cannot draw outside any of its
        // ancestors.
        if (p) clip = rectIntersect(clip, RECTL{0, 0, p->cx, p->cy});
    }
    *origin = o;
    *area = rectIntersect(clip, RECTL{0, 0, t->cx, t->cy});
    return true;
}

HPS windowPS(HWND hwnd, const RECTL* limit, RECTL* used) {
    HWND top;
    POINTL origin;
    RECTL area;
    if (!windowSurfaceArea(hwnd, &top, &origin, &area)) return 0;
    if (limit)
        area = rectIntersect(area, RECTL{limit->xLeft + origin.x, limit->yBottom + origin.y, limit->xRight + origin.x,
                                         limit->yTop + origin.y});
    Window* t = window(top);
    // The size may have changed without the surface following, so it is matched before anything is
    // drawn on it.
    if (t->surface.width != t->cx || t->surface.height != t->cy) t->surface.resize(t->cx, t->cy);
    HPS hps = createSurfacePS(&t->surface, origin, area);
    // The window's font presentation parameter (its own or inherited) is the PS's font.
    char font[256];
    // One byte is held back for the terminator, as the parameter is stored as raw bytes and may
    // lack one.
    ULONG n = WinQueryPresParam(hwnd, PP_FONTNAMESIZE, 0, nullptr, sizeof font - 1, font, 0);
    if (n) {
        font[n] = 0;
        setPSFontFromPresParam(hps, font);
    }
    paintRecords()[hps] = PaintRecord{top, area};
    // Handed back in window coordinates, the system the caller draws in.
    if (used) *used = RECTL{area.xLeft - origin.x, area.yBottom - origin.y, area.xRight - origin.x, area.yTop - origin.y};
    return hps;
}

BOOL releaseWindowPS(HPS hps) {
    auto it = paintRecords().find(hps);
    if (it == paintRecords().end()) return FALSE;
    // The whole clip area counts as drawn, whatever was really painted. An unknown or already
    // released handle fails above and marks nothing.
    if (Window* t = window(it->second.top)) markDirty(t, it->second.clip);
    paintRecords().erase(it);
    destroySurfacePS(hps);
    return TRUE;
}
}  // namespace

HPS WinBeginPaint(HWND hwnd, HPS, RECTL* update) {
    Window* w = window(hwnd);
    if (!w) return 0;
    // If the window is not invalid, the whole of it is offered for painting. The flag is cleared
    // before drawing starts, so the paint is not asked for again.
    RECTL inv = w->invalid ? w->invalidRect : RECTL{0, 0, w->cx, w->cy};
    w->invalid = false;
    RECTL used;
    HPS hps = windowPS(hwnd, &inv, &used);
    if (update) *update = used;
    return hps;
}

BOOL WinEndPaint(HPS hps) { return releaseWindowPS(hps); }

HPS WinGetPS(HWND hwnd) { return windowPS(hwnd, nullptr, nullptr); }

BOOL WinReleasePS(HPS hps) { return releaseWindowPS(hps); }

// ---- presentation parameters -----------------------------------------------------------------

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cb, PVOID value) {
    Window* w = window(hwnd);
    if (!w || (cb && !value)) return FALSE;
    const auto* b = static_cast<const uint8_t*>(value);
    w->presParams[id] = std::vector<uint8_t>(b, b + cb);
    WinSendMsg(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(static_cast<long>(id)), 0);
    // The procedure was just told of the change and may have destroyed the window, so it is looked
    // up again.
    if ((w = window(hwnd))) invalidateArea(w, RECTL{0, 0, w->cx, w->cy});
    return TRUE;
}

ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, ULONG* foundId, ULONG cb, PVOID value, ULONG options) {
    // Inherits through the owner if there is one, otherwise through the parent. At each level id1
    // is tried before id2, but a nearer id2 still wins over an id1 further up.
    for (Window* w = window(hwnd); w; w = (options & QPF_NOINHERIT) ? nullptr : window(w->owner ? w->owner : w->parent)) {
        for (ULONG id : {id1, id2}) {
            if (!id) continue;
            auto it = w->presParams.find(id);
            if (it == w->presParams.end()) continue;
            // A value that is too long is cut to the buffer without notice; the result is the
            // number of bytes copied, not the stored size.
            ULONG n = std::min<ULONG>(cb, static_cast<ULONG>(it->second.size()));
            if (value && n) std::memcpy(value, it->second.data(), n);
            if (foundId) *foundId = id;
            return n;
        }
    }
    return 0;
}

BOOL WinRemovePresParam(HWND hwnd, ULONG id) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    bool had = w->presParams.erase(id) > 0;
    if (had) WinSendMsg(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(static_cast<long>(id)), 0);
    return had ? TRUE : FALSE;
}

// ---- position and size -------------------------------------------------------------------------

BOOL WinShowWindow(HWND hwnd, BOOL show) {
    // The zeros for position and size are ignored, since neither SWP_MOVE nor SWP_SIZE is given.
    return WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, show ? SWP_SHOW : SWP_HIDE);
}

BOOL WinIsWindowVisible(HWND hwnd) {
    Window* w = window(hwnd);
    return w && reallyVisible(w) ? TRUE : FALSE;
}

BOOL WinSetWindowPos(HWND hwnd, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
    // Another program's window can only be restacked.
    if (isForeign(hwnd)) return (fl & SWP_ZORDER) && restackHost(hostIdOfHandle(hwnd), behind ? behind : HWND_TOP);
    Window* w = window(hwnd);
    if (!w) return FALSE;
    // The old state is kept because the rest of the function compares with it: to repaint the
    // uncovered area, to report the old size in WM_SIZE and to send WM_SHOW only on a real change.
    LONG oldX = w->x, oldY = w->y, oldCx = w->cx, oldCy = w->cy;
    bool wasVisible = reallyVisible(w);
    bool changed = false;
    if (fl & SWP_MOVE) {
        changed |= (x != w->x || y != w->y);
        w->x = x;
        w->y = y;
    }
    bool sized = false;
    if (fl & SWP_SIZE) {
        cx = std::max<LONG>(cx, 0);
        cy = std::max<LONG>(cy, 0);
        sized = (cx != w->cx || cy != w->cy);
        changed |= sized;
        w->cx = cx;
        w->cy = cy;
        if (w->parent == HWND_DESKTOP) {
            w->chosenCx = cx;
            w->chosenCy = cy;
        }
    }
    bool zChanged = false;
    if (fl & SWP_ZORDER) {
        if (std::vector<HWND>* list = siblingList(w)) {
            std::vector<HWND> before = *list;
            insertInZOrder(*list, hwnd, behind ? behind : HWND_TOP);
            // Compares the whole order, so a request that leaves the window where it was causes no
            // repaint.
            zChanged = before != *list;
        }
    }
    if (fl & SWP_SHOW) w->style |= WS_VISIBLE;
    if (fl & SWP_HIDE) w->style &= ~WS_VISIBLE;
    bool nowVisible = reallyVisible(w);

    if (w->parent == HWND_DESKTOP) {
        // The surface gets its new size before the host hears of the change.
        if (sized) w->surface.resize(w->cx, w->cy);
        if (changed || (fl & (SWP_SHOW | SWP_HIDE)) || !w->host) updateHost(w);
        if ((fl & SWP_ZORDER) && w->host) restackTopLevel(w, behind ? behind : HWND_TOP);
    } else if (Window* p = window(w->parent)) {
        // When a visible child moves, shrinks or hides, the parent has to repaint the area it
        // occupied before.
        if (wasVisible && (changed || !nowVisible)) invalidateArea(p, RECTL{oldX, oldY, oldX + oldCx, oldY + oldCy});
        if (changed || (fl & (SWP_SHOW | SWP_HIDE))) childWindowPlaced(hwnd);
        // Placing the child may have run procedures that destroyed it; the request itself was
        // still carried out.
        if (!(w = window(hwnd))) return TRUE;
    }
    // A new stacking order alone repaints only children, which share one surface. Top-levels have
    // a surface each.
    if (nowVisible && (changed || !wasVisible || (zChanged && w->parent != HWND_DESKTOP))) invalidateArea(w, RECTL{0, 0, w->cx, w->cy});
    // A frame given a size lays itself out again even when the size is the same, so that a
    // changed border takes effect.
    if ((fl & SWP_SIZE) && !sized && w->isFrame) WinSendMsg(hwnd, WM_UPDATEFRAME, 0, 0);
    if (sized) WinSendMsg(hwnd, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(oldCx), static_cast<USHORT>(oldCy)),
                          MPFROM2SHORT(static_cast<USHORT>(cx), static_cast<USHORT>(cy)));
    // Sent last, when geometry, host window and invalid areas are already up to date. It follows
    // the effective visibility, so showing a child of a hidden parent sends nothing.
    if (wasVisible != nowVisible) WinSendMsg(hwnd, WM_SHOW, MPFROMLONG(nowVisible), 0);
    return TRUE;
}

BOOL WinSetMultWindowPos(HAB, const SWP* swps, ULONG count) {
    if (count && !swps) return FALSE;
    BOOL ok = TRUE;
    for (ULONG i = 0; i < count; ++i) {
        const SWP& s = swps[i];
        // The entries are applied one after another. A failure does not stop or undo the others,
        // it only makes the result FALSE.
        if (!WinSetWindowPos(s.hwnd, s.hwndInsertBehind, s.x, s.y, s.cx, s.cy, s.fl)) ok = FALSE;
    }
    return ok;
}

BOOL WinQueryWindowPos(HWND hwnd, SWP* swp) {
    if (!swp) return FALSE;
    if (hwnd == HWND_DESKTOP) {
        *swp = SWP{};
        driver().desktopSize(&swp->cx, &swp->cy);
        swp->hwnd = HWND_DESKTOP;
        swp->fl = SWP_SHOW;
        return TRUE;
    }
    if (isForeign(hwnd)) return foreignWindowPos(hwnd, swp) ? TRUE : FALSE;
    Window* w = window(hwnd);
    if (!w) return FALSE;
    *swp = SWP{};
    swp->x = w->x;
    swp->y = w->y;
    swp->cx = w->cx;
    swp->cy = w->cy;
    swp->hwnd = hwnd;
    swp->fl = (w->style & WS_VISIBLE) ? SWP_SHOW : SWP_HIDE;
    return TRUE;
}

BOOL WinQueryWindowRect(HWND hwnd, RECTL* rect) {
    if (!rect) return FALSE;
    if (hwnd == HWND_DESKTOP) {
        LONG cx = 0, cy = 0;
        driver().desktopSize(&cx, &cy);
        *rect = RECTL{0, 0, cx, cy};
        return TRUE;
    }
    Window* w = window(hwnd);
    if (!w) return FALSE;
    *rect = RECTL{0, 0, w->cx, w->cy};
    return TRUE;
}

BOOL WinMapWindowPoints(HWND from, HWND to, POINTL* points, LONG count) {
    if (count < 0 || (count && !points)) return FALSE;
    if ((from != HWND_DESKTOP && !window(from)) || (to != HWND_DESKTOP && !window(to))) return FALSE;
    // Both windows are measured from the desktop and the difference is added. From a window at
    // (100, 50) to one at (30, 20), the point (5, 5) becomes (75, 35).
    POINTL a = from == HWND_DESKTOP ? POINTL{} : desktopOrigin(from);
    POINTL b = to == HWND_DESKTOP ? POINTL{} : desktopOrigin(to);
    for (LONG i = 0; i < count; ++i) {
        points[i].x += a.x - b.x;
        points[i].y += a.y - b.y;
    }
    return TRUE;
}

BOOL WinQueryPointerPos(HWND, POINTL* pt) {
    if (!pt) return FALSE;
    // If the host cannot tell, the last position seen in its events is used.
    if (!driver().queryPointerPos(pt)) *pt = gLastMouse;
    return TRUE;
}

// ---- pointers ----------------------------------------------------------------------------------

namespace {
LONG currentPointer = SPTR_ARROW;
// The top-level the pointer was last reported over. It is kept as a handle, so a destroyed window
// simply no longer resolves.
HWND pointerTop = 0;
}  // namespace

HPOINTER WinQuerySysPointer(HWND, LONG id, BOOL) {
    // The system pointer's id serves directly as its handle, which is why WinSetPointer can check
    // a handle by its range.
    return (id >= SPTR_ARROW && id <= SPTR_SIZENS) ? static_cast<HPOINTER>(id) : 0;
}

BOOL WinSetPointer(HWND, HPOINTER ptr) {
    if (ptr < static_cast<HPOINTER>(SPTR_ARROW) || ptr > static_cast<HPOINTER>(SPTR_SIZENS)) return FALSE;
    LONG shape = static_cast<LONG>(ptr);
    Window* t = window(pointerTop);
    // Programs tend to set the pointer on every mouse move, so the host is told only when the
    // shape changes. With no window under the pointer the shape is only remembered.
    if (shape != currentPointer || !t) {
        currentPointer = shape;
        if (t && t->host) driver().setPointer(t->host, shape);
    }
    return TRUE;
}

HPOINTER WinQueryPointer(HWND) { return static_cast<HPOINTER>(currentPointer); }

namespace pm {
void pointerOver(HWND top) {
    if (top == pointerTop) return;
    pointerTop = top;
    Window* t = window(top);
    // The shape is set for each host window separately, so the current one has to be passed to the
    // window just entered.
    if (t && t->host) driver().setPointer(t->host, currentPointer);
}
}  // namespace pm

// ---- misc --------------------------------------------------------------------------------------

BOOL WinAlarm(HWND, ULONG) {
    driver().beep(1000, 100);
    return TRUE;
}

LONG WinQuerySysValue(HWND, LONG index) {
    LONG cx = 0, cy = 0;
    switch (index) {
    case SV_CXSIZEBORDER:
    // A fixed width, which WinCreateStdWindow uses as the border of sizeable frames.
    case SV_CYSIZEBORDER: return 4;
    case SV_CXSCREEN: driver().desktopSize(&cx, &cy); return cx;
    case SV_CYSCREEN: driver().desktopSize(&cx, &cy); return cy;
    default: return 0;
    }
}
