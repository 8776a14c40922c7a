// One sampler reading each, beside the cost of reading its file once: opened, read whole and
// closed, and read again from offset 0 through a descriptor kept open.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "samplers/cpu_load.h"
#include "samplers/interface_stats.h"
#include "samplers/memory_uptime.h"

namespace {
char fileBuf[65536];

void rawOpenRead(benchmark::State& state, const char* path) {
    for (auto _ : state) {
        int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("cannot open");
            return;
        }
        ssize_t n = ::read(fd, fileBuf, sizeof fileBuf);
        benchmark::DoNotOptimize(n);
        ::close(fd);
    }
}

void rawPread(benchmark::State& state, const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        state.SkipWithError("cannot open");
        return;
    }
    for (auto _ : state) {
        ssize_t n = ::pread(fd, fileBuf, sizeof fileBuf, 0);
        benchmark::DoNotOptimize(n);
    }
    ::close(fd);
}

void BM_CpuReading(benchmark::State& state) {
    readCpuLoad();  // the first call takes two readings 32 ms apart
    for (auto _ : state) benchmark::DoNotOptimize(readCpuLoad());
}
void BM_RawProcStatOpenRead(benchmark::State& state) { rawOpenRead(state, "/proc/stat"); }
void BM_RawProcStatPread(benchmark::State& state) { rawPread(state, "/proc/stat"); }

void BM_MemoryReading(benchmark::State& state) {
    std::atomic<uint64_t> out{0};
    for (auto _ : state) benchmark::DoNotOptimize(readFreeMemory(out));
}
void BM_RawMeminfoOpenRead(benchmark::State& state) { rawOpenRead(state, "/proc/meminfo"); }
void BM_RawMeminfoPread(benchmark::State& state) { rawPread(state, "/proc/meminfo"); }

void BM_InterfaceRefresh(benchmark::State& state) {
    for (auto _ : state) interfaceStats.refresh();
    benchmark::DoNotOptimize(interfaceStats.rateIn[0]);
}
void BM_RawNetDevOpenRead(benchmark::State& state) { rawOpenRead(state, "/proc/net/dev"); }
void BM_RawNetDevPread(benchmark::State& state) { rawPread(state, "/proc/net/dev"); }
}  // namespace

BENCHMARK(BM_CpuReading);
BENCHMARK(BM_RawProcStatOpenRead);
BENCHMARK(BM_RawProcStatPread);
BENCHMARK(BM_MemoryReading);
BENCHMARK(BM_RawMeminfoOpenRead);
BENCHMARK(BM_RawMeminfoPread);
BENCHMARK(BM_InterfaceRefresh);
BENCHMARK(BM_RawNetDevOpenRead);
BENCHMARK(BM_RawNetDevPread);
