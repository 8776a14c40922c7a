/*
 * Keeps the table of presentation spaces and draws lines and filled rectangles for them on
 * surfaces of 0xRRGGBB pixels. A drawing call turns its HPS into a PresSpace, turns a colour index
 * into RGB with resolveColor, then goes through lineTo or fillRect, which add the PS's origin and
 * cut to its clip and the surface. The handle table is reached under gpiLock, while the drawing
 * itself runs after that lock is released. Lines chain through the PS's current position: each
 * starts where the last move or line ended.
 */
#include "pm/gpi/gpi.h"

#include <algorithm>
#include <cstdlib>

#include "pm/gpi/gpi_internal.h"

namespace pm {

// Negative sizes count as 0. The buffer is resized only when the pixel count changes, so going
// from 4 x 2 to 2 x 4 keeps it; the fill runs in either case, so no old pixels survive.
void Surface::resize(LONG w, LONG h, uint32_t fill) {
    width = std::max<LONG>(w, 0);
    height = std::max<LONG>(h, 0);
    size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (pixels.size() != n) pixels.resize(n);
    fillPixels(pixels.data(), n, fill);
}

// Outside the surface the answer is 0, which can't be told from a black pixel.
uint32_t Surface::at(LONG x, LONG y) const { return contains(x, y) ? row(y)[x] : 0; }

void Surface::set(LONG x, LONG y, uint32_t rgb) {
    if (contains(x, y)) row(y)[x] = rgb;
}

// Not recursive: code that holds it must not call presSpace, newPresSpace or deletePresSpace,
// which take it themselves.
std::mutex& gpiLock() {
    static std::mutex m;
    return m;
}

namespace {
HandleTable<PresSpace, 0x5>& psTable() {
    static HandleTable<PresSpace, 0x5> t;
    return t;
}
}  // namespace

void PresSpace::reset() {
    surface = nullptr;
    origin = {};
    clip = {};
    color = CLR_DEFAULT;
    current = {};
    rgbMode = false;
    dc = 0;
    options = 0;
    page = {};
    bitmap = 0;
    tableSize = 16;
    for (LONG i = 0; i < 16; ++i) table[i] = defaultColorRGB(i);
    baseFont = nullptr;
    logicalFontCount = 0;
    charSet = LCID_DEFAULT;
    charBox = {};
    resolvedFont = nullptr;
}

// The record is written only on success. The lock is gone on return, so callers fill in surface,
// device or options without it.
HPS newPresSpace(PresSpace** record) {
    std::lock_guard<std::mutex> g(gpiLock());
    HPS h = 0;
    PresSpace* ps = psTable().add(&h);
    if (!ps) return 0;
    ps->reset();
    *record = ps;
    return h;
}

bool deletePresSpace(HPS hps) {
    std::lock_guard<std::mutex> g(gpiLock());
    return psTable().remove(hps);
}

// For callers that already hold gpiLock, such as GpiDestroyPS; deletePresSpace would lock it a
// second time.
bool psTableRemoveLocked(HPS hps) { return psTable().remove(hps); }

// The PS keeps a plain pointer to the surface, so the surface must outlive it. The page size is
// the clip's extent: a clip from (10, 20) to (110, 70) gives a page of 100 x 50.
HPS createSurfacePS(Surface* surface, POINTL origin, RECTL clip) {
    PresSpace* ps = nullptr;
    HPS h = newPresSpace(&ps);
    if (!h) return 0;
    ps->surface = surface;
    ps->origin = origin;
    ps->clip = clip;
    ps->options = PU_PELS | GPIT_MICRO;
    ps->page = {clip.xRight - clip.xLeft, clip.yTop - clip.yBottom};
    return h;
}

void destroySurfacePS(HPS hps) { deletePresSpace(hps); }

PresSpace* presSpace(HPS hps) {
    std::lock_guard<std::mutex> g(gpiLock());
    return psTable().find(hps);
}

Surface* surfaceOfPS(HPS hps) {
    PresSpace* ps = presSpace(hps);
    return ps ? ps->surface : nullptr;
}

// In RGB mode a value from 0 up is the colour itself, cut to 24 bits; negative indexes keep their
// default meaning in both modes. CLR_DEFAULT becomes CLR_BLACK, and an index at or past tableSize
// gives black.
uint32_t resolveColor(const PresSpace& ps, LONG color) {
    if (ps.rgbMode && color >= 0) return static_cast<uint32_t>(color) & 0xFFFFFFu;
    if (color == CLR_DEFAULT) color = CLR_BLACK;
    if (color >= 0) return color < ps.tableSize ? ps.table[color] : 0x000000u;
    return defaultColorRGB(color);
}

// The clip cut to the surface, in surface coordinates: a clip of 50 .. 200 on a surface 120 wide
// gives 50 .. 120. When the two don't meet, left may exceed right, so callers must test for that.
RECTL drawableRect(const PresSpace& ps) {
    if (!ps.surface) return {};
    RECTL r;
    r.xLeft = std::max<LONG>(ps.clip.xLeft, 0);
    r.yBottom = std::max<LONG>(ps.clip.yBottom, 0);
    r.xRight = std::min<LONG>(ps.clip.xRight, ps.surface->width);
    r.yTop = std::min<LONG>(ps.clip.yTop, ps.surface->height);
    return r;
}

// x and y are relative to the PS's origin, but the clip is in surface coordinates, so the origin
// is added first. The surface's own edges are checked in Surface::set.
void plot(PresSpace& ps, LONG x, LONG y, uint32_t rgb) {
    if (!ps.surface) return;
    LONG sx = x + ps.origin.x, sy = y + ps.origin.y;
    if (sx < ps.clip.xLeft || sx >= ps.clip.xRight || sy < ps.clip.yBottom || sy >= ps.clip.yTop) return;
    ps.surface->set(sx, sy, rgb);
}

void fillRect(PresSpace& ps, RECTL r, uint32_t rgb) {
    if (!ps.surface) return;
    RECTL d = drawableRect(ps);
    LONG l = std::max(r.xLeft + ps.origin.x, d.xLeft);
    LONG rr = std::min(r.xRight + ps.origin.x, d.xRight);
    LONG b = std::max(r.yBottom + ps.origin.y, d.yBottom);
    LONG t = std::min(r.yTop + ps.origin.y, d.yTop);
    // Must come before the loop: a negative width would become a huge size_t.
    if (l >= rr || b >= t) return;
    for (LONG y = b; y < t; ++y) fillPixels(ps.surface->row(y) + l, static_cast<size_t>(rr - l), rgb);
}

namespace {
// Steps along a line from one end to the other, both included: the major axis one pel per step,
// the minor axis when the accumulated error says so. Cursor moves and writes.
template <class Cursor>
void stepLine(LONG dx, LONG dy, Cursor& c) {
    // Starting the error at half the major length centres the minor steps. With dx 4 and dy 2 it
    // starts at 2 and goes negative after the second and fourth steps, giving (0,0), (1,0), (2,1),
    // (3,1), (4,2).
    if (dx >= dy) {
        LONG err = dx / 2;
        for (LONG i = 0;; ++i) {
            c.put();
            // Leaving between the write and the step gives dx + 1 pels and keeps the cursor from
            // moving past the last one.
            if (i == dx) break;
            c.stepMajorX();
            if ((err -= dy) < 0) {
                c.stepMinorY();
                err += dx;
            }
        }
    } else {
        LONG err = dy / 2;
        for (LONG i = 0;; ++i) {
            c.put();
            if (i == dy) break;
            c.stepMinorYAsMajor();
            if ((err -= dx) < 0) {
                c.stepMajorXAsMinor();
                err += dy;
            }
        }
    }
}

// Writes straight into the surface: for lines that lie wholly inside the drawable part.
struct PointerCursor {
    uint32_t* p;
    // Pointer increments, not coordinates: sy spans a whole row and carries the sign for the
    // storage order.
    ptrdiff_t sx, sy;
    uint32_t rgb;
    void put() { *p = rgb; }
    void stepMajorX() { p += sx; }
    void stepMinorY() { p += sy; }
    void stepMinorYAsMajor() { p += sy; }
    void stepMajorXAsMinor() { p += sx; }
};

// Plots with clipping: for lines that cross the edge.
struct ClippedCursor {
    PresSpace& ps;
    // Coordinates before the origin is added, since plot adds it.
    LONG x, y, sx, sy;
    uint32_t rgb;
    void put() { plot(ps, x, y, rgb); }
    void stepMajorX() { x += sx; }
    void stepMinorY() { y += sy; }
    void stepMinorYAsMajor() { y += sy; }
    void stepMajorXAsMinor() { x += sx; }
};
}  // namespace

void lineTo(PresSpace& ps, POINTL pt, uint32_t rgb) {
    LONG x0 = ps.current.x, y0 = ps.current.y, x1 = pt.x, y1 = pt.y;
    // Moved before the surface test, so the position advances even when nothing can be drawn.
    ps.current = pt;
    if (!ps.surface) return;
    if (y0 == y1) {  // horizontal: one span
        // fillRect excludes the right column and top row, hence the + 1: a line from x 3 to 7
        // fills 3 .. 8, five pels. A line of a single point also ends up here.
        fillRect(ps, {std::min(x0, x1), y0, std::max(x0, x1) + 1, y0 + 1}, rgb);
        return;
    }
    if (x0 == x1) {  // vertical
        fillRect(ps, {x0, std::min(y0, y1), x0 + 1, std::max(y0, y1) + 1}, rgb);
        return;
    }
    LONG dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    LONG sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    RECTL d = drawableRect(ps);
    LONG ax = x0 + ps.origin.x, ay = y0 + ps.origin.y, bx = x1 + ps.origin.x, by = y1 + ps.origin.y;
    // With both ends inside the rectangle, all pels between are inside too, so no test per pel is
    // needed. An empty drawable part can't pass this.
    if (std::min(ax, bx) >= d.xLeft && std::max(ax, bx) < d.xRight && std::min(ay, by) >= d.yBottom &&
        std::max(ay, by) < d.yTop) {
        // Rows are stored top first, so going up is going back one row.
        PointerCursor c{ps.surface->row(ay) + ax, sx, -sy * static_cast<ptrdiff_t>(ps.surface->width), rgb};
        stepLine(dx, dy, c);
    } else {
        ClippedCursor c{ps, x0, y0, sx, sy, rgb};
        stepLine(dx, dy, c);
    }
}

}  // namespace pm

