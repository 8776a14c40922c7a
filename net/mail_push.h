// New-mail push: where the IMAP server announces IDLE, one connection idles on INBOX and wakes
// the mail monitor as soon as the server reports a change, instead of leaving it to the interval.
#pragma once

#include <atomic>
#include <cstdint>

#include "pm/types.h"

// Set while the connection idles: the server reports every change of INBOX.
extern std::atomic<int32_t> mailPushActive;

// IDLE is given up and started again after this long; servers end an idle command after 30 minutes.
inline constexpr ULONG MAIL_PUSH_RENEW_MS = 25u * 60u * 1000u;
// After a failed attempt the push is tried again this long later (the interval's polling runs
// meanwhile); the wait doubles with each failure in a row, up to MAIL_PUSH_RETRY_MAX_MS.
inline constexpr ULONG MAIL_PUSH_RETRY_MS = 30u * 1000u;
inline constexpr ULONG MAIL_PUSH_RETRY_MAX_MS = 16u * 60u * 1000u;

// Starts the push thread once; later calls do nothing. The thread idles while IMAP mail checking
// is on and follows the account's changes; it is never waited for and ends with the process.
void startMailPush();
