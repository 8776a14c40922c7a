// The process-wide settings record: every persisted setting by its profile key, and the run-time
// values the monitor threads publish for the painter.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "pm/types.h"

// A 32-bit integer setting: one word that monitor threads read without a lock.
class IntSetting {
public:
    constexpr explicit IntSetting(int32_t v = 0) : v_(v) {}
    IntSetting(const IntSetting&) = delete;
    IntSetting& operator=(const IntSetting&) = delete;
    operator int32_t() const { return v_.load(std::memory_order_relaxed); }
    int32_t get() const { return v_.load(std::memory_order_relaxed); }
    IntSetting& operator=(int32_t v) {
        v_.store(v, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<int32_t> v_;
};

// A string setting: a 262-byte buffer holding at most 261 bytes and a NUL. Readers on other
// threads copy it whole under a small lock, so they see the old text or the new, never half.
class StringSetting {
public:
    static constexpr size_t kSize = 262;
    explicit StringSetting(const char* init = "");
    StringSetting(const StringSetting&) = delete;
    StringSetting& operator=(const StringSetting&) = delete;

    std::string str() const;
    // Copies the whole buffer (all 262 bytes) into out.
    void copyTo(char (&out)[kSize]) const;
    // Replaces the text; longer texts are cut to 261 bytes.
    void set(const char* text);
    // Replaces the whole 262-byte buffer; byte 261 is forced to NUL.
    void setBuffer(const char (&in)[kSize]);
    StringSetting& operator=(const char* text) {
        set(text);
        return *this;
    }

private:
    mutable std::mutex lock_;
    char buf_[kSize] = {};
};

struct Uptime {
    std::atomic<ULONG> seconds{0};
    std::atomic<ULONG> minutes{0};
    std::atomic<ULONG> hours{0};
    std::atomic<ULONG> days{0};
};

struct SettingsRecord {
    IntSetting iEncripted{0};
    StringSetting cConnRunProg{""};
    StringSetting cConnProgParm{""};
    StringSetting cFont1{"8.Helv"};
    StringSetting cFont2{"8.Helv"};
    StringSetting cFont3{"8.Helv"};
    StringSetting cFont4{"8.Helv"};
    StringSetting cMailProgParm{""};
    StringSetting cMailProg{""};
    StringSetting cMailRun{""};
    StringSetting cMailServ{"pop.example.com"};
    StringSetting cMailUser{"userid"};
    StringSetting cMailPass{"password"};
    StringSetting cMailPort{"110"};
    IntSetting iCurrPalette{1};
    IntSetting iPal0{0x000000};
    IntSetting iPal1{0xCCCCCC};
    IntSetting iPal2{0x808080};
    IntSetting iPal3{0x00FFFF};
    IntSetting iPal4{0xFF00FF};
    IntSetting iPal5{0x808080};
    IntSetting iFloat{1};
    IntSetting iLock{0};
    IntSetting iAttach{1};
    IntSetting iDrawBorder{0};
    IntSetting iBtLeft{3};
    IntSetting iBtRight{1};
    IntSetting iSplit1{50};
    IntSetting iSplit2{80};
    IntSetting iSplit3{70};
    IntSetting iStartX{78};
    IntSetting iStartY{0};  // start-up sets it to the desktop's top minus 26 before the load
    IntSetting iSizeX{318};
    IntSetting iSizeY{26};
    IntSetting iMailEnabled{0};
    IntSetting iMailLoop{0};
    IntSetting iMailBeep{0};
    IntSetting iMailRun{0};
    IntSetting iMailInterval{30};
    IntSetting iCPUInterval{1};
    IntSetting iCPUGraph{2};
    IntSetting iCPUText{1};
    IntSetting iIPInterval{1};
    IntSetting iIPGraphEnabled{2};
    IntSetting iIPTotals{1};
    IntSetting iIPCurrent{0};
    StringSetting cIPInterface{""};
    IntSetting iIPAdaptive{0};
    IntSetting iRAMInterval{1};
    IntSetting iRAMUptime{0};
    IntSetting iRAMText{1};
    IntSetting iConnRunProg{0};
    IntSetting iConnBeep{0};
    IntSetting iConnInterval{60};
    IntSetting iRAMClock{0};
    IntSetting iRAMMethod{1};
    IntSetting iCPUAll{1};
    IntSetting iMailProtocol{0};  // MAIL_PROTOCOL_POP3 or MAIL_PROTOCOL_IMAP
    // A desktop notification on new mail, and on a site lost and found again.
    IntSetting iMailNotify{1};
    IntSetting iConnNotify{1};
    IntSetting iCompactUnits{1};
    // The machine the CPU, memory and traffic meters show: empty for this computer, else the URL
    // of a node exporter's metrics page, with the basic authentication it asks for.
    StringSetting cSourceUrl{""};
    StringSetting cSourceUser{""};
    StringSetting cSourcePass{""};

    // The text of the monitored sites, each entry followed by a line feed; a heap buffer that is
    // replaced whole and read only under siteListMutex (core/profile_settings.h). Null stands for the
    // empty text.
    char* SiteList = nullptr;

    // Run-time values published by the monitor threads (not persisted).
    std::atomic<int32_t> cpuLoad[2] = {0, 0};
    std::atomic<int32_t> processorCount{1};
    std::atomic<int32_t> cpuBusiest{0};  // the busiest processor's number, counted from 0
    std::atomic<uint64_t> totalMemory{0};  // bytes of memory in all, 0 when unknown
    std::atomic<uint64_t> freeMemory{0};  // bytes; 64-bit so machines with more than 4 GiB free show the truth
    Uptime uptime;
    std::atomic<int32_t> mailCount{0};
};

extern SettingsRecord Settings;
