// SPDX-License-Identifier: GPL-3.0-or-later
// How fast a large kernel log is read from its file through LogFile and LogReader with every
// firewall format, side by side with `wc -l` on the same file, what the reading allocates per line,
// and the peak resident memory.
//
// The log is generated once per run into the temporary folder: 1,000,000 lines of about 250 bytes
// as Debian 12's rsyslog writes them (RFC 3339 header), ufw's blocked TCP, UDP, ICMP and IPv6 lines
// with other kernel messages between them, documentation addresses only. Run a Release build:
//   corvane_bench_logs --benchmark_counters_tabular=true
#include "CountingNew.h"
#include "FirewallFormats.h"
#include "LogFile.h"
#include "LogReader.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace {

using namespace corvane::logs;
using corvane::bench::AllocationsSoFar;
namespace fs = std::filesystem;

// Measures reading a kernel log from disk against a standard command working on the same file. The
// first call to Log() writes a plain and a gzip copy and counts the lines that must come back as
// events; both copies go away at exit. ReadBeside does all the measuring: each iteration runs the
// command in a child process, then ReadLogFile in this one, and checks the event count. The three
// benchmarks only choose the copy and whether any formats are asked.
constexpr std::size_t kLines = 1'000'000;

/// The generated log, removed at exit.
class GeneratedLog
{
public:
    GeneratedLog()
    {
        const char* tmp = std::getenv("TMPDIR");
        // mkstemp replaces the six X characters in place, so they must stay at the end and the
        // string must be writable. The .gz name is derived afterwards from the finished name.
        std::string templ = std::string(tmp != nullptr ? tmp : "/tmp") + "/corvane-bench-kern.XXXXXX";
        const int fd = ::mkstemp(templ.data());
        if (fd < 0) {
            std::perror("mkstemp");
            std::exit(1);
        }
        ::close(fd);
        m_plain = templ;
        m_gzip = templ + ".gz";
        Write();
    }
    ~GeneratedLog()
    {
        // The error_code overloads report failure without throwing, which matters in a destructor
        // that runs during exit.
        std::error_code ignored;
        fs::remove(m_plain, ignored);
        fs::remove(m_gzip, ignored);
    }
    const fs::path& plain() const { return m_plain; }
    const fs::path& gzip() const { return m_gzip; }
    std::uint64_t events() const { return m_events; }

private:
    void Write()
    {
        std::FILE* out = std::fopen(m_plain.c_str(), "wb");
        gzFile gz = gzopen(m_gzip.c_str(), "wb6");
        // The seed fixes the random picks, but the stamps start from the current time, so the
        // files still differ between runs.
        std::mt19937 random(20261216);
        std::uniform_int_distribution<int> percent(0, 99);
        std::uniform_int_distribution<int> octet(1, 254);
        std::uniform_int_distribution<int> port(1024, 65535);
        std::uniform_int_distribution<int> ttl(30, 250);
        std::uniform_int_distribution<int> id(1, 65535);
        // Indexed by kind % 9, so the divisor has to follow the number of entries.
        static const char* const kDestPorts[] = {"22",   "23",   "80",   "443", "445",
                                                 "3389", "8080", "5900", "1433"};
        // Indexed by kind % 4. The UFW AUDIT entry looks like a packet line but is not counted in
        // m_events, so a format that reported it as an event would fail the check in ReadBeside.
        static const char* const kOther[] = {
            "[UFW AUDIT] IN= OUT=eth0 SRC=192.0.2.10 DST=198.51.100.53 LEN=72 TOS=0x00 PREC=0x00 TTL=64 "
            "ID=4711 "
            "PROTO=UDP SPT=51413 DPT=53 LEN=52",
            "usb 1-1.2: new high-speed USB device number 5 using ehci-pci; idVendor=0781, idProduct=5583, "
            "bcdDevice= 1.00",
            "EXT4-fs (sda1): re-mounted 6b1f7f5e-8d6a-4f1c-9b7e-2c3d4e5f6a7b. Opts: errors=remount-ro. Quota "
            "mode: none.",
            "audit: type=1400 audit(1765875931.123:456): apparmor=\"DENIED\" operation=\"open\" "
            "profile=\"/usr/sbin/cupsd\" name=\"/etc/ssl/openssl.cnf\" pid=1234 comm=\"cupsd\"",
        };
        // Time runs forward from five days before now, so every line lies before the anchor.
        const auto start = std::chrono::system_clock::now() - std::chrono::hours(24 * 5);
        std::int64_t millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count();
        // snprintf returns the full length even when it truncates, and that length is what gets
        // written out below. Every line must therefore stay under 1,024 bytes.
        char line[1024];
        double uptime = 463490.251762;
        for (std::size_t i = 0; i < kLines; ++i) {
            // At 300 ms a line, a million lines span 300,000 seconds, about 3.5 days, so the log
            // ends roughly a day and a half before now.
            millis += 300;
            uptime += 0.3;
            const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
            std::tm utc{};
            gmtime_r(&seconds, &utc);
            char stamp[64];
            // The log's zone is +01:00.
            std::tm local{};
            // Adding the offset before gmtime_r yields +01:00 wall time without touching the
            // process's time zone: 08:00 UTC is written as 09:00 with +01:00.
            const std::time_t shifted = seconds + 3600;
            gmtime_r(&shifted, &local);
            // The fraction joins the milliseconds to i % 1000 to make six digits, so 300 ms at i =
            // 7 gives .300007.
            std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%03d+01:00",
                          local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, static_cast<int>(millis % 1000), static_cast<int>(i % 1000));
            // One draw picks the kind of line: 55% TCP, 15% UDP, 5% ICMP, 10% IPv6 and 15% other
            // messages. About 850,000 lines are events, and each of those branches must raise
            // m_events itself.
            const int kind = percent(random);
            int n = 0;
            if (kind < 55) {
                ++m_events;
                // Reusing kind for the port saves a draw; 0 to 54 modulo 9 reaches all nine ports.
                n = std::snprintf(line, sizeof line,
                                  "%s gw kernel: [%.6f] [UFW BLOCK] IN=eth0 OUT= "
                                  "MAC=52:54:00:12:34:56:52:54:00:65:43:21:08:00 "
                                  "SRC=203.0.113.%d DST=192.0.2.%d LEN=60 TOS=0x00 PREC=0x00 TTL=%d ID=%d DF "
                                  "PROTO=TCP SPT=%d "
                                  "DPT=%s WINDOW=64240 RES=0x00 SYN URGP=0 \n",
                                  stamp, uptime, octet(random), octet(random), ttl(random), id(random),
                                  port(random), kDestPorts[static_cast<std::size_t>(kind) % 9]);
            } else if (kind < 70) {
                ++m_events;
                n = std::snprintf(
                    line, sizeof line,
                    "%s gw kernel: [%.6f] [UFW BLOCK] IN=eth0 OUT= "
                    "MAC=52:54:00:12:34:56:52:54:00:65:43:21:08:00 SRC=198.51.100.%d DST=192.0.2.%d "
                    "LEN=78 TOS=0x00 PREC=0x00 TTL=%d ID=%d PROTO=UDP SPT=%d DPT=%d LEN=58 \n",
                    stamp, uptime, octet(random), octet(random), ttl(random), id(random), port(random),
                    port(random));
            } else if (kind < 75) {
                ++m_events;
                // ID occurs twice here, for the IP header and for the ICMP message, and there are
                // no ports.
                n = std::snprintf(
                    line, sizeof line,
                    "%s gw kernel: [%.6f] [UFW BLOCK] IN=eth0 OUT= "
                    "MAC=52:54:00:12:34:56:52:54:00:65:43:21:08:00 SRC=203.0.113.%d DST=192.0.2.%d "
                    "LEN=84 TOS=0x00 PREC=0x00 TTL=%d ID=%d DF PROTO=ICMP TYPE=8 CODE=0 ID=%d SEQ=1 \n",
                    stamp, uptime, octet(random), octet(random), ttl(random), id(random), id(random));
            } else if (kind < 85) {
                ++m_events;
                // The draws stop at 65535, so %04x fills exactly one address group: 417 becomes
                // 01a1.
                n = std::snprintf(
                    line, sizeof line,
                    "%s gw kernel: [%.6f] [UFW BLOCK] IN=eth0 OUT= "
                    "MAC=33:33:00:00:00:01:52:54:00:65:43:21:86:dd SRC=2001:0db8:0000:0000:0000:0000:"
                    "%04x:%04x DST=2001:0db8:0000:0000:0000:0000:0000:0001 LEN=80 TC=0 HOPLIMIT=%d "
                    "FLOWLBL=%d PROTO=TCP SPT=%d DPT=%s WINDOW=64800 RES=0x00 SYN URGP=0 \n",
                    stamp, uptime, id(random), id(random), ttl(random), id(random), port(random),
                    kDestPorts[static_cast<std::size_t>(kind) % 9]);
            } else {
                n = std::snprintf(line, sizeof line, "%s gw kernel: [%.6f] %s\n", stamp, uptime,
                                  kOther[static_cast<std::size_t>(kind) % 4]);
            }
            std::fwrite(line, 1, static_cast<std::size_t>(n), out);
            gzwrite(gz, line, static_cast<unsigned>(n));
        }
        // Closing flushes both files and completes the gzip stream. It has to happen before the
        // constructor returns, because the benchmarks open the files by name.
        std::fclose(out);
        gzclose(gz);
    }

    fs::path m_plain;
    fs::path m_gzip;
    std::uint64_t m_events = 0;
};

