// A reader of the text format in which a metrics exporter publishes its figures: one sample a
// line, "name{label="value",...} value [timestamp]", with "# HELP" and "# TYPE" comments between
// them. It reads the page where it lies, looks only at the lines of the families asked for and
// allocates nothing; the rest of the page is passed over a line at a time.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr int kExpositionMaxLabels = 8;     // labels kept per sample; more make it malformed
inline constexpr size_t kExpositionLabelRoom = 512;  // bytes of unescaped label values per sample

struct ExpositionLabel {
    std::string_view name;
    std::string_view value;  // unescaped; valid during the call that hands the sample over
};

struct ExpositionSample {
    int family = -1;  // index of the name among the families asked for
    const ExpositionLabel* labels = nullptr;
    int labelCount = 0;
    double value = 0.0;  // may be NaN or infinite, as the page says

    // The value of the named label, or an empty view when the sample has none.
    std::string_view label(std::string_view name) const;
};

struct ExpositionCounts {
    size_t samples = 0;    // samples of the families asked for, handed to the sink
    size_t malformed = 0;  // lines of those families that could not be read, skipped
};

using ExpositionSink = void (*)(void* context, const ExpositionSample& sample);

// Reads page and calls sink for every well-formed sample whose metric name is one of families
// (exactly; a name that only begins like one is another family). Lines end at '\n', an optional
// '\r' before it is dropped, and the last line needs no '\n'. A malformed line is skipped and
// counted, and reading goes on at the next line.
ExpositionCounts readExposition(std::string_view page, const std::string_view* families, int familyCount,
                                ExpositionSink sink, void* context);