using pm::PresSpace;

ULONG defaultColorRGB(LONG index) {
    switch (index) {
    case CLR_WHITE: return 0xFFFFFF;
    case CLR_BLACK: return 0x000000;
    case CLR_BACKGROUND: return 0xFFFFFF;
    case CLR_BLUE: return 0x0000FF;
    case CLR_RED: return 0xFF0000;
    case CLR_PINK: return 0xFF00FF;
    case CLR_GREEN: return 0x00FF00;
    case CLR_CYAN: return 0x00FFFF;
    case CLR_YELLOW: return 0xFFFF00;
    case CLR_NEUTRAL: return 0x000000;
    case CLR_DARKGRAY: return 0x808080;
    case CLR_DARKBLUE: return 0x000080;
    case CLR_DARKRED: return 0x800000;
    case CLR_DARKPINK: return 0x800080;
    case CLR_DARKGREEN: return 0x008000;
    case CLR_DARKCYAN: return 0x008080;
    case CLR_BROWN: return 0x808000;
    case CLR_PALEGRAY: return 0xCCCCCC;
    default: return 0x000000;
    }
}

// The index is stored as given and resolved when drawing, so a later change of colour table
// affects it.
BOOL GpiSetColor(HPS hps, LONG color) {
    PresSpace* ps = pm::presSpace(hps);
    if (!ps) return FALSE;
    ps->color = color;
    return TRUE;
}