const GeneratedLog& Log()
{
    // Built on first use, so a run that selects no benchmark pays nothing. The static's destructor
    // removes the files at exit.
    static const GeneratedLog log;
    return log;
}

struct Seconds
{
    double wall = 0;
    double cpu = 0; ///< user and system time: steadier than the wall clock on a busy machine
};

double CpuSeconds(const timeval& user, const timeval& system)
{
    // The microsecond parts may add up to more than a second, which the division carries over: 1.7
    // s and 0.6 s give 1 + 1.3 = 2.3 s.
    return static_cast<double>(user.tv_sec + system.tv_sec) +
           static_cast<double>(user.tv_usec + system.tv_usec) / 1e6;
}

/// The time a command takes to run on the file, its output thrown away.
Seconds SecondsOf(const char* program, const char* flag, const fs::path& file)
{
    // Started before the fork and read after the child is reaped, so the wall time includes
    // process start and exit.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        ::execlp(program, program, flag, file.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails. _Exit skips static destructors; a normal exit here would
        // let the child delete the log the parent is still using.
        std::_Exit(127);
    }
    int status = 0;
    // wait4 fills in the usage of this one child, so earlier commands do not add to it.
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            CpuSeconds(usage.ru_utime, usage.ru_stime)};
}

/// The user and system time of this thread so far.
double ThreadCpuSeconds()
{
    // RUSAGE_THREAD covers the calling thread alone; work handed to another thread would not show
    // up.
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return CpuSeconds(usage.ru_utime, usage.ru_stime);
}

