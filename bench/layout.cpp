// One full layout and repaint of the monitor's window tree, on the null driver.
#include <benchmark/benchmark.h>

#include "core/ids.h"
#include "pm/driver.h"
#include "pm/drivers/null/null_driver.h"
#include "pm/win/win.h"
#include "ui/splitter_bar.h"
#include "ui/window_tree.h"

namespace {

HWND makeTree() {
    static HWND frame = 0;
    if (frame) return frame;
    pm::installDriver(pm::nullDriver());
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    registerSplitterBar(hab);
    frame = createWindowTree(&mainFrameDef, HWND_DESKTOP, 0);
    splitShowChild(frame, ID_MAIL_PANE, TRUE);
    WinSetWindowPos(frame, 0, 78, 774, 318, 26, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    WinSendMsg(frame, WM_SETBORDERSIZE, MPFROMSHORT(3), MPFROMSHORT(3));
    pm::processPending();
    return frame;
}

void BM_LayoutAndRepaint(benchmark::State& state) {
    HWND frame = makeTree();
    LONG cx = static_cast<LONG>(state.range(0)), cy = static_cast<LONG>(state.range(1));
    bool toggle = false;
    for (auto _ : state) {
        // Alternate by one pixel so every pass is a real size change and a full repaint.
        toggle = !toggle;
        WinSetWindowPos(frame, 0, 78, 774, cx + (toggle ? 1 : 0), cy, SWP_SIZE | SWP_MOVE);
        pm::processPending();
    }
}
BENCHMARK(BM_LayoutAndRepaint)->Args({318, 26})->Args({1272, 104});

}  // namespace
