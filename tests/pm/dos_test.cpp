/*
 * Checks the system-information, thread and mutex calls against real threads. Each threaded test
 * makes a mutex, starts a thread through DosCreateThread and follows it through static atomics,
 * polling with DosSleep. The thread bodies capture nothing, so the handle and the flags must be
 * static for both sides to reach them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "pm/dos/dos.h"

TEST(DosSysInfo, ProcessorCountAndVersion) {
    ULONG n = 0;
    ASSERT_EQ(DosQuerySysInfo(QSV_NUMPROCESSORS, QSV_NUMPROCESSORS, &n, 4), NO_ERROR);
    EXPECT_GE(n, 1u);
    ULONG v = 0;
    ASSERT_EQ(DosQuerySysInfo(QSV_VERSION_MINOR, QSV_VERSION_MINOR, &v, 4), NO_ERROR);
    EXPECT_EQ(v, 45u);
    // Three bytes cannot hold the four-byte ULONG, so the call must fail.
    EXPECT_NE(DosQuerySysInfo(QSV_NUMPROCESSORS, QSV_NUMPROCESSORS, &n, 3), NO_ERROR);
}

TEST(DosThreads, ThreadRunsWithParameterAndMutexExcludes) {
    static HMTX mtx;
    static std::atomic<ULONG> seen{0};
    static std::atomic<bool> released{false};
    ASSERT_EQ(DosCreateMutexSem(nullptr, &mtx, DC_SEM_SHARED, FALSE), NO_ERROR);
    ASSERT_EQ(DosRequestMutexSem(mtx, SEM_INDEFINITE_WAIT), NO_ERROR);
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, [](ULONG p) {
        DosRequestMutexSem(mtx, SEM_INDEFINITE_WAIT);
        seen = p;
        DosReleaseMutexSem(mtx);
        released = true;
    }, 42, 0, 32768), NO_ERROR);
    // Main still owns the mutex here, so the pause gives the thread time to block on its request
    // before seen is checked.
    DosSleep(50);
    EXPECT_EQ(seen.load(), 0u) << "the thread must wait for the mutex";
    DosReleaseMutexSem(mtx);
    // Polls for at most 400 * 5 ms, about two seconds. The thread sets released only after letting
    // go of the mutex, so the close below does not find it owned.
    for (int i = 0; i < 400 && !released; ++i) DosSleep(5);
    EXPECT_EQ(seen.load(), 42u);
    DosCloseMutexSem(mtx);
}

// A mutex another thread owns (or waits for) cannot be closed under it; a closed handle is
// refused by every call rather than read after it is freed.
TEST(DosMutex, OwnedMutexIsNotClosedAndClosedHandlesAreRefused) {
    static HMTX mtx;
    // Turn counter: the thread sets 1, 3 and 5, main sets 2 and 4, and each side waits for the
    // other's number.
    static std::atomic<int> step{0};
    ASSERT_EQ(DosCreateMutexSem(nullptr, &mtx, DC_SEM_SHARED, FALSE), NO_ERROR);
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, [](ULONG) {
        DosRequestMutexSem(mtx, SEM_INDEFINITE_WAIT);
        DosRequestMutexSem(mtx, SEM_INDEFINITE_WAIT);  // the owner may ask again
        step = 1;
        while (step != 2) DosSleep(1);
        DosReleaseMutexSem(mtx);
        step = 3;
        while (step != 4) DosSleep(1);
        DosReleaseMutexSem(mtx);
        step = 5;
    }, 0, 0, 32768), NO_ERROR);
    while (step != 1) DosSleep(1);
    EXPECT_EQ(DosCloseMutexSem(mtx), ERROR_SEM_BUSY);
    EXPECT_EQ(DosReleaseMutexSem(mtx), ERROR_NOT_OWNER);
    EXPECT_EQ(DosRequestMutexSem(mtx, 20), ERROR_TIMEOUT);
    step = 2;
    while (step != 3) DosSleep(1);
    // Two requests need two releases; after the first the thread still owns the mutex.
    EXPECT_EQ(DosCloseMutexSem(mtx), ERROR_SEM_BUSY) << "still owned once over";
    step = 4;
    while (step != 5) DosSleep(1);
    EXPECT_EQ(DosCloseMutexSem(mtx), NO_ERROR);
    EXPECT_EQ(DosRequestMutexSem(mtx, SEM_INDEFINITE_WAIT), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosReleaseMutexSem(mtx), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosCloseMutexSem(mtx), ERROR_INVALID_HANDLE);
}
