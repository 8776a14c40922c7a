// Dialog layout after loading: the rectangles controls show in, and room for group box titles.
#include <algorithm>
#include <vector>

#include "pm/dlg/controls_internal.h"
#include "pm/dlg/dialogs.h"

namespace pm {

namespace {

bool holds(const Window* outer, const Window* inner) {
    return inner->x >= outer->x && inner->x + inner->cx <= outer->x + outer->cx && inner->y >= outer->y &&
           inner->y + inner->cy <= outer->y + outer->cy;
}

bool isGroupBox(HWND hwnd) {
    Control* c = control(hwnd);
    return c && c->view.kind == ControlKind::GroupBox;
}

}  // namespace

RECTL controlShownRect(HWND hwnd) {
    Window* w = window(hwnd);
    Control* c = control(hwnd);
    if (!w) return RECTL{};
    RECTL r{w->x, w->y, w->x + w->cx, w->y + w->cy};
    if (!c) return r;
    ControlKind k = c->view.kind;
    if (k == ControlKind::Entry || k == ControlKind::Spin || k == ControlKind::Combo) {
        DialogFont f = resolveDialogFont(c->view.font);
        LONG need = f.ascender + f.descender + 4;
        LONG h = w->cy;
        if (k == ControlKind::Combo && h > need) {
            r.yBottom = r.yTop - need;
        } else if (h < need) {
            r.yTop += (need - h) / 2;
            r.yBottom = r.yTop - need;
        }
        if (k == ControlKind::Entry && (w->style & ES_MARGIN)) {
            r.xLeft -= 2;
            r.xRight += 2;
        }
    }
    return r;
}

LONG groupTitleHeight(HWND groupBox) {
    Control* c = control(groupBox);
    if (!c) return 0;
    DialogFont f = resolveDialogFont(c->view.font);
    return f.ascender + f.descender;
}

namespace {

bool besideOrAcross(const Window* a, const Window* b) { return a->x < b->x + b->cx && b->x < a->x + a->cx; }

// The innermost group box that holds a window, 0 for the dialog itself.
HWND holderOf(const Window* d, HWND hwnd) {
    Window* w = window(hwnd);
    HWND best = 0;
    for (HWND k : d->children) {
        Window* kw = window(k);
        if (!kw || k == hwnd || !isGroupBox(k) || !holds(kw, w)) continue;
        if (!best || holds(window(best), kw)) best = k;
    }
    return best;
}

// Makes a group box taller by lack at its top: what lies above it within the same holder and
// across the same columns moves up (a group box with all it holds), and the box holding it
// grows in turn.
void raiseTop(const Window* d, HWND box, LONG lack) {
    Window* b = window(box);
    if (!b) return;
    const LONG top = b->y + b->cy;
    const HWND holder = holderOf(d, box);
    std::vector<HWND> up;
    for (HWND k : d->children) {
        Window* kw = window(k);
        if (!kw || k == box || kw->isDialog || kw->y < top || !besideOrAcross(kw, b) || holderOf(d, k) != holder) continue;
        up.push_back(k);
        if (isGroupBox(k))
            for (HWND inner : d->children)
                if (Window* iw = window(inner); iw && inner != k && holds(kw, iw) &&
                                                 std::find(up.begin(), up.end(), inner) == up.end())
                    up.push_back(inner);
    }
    for (HWND k : up)
        if (Window* kw = window(k)) WinSetWindowPos(k, 0, kw->x, kw->y + lack, 0, 0, SWP_MOVE);
    WinSetWindowPos(box, 0, 0, 0, b->cx, b->cy + lack, SWP_SIZE);
    if (holder) raiseTop(d, holder, lack);
}

}  // namespace

void fitGroupTitles(HWND dlg) {
    Window* d = window(dlg);
    if (!d) return;
    std::vector<HWND> boxes;
    for (HWND k : d->children)
        if (Window* kw = window(k); kw && isGroupBox(k) && !kw->text.empty()) boxes.push_back(k);
    // Inner boxes first, so that a box makes room for its title inside the one holding it.
    std::sort(boxes.begin(), boxes.end(), [](HWND a, HWND b) {
        return window(a)->cx * window(a)->cy < window(b)->cx * window(b)->cy;
    });
    for (HWND box : boxes) {
        Window* b = window(box);
        if (!b) continue;
        const LONG top = b->y + b->cy;
        LONG reach = 0;
        bool any = false;
        for (HWND k : d->children) {
            Window* kw = window(k);
            if (!kw || k == box || !holds(b, kw)) continue;
            // A group box inside takes its title's line on top of itself.
            reach = std::max(reach, isGroupBox(k) ? kw->y + kw->cy : controlShownRect(k).yTop);
            any = true;
        }
        // The title's line and a pel of air under it.
        const LONG lack = any ? reach + 1 - (top - groupTitleHeight(box)) : 0;
        if (lack > 0) raiseTop(d, box, lack);
    }
}

}  // namespace pm