std::size_t ProcStatus(const char* key)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    std::size_t kib = 0;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, key, std::strlen(key)) == 0) {
            // The key is given without its colon, which the + 1 steps over; strtoull then skips
            // the blanks and stops at the unit. "VmRSS: 2048 kB" gives 2048, returned as 2,097,152
            // bytes. A key that is not found gives 0.
            kib = std::strtoull(line + std::strlen(key) + 1, nullptr, 10);
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return kib * 1024;
}

class CountingSink final : public LogEventSink
{
public:
    void OnEvent(const LogEvent& event) override
    {
        ++events;
        // Touches a field of each event, as a real consumer would. ReadBeside takes its event
        // count from the file result instead.
        bytes += event.srcIp.size();
    }
    std::uint64_t events = 0;
    std::uint64_t bytes = 0;
};

/// Reads the file through LogFile and LogReader beside `wc -l` (or `zcat` for the .gz), each
/// iteration both, and reports the ratio of their times.
void ReadBeside(benchmark::State& state, bool compressed, bool withFormats = true)
{
    const GeneratedLog& log = Log();
    const fs::path& file = compressed ? log.gzip() : log.plain();
    const FixedZone zone(3600);
    Seconds ours;
    Seconds theirs;
    std::uint64_t allocations = 0;
    std::uint64_t lines = 0;
    // Taken after Log() has built the files, so memory used to generate them is not counted as
    // growth.
    const std::size_t residentBefore = ProcStatus("VmRSS");
    for (auto _ : state) {
        // Running the command within the same iteration exposes both sides to similar machine
        // load. It goes first, so the file has just been read when our turn comes.
        const Seconds command = compressed ? SecondsOf("zcat", "-f", file) : SecondsOf("wc", "-l", file);
        theirs.wall += command.wall;
        theirs.cpu += command.cpu;
        CountingSink sink;
        // The formats and the reader are built before the clocks start, so their setup is not
        // measured. With an empty list no format can claim a line, and the expected event count is
        // 0.
        LogReader reader(withFormats ? MakeFirewallFormats() : std::vector<std::unique_ptr<LogFormat>>(),
                         LogClock(0, zone), sink);
        // The counters are nested: wall time is read last before the call and first after it, so
        // the other readings stay outside it.
        const std::uint64_t allocationsBefore = AllocationsSoFar();
        const double cpuBefore = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const LogFileResult result = ReadLogFile(file, zone, reader);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ours.cpu += ThreadCpuSeconds() - cpuBefore;
        allocations += AllocationsSoFar() - allocationsBefore;
        ours.wall += seconds;
        // Only our own reading is reported as the iteration's time; the command counts solely in
        // the ratios.
        state.SetIterationTime(seconds);
        lines += result.counts.events + result.counts.skippedLines;
        // The event count must match exactly, so a short read or a misjudged line ends the
        // benchmark with an error rather than a flattering figure.
        if (result.outcome != LogFileOutcome::Read ||
            result.counts.events != (withFormats ? log.events() : 0)) {
            state.SkipWithError("the log did not read whole");
            return;
        }
    }
    state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
    // A ratio of totals, not a mean of ratios: 1.5 s of ours against 0.75 s of theirs gives 2,
    // twice as slow as the command.
    state.counters[compressed ? "x zcat" : "x wc -l"] = ours.wall / theirs.wall;
    state.counters[compressed ? "x zcat CPU" : "x wc -l CPU"] = ours.cpu / theirs.cpu;
    state.counters["allocs/line"] = static_cast<double>(allocations) / static_cast<double>(lines);
    // VmHWM is the peak of the whole process so far, including log generation and any benchmark
    // that ran earlier.
    state.counters["peak RSS MB"] = static_cast<double>(ProcStatus("VmHWM")) / 1e6;
    // Both values become double before subtracting, because an unsigned difference would wrap if
    // resident memory had shrunk.
    state.counters["RSS growth MB"] =
        (static_cast<double>(ProcStatus("VmRSS")) - static_cast<double>(residentBefore)) / 1e6;
    // lines is already summed over the iterations, so it is not multiplied again.
    state.SetItemsProcessed(static_cast<std::int64_t>(lines));
}

void BM_ReadKernelLog(benchmark::State& state)
{
    ReadBeside(state, false);
    state.SetLabel("kern.log, 1,000,000 lines, beside wc -l");
}
// UseManualTime is what makes the library use the times from SetIterationTime. The fixed count of
// three skips its search for an iteration count, which would reread the whole file many times.
BENCHMARK(BM_ReadKernelLog)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

/// The file read and cut into lines with no format to ask: what the reading costs around the formats.
void BM_SplitKernelLog(benchmark::State& state)
{
    // The second false empties the format list; subtracting this time from BM_ReadKernelLog's
    // leaves roughly what the formats cost.
    ReadBeside(state, false, false);
    state.SetLabel("kern.log cut into lines only, beside wc -l");
}
BENCHMARK(BM_SplitKernelLog)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ReadCompressedKernelLog(benchmark::State& state)
{
    // The MB counter is the compressed size here, so it is not comparable with that of the plain
    // runs, while the line counts are.
    ReadBeside(state, true);
    state.SetLabel("kern.log.1.gz, the same lines, beside zcat");
}
BENCHMARK(BM_ReadCompressedKernelLog)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
