// Small steps the settings pages share: reading and writing their controls.
#pragma once

#include <initializer_list>

#include "core/settings.h"
#include "pm/types.h"

// What a page does with a message it has no use for: commands and notifications end here, so
// the dialog manager never dismisses a page; everything else gets the default processing.
MRESULT pageDefault(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2);

// Enables or disables each control of the page.
void enableControls(HWND page, std::initializer_list<USHORT> ids, bool enable);
void enableControlRange(HWND page, USHORT first, USHORT last, bool enable);

// A spin button's current value, taken as the user left it (SPBQ_ALWAYSUPDATE).
LONG querySpinValue(HWND page, USHORT id);
// Sets a numeric spin button's limits and its value.
void setSpin(HWND page, USHORT id, LONG lower, LONG upper, LONG value);

// An entry field's text limit and its text, which then counts as not edited.
void setEntry(HWND page, USHORT id, LONG limit, const StringSetting& value);
// Stores an entry field's text into a setting, when it was edited since setEntry: as much of it
// as the setting keeps, cut between whole UTF-8 characters. A setting the user did not edit stays
// exactly as it was loaded.
void storeEntry(HWND page, USHORT id, StringSetting& setting);

// Checks a button by a setting (any non-zero value checks it).
void checkFrom(HWND page, USHORT id, LONG value);
// 1 when the button is checked, 0 otherwise.
LONG checkedState(HWND page, USHORT id);
