// Profile services: named profile files that keep, per application name and key, a value of raw
// bytes with its exact length. The file format is described in docs/profile-format.md.
//
// A profile is read whole when it is opened; writes change the copy in memory, and closing a
// profile that was written replaces the file in one step (temporary file in the same folder,
// fsync, rename, fsync of the folder), so an interrupted or failed save leaves the previous file
// as it was. The file is always created with mode 0600.
#pragma once

#include "pm/types.h"

// Opens the profile file fileName, creating an empty one when it does not exist yet. Returns 0
// when the name is empty, the file is not a regular file, or it cannot be read or created. A file
// that cannot be read whole (damaged, cut short, too large) opens with what is valid in it; before
// the first save replaces such a file, its old bytes are copied to fileName + ".bad".
// The anchor block is not used. Opening a file that is already open shares the open profile.
HINI PrfOpenProfile(HAB hab, PCSZ fileName);

// Copies the value of app/key into buf, at most *pcb bytes (a longer value is cut to the buffer),
// and sets *pcb to the number of bytes copied. Returns FALSE when the key does not exist (then
// *pcb is 0 and buf is untouched) or the handle or arguments are invalid.
BOOL PrfQueryProfileData(HINI hini, PCSZ app, PCSZ key, PVOID buf, ULONG* pcb);

// Sets *pcb to the length of the value of app/key. Returns FALSE when it does not exist.
BOOL PrfQueryProfileSize(HINI hini, PCSZ app, PCSZ key, ULONG* pcb);

// Stores cb bytes as the value of app/key (cb may be 0). With data NULL the key is deleted; with
// key NULL the whole application is deleted. Returns FALSE for an invalid handle, an empty name,
// a name longer than PRF_MAXNAME, a value longer than PRF_MAXVALUE, or a value that would take the
// profile past PRF_MAXPROFILE.
BOOL PrfWriteProfileData(HINI hini, PCSZ app, PCSZ key, const void* data, ULONG cb);

// Closes the handle. The last close of a profile that was written saves it. Returns FALSE for an
// invalid handle or when the save failed (the file then stays as it was before).
BOOL PrfCloseProfile(HINI hini);

inline constexpr ULONG PRF_MAXNAME = 1024;          // bytes of an application name or key
inline constexpr ULONG PRF_MAXVALUE = 1024 * 1024;  // bytes of one value
// Bytes one profile may hold in memory, its names and values together with the cost of their
// records; as much as its file may have. A file that would load more loads up to the bound and
// counts as damaged; a write that would take it past the bound fails.
inline constexpr ULONG PRF_MAXPROFILE = 16 * 1024 * 1024;
