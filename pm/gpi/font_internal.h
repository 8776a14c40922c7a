// Font instances: one face at one size, with its metrics and its cache of rendered glyphs.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pm/gpi/gpi.h"

namespace pm {

struct Glyph {
    int32_t left = 0;     // from the pen position to the bitmap's left column
    int32_t top = 0;      // from the baseline up to the bitmap's top row
    int32_t width = 0;
    int32_t rows = 0;
    int32_t advance = 0;  // whole pels
    std::vector<uint8_t> alpha;  // rows * width coverage values, top row first
};

struct FontInstance {
    LONG match = 0;         // lMatch: the index of this instance, from 1
    LONG dpi = 0;           // resolution its point size was converted with
    LONG ascender = 0;      // pels above the baseline
    LONG descender = 0;     // pels below it
    FONTMETRICS metrics{};
    void* face = nullptr;   // FT_Face
    const Glyph* latin[256] = {};
    std::unordered_map<uint32_t, Glyph> glyphs;
};

// Guards the font registry, the FreeType faces and the glyph caches.
std::mutex& fontLock();

// All of these expect fontLock to be held. Null when no font can be loaded.
FontInstance* fontForNameSize(std::string_view nameSize);
FontInstance* fontByMatch(LONG match);
// A face by name at an em height in pels, or (pixelEm 0) at a baseline extent in pels.
FontInstance* fontForFace(std::string_view face, USHORT selection, LONG pixelEm, LONG baselineExtent);
FontInstance* defaultFont();
const Glyph* glyphFor(FontInstance* font, uint32_t codepoint);

// The next character of a text: UTF-8 where the bytes form it, else the byte itself.
uint32_t nextCodepoint(const unsigned char*& p, const unsigned char* end);

}  // namespace pm
