// Memory device contexts, presentation spaces on them, bitmaps, blits and logical colour tables.
#include <algorithm>
#include <cstring>

#include "pm/gpi/font.h"
#include "pm/gpi/gpi.h"
#include "pm/gpi/gpi_internal.h"

namespace pm {
namespace {

// Differs from OD_MEMORY, which is how GpiCreatePS and GpiSetBitmap turn the screen's device away.
constexpr LONG kScreenType = -1;

// This table and the bitmap table don't lock by themselves; callers hold gpiLock around each use.
HandleTable<DeviceContext, 0xD>& dcTable() {
    static HandleTable<DeviceContext, 0xD> t;
    return t;
}
HandleTable<Bitmap, 0xB>& bitmapTable() {
    static HandleTable<Bitmap, 0xB> t;
    return t;
}

// The screen's device context: what window PSs answer GpiQueryDevice with. Never closed.
HDC screenDC() {
    // Runs once, on the first call, and takes gpiLock then. Callers must therefore ask for the
    // screen's device before they lock.
    static HDC h = [] {
        std::lock_guard<std::mutex> g(gpiLock());
        HDC dc = 0;
        if (DeviceContext* d = dcTable().add(&dc)) *d = {kScreenType, 0};
        return dc;
    }();
    return h;
}

// Takes gpiLock; code already holding it looks in dcTable directly.
DeviceContext* findDC(HDC hdc) {
    std::lock_guard<std::mutex> g(gpiLock());
    return dcTable().find(hdc);
}

// Largest bitmap made: 16384 x 16384 pels.
constexpr ULONG kMaxBitmapSide = 16384;

HBITMAP createBitmap(HPS hps, ULONG cx, ULONG cy) {
    // presSpace takes gpiLock itself, so this check comes before the lock below. The PS only has
    // to exist; nothing is taken from it. The size limits also keep the casts to LONG in range.
    if (!presSpace(hps) || cx == 0 || cy == 0 || cx > kMaxBitmapSide || cy > kMaxBitmapSide) return 0;
    std::lock_guard<std::mutex> g(gpiLock());
    HBITMAP h = 0;
    Bitmap* bm = bitmapTable().add(&h);
    if (!bm) return 0;
    bm->surface.resize(static_cast<LONG>(cx), static_cast<LONG>(cy), 0);
    bm->selectedIn = 0;
    return h;
}

}  // namespace
}  // namespace pm

using pm::PresSpace;

HDC DevOpenDC(HAB /*hab*/, LONG type, PCSZ /*token*/, LONG /*count*/, const DEVOPENSTRUC* /*data*/,
              HDC compatible) {
    if (type != OD_MEMORY) return 0;
    // The compatible device is only checked for existence and not remembered; 0 is accepted.
    if (compatible && compatible != pm::screenDC() && !pm::findDC(compatible)) return 0;
    std::lock_guard<std::mutex> g(pm::gpiLock());
    HDC h = 0;
    pm::DeviceContext* dc = pm::dcTable().add(&h);
    if (!dc) return 0;
    *dc = {OD_MEMORY, 0};
    return h;
}

LONG DevCloseDC(HDC hdc) {
    // Compared before locking, since the first screenDC call takes the lock.
    if (hdc == pm::screenDC()) return DEV_ERROR;
    std::lock_guard<std::mutex> g(pm::gpiLock());
    return pm::dcTable().remove(hdc) ? DEV_OK : DEV_ERROR;
}

