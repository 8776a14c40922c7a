#include "samplers/exposition_reader.h"

#include <charconv>
#include <cstring>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// One line being read: p moves from the start towards end.
struct Cursor {
    const char* p;
    const char* end;
    bool atEnd() const { return p >= end; }
    void skipBlanks() {
        while (p < end && isBlank(*p)) ++p;
    }
};

// A name of [a-zA-Z_:][a-zA-Z0-9_:]* (labels take no ':', which the caller checks).
bool readName(Cursor& c, std::string_view& out) {
    const char* start = c.p;
    if (c.atEnd() || !isNameStart(*c.p)) return false;
    while (c.p < c.end && isNameChar(*c.p)) ++c.p;
    out = std::string_view(start, static_cast<size_t>(c.p - start));
    return true;
}

// A quoted label value with the escapes \\, \" and \n, unescaped into room from used on.
bool readLabelValue(Cursor& c, char* room, size_t& used, std::string_view& out) {
    if (c.atEnd() || *c.p != '"') return false;
    ++c.p;
    const size_t start = used;
    while (!c.atEnd()) {
        char ch = *c.p++;
        if (ch == '"') {
            out = std::string_view(room + start, used - start);
            return true;
        }
        if (ch == '\\') {
            if (c.atEnd()) return false;
            char e = *c.p++;
            if (e == 'n') ch = '\n';
            else if (e == '\\' || e == '"') ch = e;
            else return false;
        }
        if (used >= kExpositionLabelRoom) return false;
        room[used++] = ch;
    }
    return false;  // the line ended inside the quotes
}

// "{name="value",...}" with an optional comma before the brace.
bool readLabels(Cursor& c, ExpositionLabel* labels, int& count, char* room) {
    ++c.p;  // the '{'
    size_t used = 0;
    count = 0;
    for (;;) {
        c.skipBlanks();
        if (c.atEnd()) return false;
        if (*c.p == '}') {
            ++c.p;
            return true;
        }
        std::string_view name;
        if (!readName(c, name) || name.find(':') != std::string_view::npos) return false;
        c.skipBlanks();
        if (c.atEnd() || *c.p != '=') return false;
        ++c.p;
        c.skipBlanks();
        std::string_view value;
        if (!readLabelValue(c, room, used, value)) return false;
        if (count >= kExpositionMaxLabels) return false;
        labels[count++] = {name, value};
        c.skipBlanks();
        if (c.atEnd()) return false;
        if (*c.p == ',') ++c.p;
        else if (*c.p != '}') return false;
    }
}

// A value as the format writes it: a decimal or exponent number, NaN, +Inf or -Inf (any case).
bool readValue(Cursor& c, double& out) {
    const char* start = c.p;
    while (c.p < c.end && !isBlank(*c.p)) ++c.p;
    const char* first = start;
    if (first < c.p && *first == '+') ++first;  // from_chars takes no '+'
    if (first == c.p || *first == '+') return false;
    auto [ptr, ec] = std::from_chars(first, c.p, out, std::chars_format::general);
    if (ptr != c.p) return false;
    // Out of range: from_chars leaves out alone; the page meant a magnitude past the double's.
    return ec == std::errc() || ec == std::errc::result_out_of_range;
}

// An optional timestamp in milliseconds: an integer, perhaps negative.
bool readTimestamp(Cursor& c) {
    const char* start = c.p;
    if (c.p < c.end && *c.p == '-') ++c.p;
    const char* digits = c.p;
    while (c.p < c.end && *c.p >= '0' && *c.p <= '9') ++c.p;
    if (c.p == digits || c.p - start > 20) return false;
    return true;
}

// The family of the line's metric name, -1 for one not asked for.
int familyOf(std::string_view name, const std::string_view* families, int familyCount) {
    for (int i = 0; i < familyCount; ++i)
        if (families[i] == name) return i;
    return -1;
}

}  // namespace

std::string_view ExpositionSample::label(std::string_view name) const {
    for (int i = 0; i < labelCount; ++i)
        if (labels[i].name == name) return labels[i].value;
    return {};
}

ExpositionCounts readExposition(std::string_view page, const std::string_view* families, int familyCount,
                                ExpositionSink sink, void* context) {
    ExpositionCounts counts;
    ExpositionLabel labels[kExpositionMaxLabels];
    char room[kExpositionLabelRoom];
    const char* p = page.data();
    const char* const pageEnd = p + page.size();
    while (p < pageEnd) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(pageEnd - p)));
        const char* lineEnd = eol ? eol : pageEnd;
        const char* next = eol ? eol + 1 : pageEnd;
        if (lineEnd > p && lineEnd[-1] == '\r') --lineEnd;
        Cursor c{p, lineEnd};
        p = next;
        c.skipBlanks();
        if (c.atEnd() || *c.p == '#') continue;  // blank, or a comment
        std::string_view name;
        if (!readName(c, name)) continue;  // not a sample of any family we read
        const int family = familyOf(name, families, familyCount);
        if (family < 0) continue;
        ExpositionSample sample;
        sample.family = family;
        sample.labels = labels;
        bool ok = true;
        if (!c.atEnd() && *c.p == '{') ok = readLabels(c, labels, sample.labelCount, room);
        if (ok) {
            const char* beforeBlanks = c.p;
            c.skipBlanks();
            ok = c.p > beforeBlanks && readValue(c, sample.value);
        }
        if (ok) {
            c.skipBlanks();
            if (!c.atEnd()) ok = readTimestamp(c);
            c.skipBlanks();
            ok = ok && c.atEnd();
        }
        if (!ok) {
            ++counts.malformed;
            continue;
        }
        ++counts.samples;
        if (sink) sink(context, sample);
    }
    return counts;
}
