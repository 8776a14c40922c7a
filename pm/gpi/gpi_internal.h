// Presentation space, device context and bitmap records shared by the graphics files of the
// platform layer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "pm/gpi/gpi.h"
#include "pm/surface.h"

namespace pm {

struct FontInstance;

// Handles of one kind: a slot number and a generation, so that a stale handle is refused.
// Slots are reused, and so is the record in them, so a steady stream of create/destroy pairs
// (one paint after another) allocates nothing once the table has grown to its working size.
template <class T, unsigned Tag>
class HandleTable {
public:
    // A fresh handle and its record; the record keeps what its previous user left (the caller
    // initialises it), so buffers inside it keep their capacity.
    T* add(LHANDLE* handle) {
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = static_cast<uint32_t>(slots_.size());
            if (index >= kMaxSlots) return nullptr;
            slots_.push_back(Slot{std::make_unique<T>(), 0, false});
        }
        Slot& s = slots_[index];
        s.generation = (s.generation + 1) & kGenerationMask;
        if (s.generation == 0) s.generation = 1;
        s.live = true;
        *handle = (static_cast<LHANDLE>(Tag) << 44) | (static_cast<LHANDLE>(s.generation) << 20) |
                  (index + 1);
        return s.obj.get();
    }
    T* find(LHANDLE handle) const {
        if ((handle >> 44) != Tag) return nullptr;
        uint32_t index = static_cast<uint32_t>(handle & kIndexMask);
        if (index == 0 || index > slots_.size()) return nullptr;
        const Slot& s = slots_[index - 1];
        if (!s.live || s.generation != ((handle >> 20) & kGenerationMask)) return nullptr;
        return s.obj.get();
    }
    bool remove(LHANDLE handle) {
        if (!find(handle)) return false;
        uint32_t index = static_cast<uint32_t>(handle & kIndexMask) - 1;
        slots_[index].live = false;
        free_.push_back(index);
        return true;
    }

private:
    static constexpr uint32_t kIndexMask = 0xFFFFF;
    static constexpr uint32_t kGenerationMask = 0xFFFFFF;
    static constexpr uint32_t kMaxSlots = 0xFFFFE;
    struct Slot {
        std::unique_ptr<T> obj;
        uint32_t generation;
        bool live;
    };
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};

// A logical font of a PS: the attributes it was created with and, for a font chosen by its
// match number, the exact font.
struct LogicalFont {
    LONG lcid = 0;
    FATTRS attrs{};
    FontInstance* matched = nullptr;
};

struct PresSpace {
    Surface* surface = nullptr;
    POINTL origin;     // surface position of the PS's (0,0)
    RECTL clip;        // surface rectangle drawing may touch
    LONG color = -3;  // CLR_DEFAULT
    POINTL current;    // current position, PS coordinates
    bool rgbMode = false;  // colour table in RGB mode: colours are 0xRRGGBB values

    // Device and page. A PS without a device of its own (a window PS) answers with the screen.
    HDC dc = 0;
    ULONG options = 0;
    SIZEL page;
    HBITMAP bitmap = 0;  // selected bitmap of a memory PS

    // Logical colour table: indexes 0 .. tableSize - 1.
    LONG tableSize = 16;
    uint32_t table[256] = {};

    // Fonts: the PS's own font (set from the window's font), logical fonts, the current one.
    FontInstance* baseFont = nullptr;
    static constexpr int kMaxLogicalFonts = 8;
    LogicalFont logicalFonts[kMaxLogicalFonts];
    int logicalFontCount = 0;
    LONG charSet = 0;
    SIZEF charBox{};
    FontInstance* resolvedFont = nullptr;  // current font, found again after a change

    void reset();
};

struct DeviceContext {
    LONG type = 0;
    HPS ps = 0;  // associated PS
};

struct Bitmap {
    Surface surface;
    HPS selectedIn = 0;
};

// All graphics tables share one lock. Records are used by the thread that paints; the lock
// guards the tables themselves.
std::mutex& gpiLock();

// A fresh PS record (reset) and its handle; 0 when the table is full.
HPS newPresSpace(PresSpace** record);
bool deletePresSpace(HPS hps);
// The same with gpiLock already held.
bool psTableRemoveLocked(HPS hps);
// The live record of a PS handle, or null.
PresSpace* presSpace(HPS hps);
// The colour a PS colour value stands for, as 0xRRGGBB.
uint32_t resolveColor(const PresSpace& ps, LONG color);
// Plots one pixel given in PS coordinates, clipped.
void plot(PresSpace& ps, LONG x, LONG y, uint32_t rgb);
// Fills a rectangle given in PS coordinates (right column and top row excluded), clipped.
void fillRect(PresSpace& ps, RECTL r, uint32_t rgb);
// Draws a line from the current position to pt, both ends included, and moves there.
void lineTo(PresSpace& ps, POINTL pt, uint32_t rgb);
// The surface rectangle a PS may draw into: its clip cut to the surface.
RECTL drawableRect(const PresSpace& ps);

// The current font of a PS (never null once fonts can be loaded; null if no font at all).
FontInstance* currentFont(PresSpace& ps);

}  // namespace pm
