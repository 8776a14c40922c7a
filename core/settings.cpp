/*
 * Defines the one settings record and the locked copies into and out of a string setting's buffer.
 */
#include "core/settings.h"

#include <cstring>

SettingsRecord Settings;

StringSetting::StringSetting(const char* init) { set(init); }

std::string StringSetting::str() const {
    std::lock_guard<std::mutex> g(lock_);
    return std::string(buf_, strnlen(buf_, kSize));
}

void StringSetting::copyTo(char (&out)[kSize]) const {
    std::lock_guard<std::mutex> g(lock_);
    std::memcpy(out, buf_, kSize);
}

void StringSetting::set(const char* text) {
    std::lock_guard<std::mutex> g(lock_);
    size_t n = text ? strnlen(text, kSize - 1) : 0;
    std::memcpy(buf_, text ? text : "", n);
    // Clears the whole tail, since copyTo hands out all 262 bytes and would show leftovers of a
    // longer text.
    std::memset(buf_ + n, 0, kSize - n);
}

void StringSetting::setBuffer(const char (&in)[kSize]) {
    std::lock_guard<std::mutex> g(lock_);
    std::memcpy(buf_, in, kSize);
    buf_[kSize - 1] = 0;
}
