#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "pm/dos.h"

TEST(DosSysInfo, ProcessorCountAndVersion) {
    ULONG n = 0;
    ASSERT_EQ(DosQuerySysInfo(QSV_NUMPROCESSORS, QSV_NUMPROCESSORS, &n, 4), NO_ERROR);
    EXPECT_GE(n, 1u);
    ULONG v = 0;
    ASSERT_EQ(DosQuerySysInfo(QSV_VERSION_MINOR, QSV_VERSION_MINOR, &v, 4), NO_ERROR);
    EXPECT_EQ(v, 45u);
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
    DosSleep(50);
    EXPECT_EQ(seen.load(), 0u) << "the thread must wait for the mutex";
    DosReleaseMutexSem(mtx);
    for (int i = 0; i < 400 && !released; ++i) DosSleep(5);
    EXPECT_EQ(seen.load(), 42u);
    DosCloseMutexSem(mtx);
}
