// Opening the Connectivity page on a long site list, and applying it, on the null driver: the
// list is filled in one go and rebuilt once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/ids.h"
#include "notebook/notebook.h"
#include "notebook/pages.h"
#include "pm/dlg/controls.h"
#include "pm/dlg/dialogs.h"
#include "pm/driver.h"
#include "pm/drivers/null/null_driver.h"
#include "pm/win/win.h"
#include "res/resources.h"

namespace {

// Replaces the edited site list with count lines in descending order: 3 gives host2, host1, host0,
// each ended by a newline. The buffer comes from malloc because the list is released with free,
// and the extra byte carries the terminating zero.
void useSites(int count) {
    std::string text;
    for (int i = count; i-- > 0;) text += "host" + std::to_string(i) + ".example.org\n";
    std::free(editedSiteList);
    editedSiteList = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(editedSiteList, text.c_str(), text.size() + 1);
}

void BM_OpenAndApplyConnectivityPage(benchmark::State& state) {
    // Google Benchmark may call this function several times, for each size and while it settles
    // the iteration count, so the static makes the driver, queue and dialog set-up happen once per
    // process.
    static bool ready = [] {
        pm::installDriver(pm::nullDriver());
        hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        registerPageDialogs();
        return true;
    }();
    (void)ready;
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // Applying writes the list back, so every round starts from newly built text, made while
        // the clock is stopped.
        useSites(count);
        state.ResumeTiming();
        HWND page = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, connectivityPageProc, 0, IDD_CONNECTIVITY_PAGE, nullptr);
        pm::processPending();
        const LONG listed = LONGFROMMR(WinSendDlgItemMsg(page, connectivity_page::Sites, LM_QUERYITEMCOUNT, 0, 0));
        // WinSendMsg returns only after the page has handled the command, so the list is written
        // back before the page is destroyed.
        WinSendMsg(page, WM_COMMAND, MPFROMSHORT(IDC_APPLY), MPFROM2SHORT(1, FALSE));
        WinDestroyWindow(page);
        pm::processPending();
        // The load really happened: every site listed, and every one written back.
        size_t lines = 0;
        for (const char* p = editedSiteList; p && *p; ++p) lines += *p == '\n';
        if (listed != count || lines != static_cast<size_t>(count)) {
            state.SkipWithError("the page did not list and write back every site");
            return;
        }
    }
    state.counters["sites"] = count;
}
// The sizes differ twentyfold; a time growing far beyond that shows work that is not linear in the
// sites.
BENCHMARK(BM_OpenAndApplyConnectivityPage)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