// Without GPIA_ASSOC the hdc is ignored and the PS has no device of its own, so GpiQueryDevice
// answers with the screen's. With it, the device must be a memory one that has no PS yet.
HPS GpiCreatePS(HAB /*hab*/, HDC hdc, const SIZEL* page, ULONG options) {
    HDC assoc = 0;
    if (options & GPIA_ASSOC) {
        pm::DeviceContext* dc = pm::findDC(hdc);
        if (!dc || dc->type != OD_MEMORY || dc->ps) return 0;
        assoc = hdc;
    }
    PresSpace* ps = nullptr;
    HPS h = pm::newPresSpace(&ps);
    if (!h) return 0;
    ps->dc = assoc;
    ps->options = options;
    if (page) ps->page = *page;
    if (assoc) {
        std::lock_guard<std::mutex> g(pm::gpiLock());
        // Looked up again because the lock was released after findDC; newPresSpace needs to take
        // it in between.
        if (pm::DeviceContext* dc = pm::dcTable().find(assoc)) dc->ps = h;
    }
    return h;
}

BOOL GpiDestroyPS(HPS hps) {
    PresSpace* ps = pm::presSpace(hps);
    if (!ps) return FALSE;
    std::lock_guard<std::mutex> g(pm::gpiLock());
    // Both links back to this PS are cut before its record goes: the bitmap can then be deleted or
    // selected elsewhere, and the device can take another PS.
    if (ps->bitmap)
        if (pm::Bitmap* bm = pm::bitmapTable().find(ps->bitmap)) bm->selectedIn = 0;
    if (ps->dc)
        if (pm::DeviceContext* dc = pm::dcTable().find(ps->dc); dc && dc->ps == hps) dc->ps = 0;
    return pm::psTableRemoveLocked(hps) ? TRUE : FALSE;
}

HDC GpiQueryDevice(HPS hps) {
    PresSpace* ps = pm::presSpace(hps);
    if (!ps) return 0;
    return ps->dc ? ps->dc : pm::screenDC();
}

ULONG GpiQueryPS(HPS hps, SIZEL* page) {
    PresSpace* ps = pm::presSpace(hps);
    if (!ps) return GPI_ERROR;
    if (page) *page = ps->page;
    return ps->options;
}

BOOL DevQueryCaps(HDC hdc, LONG start, LONG count, LONG* values) {
    pm::DeviceContext* dc = pm::findDC(hdc);
    if (!dc || start < 0 || count < 0 || start + count > CAPS_COUNT || (count > 0 && !values)) return FALSE;
    LONG width = 0, height = 0;
    // The size is that of the bitmap selected into the device's PS. It stays 0 x 0 without a PS or
    // a bitmap, and so for the screen's device too.
    if (dc->ps)
        if (PresSpace* ps = pm::presSpace(dc->ps); ps && ps->surface) {
            width = ps->surface->width;
            height = ps->surface->height;
        }
    LONG dpi = pm::displayDpi();
    LONG caps[CAPS_COUNT] = {};
    caps[CAPS_FAMILY] = dc->type == OD_MEMORY ? OD_MEMORY : 0;
    caps[CAPS_WIDTH] = width;
    caps[CAPS_HEIGHT] = height;
    // Pels per inch to pels per metre, an inch being 0.0254 m: 96 gives 960000 / 254 = 3779,
    // rounded down.
    caps[CAPS_HORIZONTAL_RESOLUTION] = dpi * 10000 / 254;
    caps[CAPS_VERTICAL_RESOLUTION] = dpi * 10000 / 254;
    caps[CAPS_HORIZONTAL_FONT_RES] = dpi;
    caps[CAPS_VERTICAL_FONT_RES] = dpi;
    caps[CAPS_COLORS] = 1 << 24;
    caps[CAPS_COLOR_PLANES] = 1;
    caps[CAPS_COLOR_BITCOUNT] = 24;
    std::copy(caps + start, caps + start + count, values);
    return TRUE;
}

// Only cx and cy of the header are used; planes and bit count don't affect the bitmap made.
HBITMAP GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER* header, ULONG /*options*/, const BYTE* /*data*/,
                        const void* /*info*/) {
    if (!header) return 0;
    return pm::createBitmap(hps, header->cx, header->cy);
}

HBITMAP GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER2* header, ULONG /*options*/, const BYTE* /*data*/,
                        const void* /*info*/) {
    if (!header) return 0;
    return pm::createBitmap(hps, header->cx, header->cy);
}

HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm) {
    PresSpace* ps = pm::presSpace(hps);
    if (!ps) return HBM_ERROR;
    std::lock_guard<std::mutex> g(pm::gpiLock());
    // Searched directly, as findDC would take the lock already held here.
    pm::DeviceContext* dc = pm::dcTable().find(ps->dc);
    if (!dc || dc->type != OD_MEMORY) return HBM_ERROR;
    pm::Bitmap* next = nullptr;
    if (hbm) {
        next = pm::bitmapTable().find(hbm);
        // Checked before anything changes, so a refusal leaves the old selection in place. A
        // bitmap already selected into this same PS is accepted.
        if (!next || (next->selectedIn && next->selectedIn != hps)) return HBM_ERROR;
    }
    HBITMAP previous = ps->bitmap;
    // The old bitmap is released before the new one is marked. When both are the same bitmap, the
    // other order would leave it unmarked, and GpiDeleteBitmap could remove it while the PS still
    // points to its surface.
    if (previous)
        if (pm::Bitmap* old = pm::bitmapTable().find(previous)) old->selectedIn = 0;
    ps->bitmap = hbm;
    if (next) {
        next->selectedIn = hps;
        // Points into the bitmap's own record; the refusal in GpiDeleteBitmap keeps it valid while
        // selected. With a zero origin, PS coordinates are bitmap coordinates.
        ps->surface = &next->surface;
        ps->origin = {};
        ps->clip = {0, 0, next->surface.width, next->surface.height};
    } else {
        ps->surface = nullptr;
        ps->clip = {};
    }
    return previous;
}

BOOL GpiDeleteBitmap(HBITMAP hbm) {
    std::lock_guard<std::mutex> g(pm::gpiLock());
    pm::Bitmap* bm = pm::bitmapTable().find(hbm);
    if (!bm || bm->selectedIn) return FALSE;
    return pm::bitmapTable().remove(hbm) ? TRUE : FALSE;
}

LONG GpiBitBlt(HPS target, HPS source, LONG count, const POINTL* points, LONG rop, ULONG /*options*/) {
    // A fourth point is accepted but not used.
    if (rop != ROP_SRCCOPY || (count != 3 && count != 4) || !points) return GPI_ERROR;
    PresSpace* t = pm::presSpace(target);
    PresSpace* s = pm::presSpace(source);
    if (!t || !s || !t->surface || !s->surface) return GPI_ERROR;
    // The target corners may come in either order; the size is taken from them alone.
    LONG tx = std::min(points[0].x, points[1].x) + t->origin.x;
    LONG ty = std::min(points[0].y, points[1].y) + t->origin.y;
    LONG w = std::abs(points[1].x - points[0].x), h = std::abs(points[1].y - points[0].y);
    LONG sx = points[2].x + s->origin.x, sy = points[2].y + s->origin.y;
    RECTL tc = pm::drawableRect(*t), sc = pm::drawableRect(*s);
    // Offsets into the block that both ends can take.
    LONG x0 = std::max({0, tc.xLeft - tx, sc.xLeft - sx});
    // Each limit is made relative to the block's lower left corner, so one range serves both ends.
    // With w 20, tx -5, a target drawable in 0 .. 12 and a source that allows more, x0 is 5 and x1
    // is min(20, 17) = 17: 12 columns.
    LONG x1 = std::min({w, tc.xRight - tx, sc.xRight - sx});
    LONG y0 = std::max({0, tc.yBottom - ty, sc.yBottom - sy});
    LONG y1 = std::min({h, tc.yTop - ty, sc.yTop - sy});
    // A block that is wholly clipped away counts as success.
    if (x0 >= x1 || y0 >= y1) return GPI_OK;
    size_t bytes = static_cast<size_t>(x1 - x0) * sizeof(uint32_t);
    // When the block moves up, the top row goes first. Bottom first with ty = sy + 1 would
    // overwrite row 1 with row 0 before row 1 was read, and so repeat row 0 all the way up.
    // Overlap within a row is handled by memmove.
    bool upward = t->surface == s->surface && ty > sy;  // overlapping copy within one surface
    for (LONG i = 0; i < y1 - y0; ++i) {
        LONG dy = upward ? y1 - 1 - i : y0 + i;
        std::memmove(t->surface->row(ty + dy) + tx + x0, s->surface->row(sy + dy) + sx + x0, bytes);
    }
    return GPI_OK;
}

