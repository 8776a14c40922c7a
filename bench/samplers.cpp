// One sampler reading each, beside the cost of reading its file once: opened, read whole and
// closed, and read again from offset 0 through a descriptor kept open. The CPU sampler also reads
// made-up counter files of machines with 16 and 128 processors, beside the raw read of the same
// file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pm/dos/sysroot.h"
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

// /proc/stat of a machine with n processors some days after its start, at step k: every counter
// line in full, and the interrupt line as long as such a machine's.
std::string statText(int n, uint64_t k) {
    std::string s;
    auto cpuLine = [&](const std::string& label, uint64_t scale, uint64_t seed) {
        uint64_t user = (12000000 + seed * 7919 % 900000) * scale + k * 37 * scale;
        uint64_t system = (1500000 + seed * 104729 % 90000) * scale + k * 5 * scale;
        uint64_t idle = (150000000 + seed * 15485863 % 9000000) * scale + k * 58 * scale;
        s += label + " " + std::to_string(user) + " " + std::to_string(1200 * scale) + " " + std::to_string(system) +
             " " + std::to_string(idle) + " " + std::to_string(24000 * scale) + " 0 " + std::to_string(31000 * scale) +
             " 0 0 0\n";
    };
    cpuLine("cpu ", static_cast<uint64_t>(n), 0);
    for (int p = 0; p < n; ++p) cpuLine("cpu" + std::to_string(p), 1, static_cast<uint64_t>(p) + 1);
    s += "intr " + std::to_string(987654321 + k * 1000);
    for (int i = 0; i < 256 + 16 * n; ++i) s += i % 7 == 0 ? " " + std::to_string(100000 + i * 31 + k) : " 0";
    s += "\nctxt " + std::to_string(5555555555 + k * 100) +
         "\nbtime 1766000000\nprocesses 1234567\nprocs_running 3\nprocs_blocked 0\n"
         "softirq 44444444 1 2222222 33 444444 55555 0 66666 7777777 0 8888888\n";
    return s;
}

// A counter file that moves on between iterations, outside the timed part.
class StatFixture {
public:
    explicit StatFixture(int processors) : processors_(processors) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvex-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        root_ = pattern;
        std::filesystem::create_directories(root_ + "/proc");
        path_ = root_ + "/proc/stat";
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        advance();
        pm::setSysRoot(root_);
    }
    ~StatFixture() {
        pm::setSysRoot("");
        if (fd_ >= 0) ::close(fd_);
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    bool ok() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    void advance() {
        std::string text = statText(processors_, ++step_);
        if (::pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
            ::ftruncate(fd_, static_cast<off_t>(text.size())) != 0)
            std::abort();
    }

private:
    int processors_;
    uint64_t step_ = 0;
    std::string root_, path_;
    int fd_ = -1;
};

template <class F>
void timedAfterAdvance(benchmark::State& state, StatFixture& fixture, F&& f) {
    for (auto _ : state) {
        fixture.advance();
        auto start = std::chrono::steady_clock::now();
        f();
        auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

APIRET noSleep(ULONG) { return NO_ERROR; }

// One pass of the CPU sampler over a machine of state.range(0) processors: one read of the whole
// file and every processor's load.
void BM_CpuPassMachine(benchmark::State& state) {
    StatFixture fixture(static_cast<int>(state.range(0)));
    if (!fixture.ok()) {
        state.SkipWithError("no fixture");
        return;
    }
    cpuSamplerHooks = {DosPerfQueryCounters, noSleep};
    resetCpuSampler();
    readCpuLoad();
    timedAfterAdvance(state, fixture, [] { benchmark::DoNotOptimize(readCpuLoad()); });
    if (busiestCpuLoad() == 0) state.SkipWithError("no load measured");
    cpuSamplerHooks = systemCpuSamplerHooks;
}

// The same file read whole from offset 0 through a descriptor kept open, and nothing else.
void BM_RawStatPreadMachine(benchmark::State& state) {
    StatFixture fixture(static_cast<int>(state.range(0)));
    int fd = ::open(fixture.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (!fixture.ok() || fd < 0) {
        state.SkipWithError("no fixture");
        return;
    }
    timedAfterAdvance(state, fixture, [fd] { benchmark::DoNotOptimize(::pread(fd, fileBuf, sizeof fileBuf, 0)); });
    ::close(fd);
}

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
BENCHMARK(BM_CpuPassMachine)->Arg(16)->Arg(128)->UseManualTime();
BENCHMARK(BM_RawStatPreadMachine)->Arg(16)->Arg(128)->UseManualTime();
BENCHMARK(BM_MemoryReading);
BENCHMARK(BM_RawMeminfoOpenRead);
BENCHMARK(BM_RawMeminfoPread);
BENCHMARK(BM_InterfaceRefresh);
BENCHMARK(BM_RawNetDevOpenRead);
BENCHMARK(BM_RawNetDevPread);
