// The profile's text form: whatever a file holds, the reader keeps within its bound and never
// fails, and what it read is written and read back exactly; sections and values of any bytes
// come back from their text exactly.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "pm/prf/prf.h"
#include "pm/prf/prf_internal.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

// Text back to the same sections, read as whole, and written again to the same text.
void roundTrip(const std::vector<pm::ProfileSection>& sections) {
    std::string text = pm::formatProfile(sections);
    bool whole = false;
    std::vector<pm::ProfileSection> back = pm::parseProfile(text, &whole);
    require(whole);
    require(back.size() == sections.size());
    for (size_t i = 0; i < back.size(); ++i) {
        require(back[i].name == sections[i].name);
        require(back[i].keys == sections[i].keys);
    }
    require(pm::formatProfile(back) == text);
}

// Sections of arbitrary names and values, as a program may write them.
std::vector<pm::ProfileSection> madeSections(FuzzedDataProvider& in) {
    std::vector<pm::ProfileSection> sections;
    std::set<std::string> sectionNames;
    while (in.remaining_bytes() > 0 && sections.size() < 8) {
        std::string name = in.ConsumeRandomLengthString(64);
        if (name.empty() || name.find('\0') != std::string::npos || !sectionNames.insert(name).second) continue;
        pm::ProfileSection s{name, {}};
        std::set<std::string> keys;
        size_t n = in.ConsumeIntegralInRange<size_t>(0, 8);
        for (size_t k = 0; k < n; ++k) {
            std::string key = in.ConsumeRandomLengthString(64);
            std::string value = in.ConsumeRandomLengthString(600);
            // Padding as the program's string settings carry it.
            value.resize(value.size() + in.ConsumeIntegralInRange<size_t>(0, 300), '\0');
            if (key.empty() || key.find('\0') != std::string::npos || !keys.insert(key).second) continue;
            s.keys.emplace_back(key, value);
        }
        sections.push_back(std::move(s));
    }
    return sections;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        FuzzedDataProvider in(data + 1, size - 1);
        roundTrip(madeSections(in));
        return 0;
    }
    // A file's text as an editor or a damaged disk may leave it.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    bool whole = true;
    std::vector<pm::ProfileSection> read = pm::parseProfile(text, &whole);
    require(pm::profileBytes(read) <= PRF_MAXPROFILE);
    for (const auto& s : read) {
        require(!s.name.empty() && s.name.size() <= PRF_MAXNAME);
        for (const auto& kv : s.keys) require(!kv.first.empty() && kv.second.size() <= PRF_MAXVALUE);
    }
    roundTrip(read);
    return 0;
}