LONG GpiQueryLogColorTable(HPS hps, ULONG /*options*/, LONG start, LONG count, LONG* values) {
    PresSpace* ps = pm::presSpace(hps);
    if (!ps || start < 0 || count < 0 || (count > 0 && !values)) return QLCT_ERROR;
    if (ps->rgbMode) return QLCT_RGB;
    // With 16 entries, start 12 and count 10 give 4, and start 20 gives 0. Values past the
    // returned number are left untouched.
    LONG n = std::clamp<LONG>(ps->tableSize - start, 0, count);
    for (LONG i = 0; i < n; ++i) values[i] = static_cast<LONG>(ps->table[start + i]);
    return n;
}

BOOL GpiCreateLogColorTable(HPS hps, ULONG options, LONG format, LONG start, LONG count, const LONG* data) {
    PresSpace* ps = pm::presSpace(hps);
    if (!ps) return FALSE;
    // Entries from 16 up keep their old contents but lie outside tableSize; the formats below
    // blank any gap when the table grows again.
    auto resetTable = [ps] {
        ps->rgbMode = false;
        ps->tableSize = 16;
        for (LONG i = 0; i < 16; ++i) ps->table[i] = defaultColorRGB(i);
    };
    constexpr LONG kTableMax = static_cast<LONG>(sizeof(ps->table) / sizeof(ps->table[0]));
    switch (format) {
    case LCOLF_DEFAULT:
        resetTable();
        return TRUE;
    case LCOLF_RGB:
        // The table itself is kept, so a later indexed format without LCOL_RESET builds on it.
        ps->rgbMode = true;
        return TRUE;
    case LCOLF_CONSECRGB: {
        // Written as a subtraction so that start + count can't overflow.
        if (start < 0 || count < 0 || start > kTableMax - count || (count > 0 && !data)) return FALSE;
        if (options & LCOL_RESET) resetTable();
        // Entries between the old end and start become black: with 16 entries, start 20 and count
        // 2, entries 16 .. 19 are blanked, 20 and 21 set, and tableSize becomes 22.
        for (LONG i = ps->tableSize; i < start; ++i) ps->table[i] = 0;
        for (LONG i = 0; i < count; ++i) ps->table[start + i] = static_cast<uint32_t>(data[i]) & 0xFFFFFFu;
        ps->tableSize = std::max(ps->tableSize, start + count);
        ps->rgbMode = false;
        return TRUE;
    }
    case LCOLF_INDRGB: {
        if (count < 0 || count % 2 != 0 || (count > 0 && !data)) return FALSE;
        // data holds pairs of index and colour. All indexes are checked before the first write, so
        // a bad one leaves the table and mode unchanged.
        for (LONG i = 0; i < count; i += 2)
            if (data[i] < 0 || data[i] >= kTableMax) return FALSE;
        if (options & LCOL_RESET) resetTable();
        for (LONG i = 0; i < count; i += 2) {
            LONG index = data[i];
            // Blanks only entries past the current end, so pairs may come in any order: index 20
            // and then 18 blanks 16 .. 19 first and sets 18 afterwards.
            for (LONG j = ps->tableSize; j < index; ++j) ps->table[j] = 0;
            ps->table[index] = static_cast<uint32_t>(data[i + 1]) & 0xFFFFFFu;
            ps->tableSize = std::max(ps->tableSize, index + 1);
        }
        ps->rgbMode = false;
        return TRUE;
    }
    default:
        return FALSE;
    }
}
