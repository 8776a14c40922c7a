// The page procedures of the settings notebook and what they share.
#pragma once

#include "pm/types.h"

MRESULT generalPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT cpuPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT memoryPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT trafficPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT mailPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT connectivityPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT sourcePageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT aboutPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2);

// Shows the desktop's file chooser for the entry field entryId of the page and puts the chosen
// program's full path into it; Cancel leaves the field alone. Null title: ""; null pattern: "*.exe".
void chooseProgramFile(HWND page, ULONG entryId, const char* title, const char* pattern);