LONG GpiQueryColor(HPS hps) {
    PresSpace* ps = pm::presSpace(hps);
    return ps ? ps->color : CLR_DEFAULT;
}

BOOL GpiMove(HPS hps, const POINTL* pt) {
    PresSpace* ps = pm::presSpace(hps);
    if (!ps || !pt) return FALSE;
    ps->current = *pt;
    return TRUE;
}

LONG GpiLine(HPS hps, const POINTL* pt) {
    PresSpace* ps = pm::presSpace(hps);
    if (!ps || !pt) return GPI_ERROR;
    pm::lineTo(*ps, *pt, pm::resolveColor(*ps, ps->color));
    return GPI_OK;
}

// Starts at the current position, so count points draw count lines; 0 points succeed and draw
// nothing.
LONG GpiPolyLine(HPS hps, LONG count, const POINTL* pts) {
    if (count < 0 || (count > 0 && !pts)) return GPI_ERROR;
    PresSpace* ps = pm::presSpace(hps);
    if (!ps) return GPI_ERROR;
    uint32_t rgb = pm::resolveColor(*ps, ps->color);
    for (LONG i = 0; i < count; ++i) pm::lineTo(*ps, pts[i], rgb);
    return GPI_OK;
}

// Uses the colour passed in and leaves the PS's own colour and position alone.
BOOL WinFillRect(HPS hps, const RECTL* rect, LONG color) {
    PresSpace* ps = pm::presSpace(hps);
    if (!ps || !rect) return FALSE;
    pm::fillRect(*ps, *rect, pm::resolveColor(*ps, color));
    return TRUE;
}
