// Traffic of the TCP/IP interfaces: the statistics object, the values the traffic pane shows, and
// the traffic monitor's pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "pm/tcpip/ifstats.h"
#include "pm/types.h"
#include "samplers/monitors.h"

// Set once the per-process socket set-up has been called; whoever needs sockets first calls it.
extern std::atomic<int> socketLibraryReady;

// Published by the traffic monitor for the selected interface, read by the painter.
extern std::atomic<ULONG> trafficInRate;   // bytes received per second
extern std::atomic<ULONG> trafficOutRate;  // bytes sent per second
// Byte counts since the interface came up; 64-bit, as links pass 4 GiB in minutes.
extern std::atomic<uint64_t> trafficInTotal;
extern std::atomic<uint64_t> trafficOutTotal;
extern std::atomic<ULONG> trafficScale;  // full scale of the bar in bytes per second; 1 if unknown

// Called for each listed interface: slot is the item's handle; select asks for the item to be
// selected. The TCP/IP page inserts, sets the handle and selects in its list.
using InterfaceListSink = void (*)(void* context, LONG slot, const char* description, BOOL select);

struct InterfaceStats {
    std::atomic<int> socket{-1};  // negative: none could be opened, the object is inert
    unsigned char block[IFSTAT_BLOCK_SIZE] = {};
    // The full-width counters at the last sample; a rate is their difference over the period.
    uint64_t totalIn[IFSTAT_ENTRIES] = {};
    uint64_t totalOut[IFSTAT_ENTRIES] = {};
    ULONG rateIn[IFSTAT_ENTRIES] = {};
    ULONG rateOut[IFSTAT_ENTRIES] = {};
    ULONG lastSampleMs = 0;
    // Per entry: whether the slot held an interface at the last sample. A rate needs the slot
    // held at both ends of the period: an interface that goes away reads 0, which is no wrap.
    bool listed[IFSTAT_ENTRIES] = {};
    // Per entry: the interface the slot held then. A slot given to another interface meanwhile
    // has no period to measure either.
    char owner[IFSTAT_ENTRIES][IFE_DESCRIPTION_SIZE] = {};
    // Held while block is replaced and while fillInterfaceList reads it from another thread.
    mutable std::mutex blockLock;

    // Sets up the socket library if nobody has, opens the socket and takes the first sample.
    InterfaceStats();
    ~InterfaceStats();
    // Closes the socket; the object is inert from then on, also for a monitor still running.
    void close();
    InterfaceStats(const InterfaceStats&) = delete;
    InterfaceStats& operator=(const InterfaceStats&) = delete;

    // A new sample now; does nothing while inert.
    void refresh();
    // A new sample at the given millisecond count.
    void refreshAt(ULONG nowMs);
    // Lists every interface of the last sample: those with a slot in slot order, then those
    // without one (slot -1) in the order of the system's list; the slot of iIPCurrent is
    // selected. Nothing while inert.
    void fillInterfaceList(InterfaceListSink sink, void* context) const;

    // From the last sample, read by the monitor thread.
    uint64_t speedBits(LONG slot) const;  // bits per second, 0 unknown
    uint64_t received(LONG slot) const;   // full-width byte counters
    uint64_t sent(LONG slot) const;
};

// The process-wide object, built before main and destroyed after it.
extern InterfaceStats interfaceStats;

// iIPCurrent, or 0 when it is outside 0 to 41.
LONG currentInterfaceSlot();
// The slot to show after the profile is loaded: that of the stored interface name, else (a
// profile from before names were kept) that of the interface whose system index is the stored
// slot plus one, as slots were given then, else the interface worth showing on a first start
// (the default route's, else the first up one that is not the loopback, else the loopback).
LONG chooseShownInterface(const char* storedName, bool slotStored, LONG storedSlot);
// The slot for the interface the user chose on the TCP/IP page, kept for it from now on.
LONG showInterface(const char* name);
// Copies the name of the shown slot's interface into cIPInterface when none is stored yet (a
// first start, a profile from before names were kept); a stored name is the user's choice and
// stays.
void rememberShownInterface();
// The same before the settings are saved, unless the meters show another machine: cIPInterface
// then names its device, not one of this computer.
void rememberShownInterfaceBeforeSave();
// Bar full scale of a slot: speed in bytes per second, 1 when unknown.
ULONG trafficScaleOf(const InterfaceStats& stats, LONG slot);

// The priming sample before the first published one; its sleep is iIPInterval milliseconds.
MonitorPass trafficPrimePass(InterfaceStats& stats);
// One sample: pushes trafficHistory and publishes the selected interface's values.
MonitorPass trafficPass(InterfaceStats& stats);
