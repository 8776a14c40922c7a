// WinInSendMsg: how the message a procedure runs for came, kept across nested calls.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "pm/driver.h"
#include "pm/win/win.h"

namespace {

constexpr ULONG kOuter = WM_USER + 1, kInner = WM_USER + 2;
std::vector<std::string> seen;

// Notes how each message came, before and after a nested send of kInner.
MRESULT nestingProc(HWND h, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg != kOuter && msg != kInner) return WinDefWindowProc(h, msg, mp1, mp2);
    std::string name = msg == kOuter ? "outer" : "inner";
    seen.push_back(name + (WinInSendMsg(0) ? " sent" : " posted"));
    if (msg == kOuter) {
        WinSendMsg(h, kInner, 0, 0);
        seen.push_back(name + " after the send: " + (WinInSendMsg(0) ? "sent" : "posted"));
    }
    return 0;
}

TEST(InSendMsg, TellsSentFromDispatchedAcrossNestedCalls) {
    HAB hab = WinInitialize(0);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
    ASSERT_TRUE(WinRegisterClass(hab, "Nesting", nestingProc, 0, 0));
    HWND w = WinCreateWindow(HWND_DESKTOP, "Nesting", "", 0, 0, 0, 10, 10, 0, HWND_TOP, 1, nullptr, nullptr);
    ASSERT_NE(w, 0u);
    EXPECT_FALSE(WinInSendMsg(hab)) << "outside every procedure";

    seen.clear();
    ASSERT_TRUE(WinPostMsg(w, kOuter, 0, 0));
    pm::processPending();
    EXPECT_EQ(seen, (std::vector<std::string>{"outer posted", "inner sent", "outer after the send: posted"}));

    seen.clear();
    WinSendMsg(w, kOuter, 0, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"outer sent", "inner sent", "outer after the send: sent"}));
    EXPECT_FALSE(WinInSendMsg(hab)) << "after the send returned";

    // A send from another thread is a call on that thread: sent there, and this thread's own
    // answer is untouched.
    seen.clear();
    std::thread([w] { WinSendMsg(w, kInner, 0, 0); }).join();
    EXPECT_EQ(seen, (std::vector<std::string>{"inner sent"}));
    EXPECT_FALSE(WinInSendMsg(hab));
    WinDestroyWindow(w);
}

}  // namespace
