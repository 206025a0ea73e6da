#pragma once
// Running a patch in Pure Data beside a benchmark: when `pd` is on the PATH a
// generated patch runs in batch mode (no audio device, no GUI) for a stretch
// of logical time, and its CPU seconds are taken from the child's usage. A
// second run that loads the same patch and quits at once takes start-up and
// loading out of the figure.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

extern char** environ;

namespace vt::bench {

// This process's CPU seconds so far.
inline double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline bool pdOnPath() {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && access((dir + "/pd").c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A child process that is killed and reaped whatever way its owner leaves.
class PdChild {
public:
    explicit PdChild(pid_t pid) : pid_(pid), pidfd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}
    PdChild(const PdChild&) = delete;
    PdChild& operator=(const PdChild&) = delete;
    ~PdChild() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (pidfd_ >= 0) close(pidfd_);
    }
    // Waits for the exit until the deadline; the child's CPU seconds, or
    // nothing when it failed or overran (it is then killed).
    std::optional<double> waitCpu(int timeout_ms) {
        if (pidfd_ < 0) return std::nullopt;
        pollfd p{pidfd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) != 1) return std::nullopt;
        int status = 0;
        rusage ru{};
        if (wait4(pid_, &status, 0, &ru) != pid_) return std::nullopt;
        pid_ = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        return double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) * 1e-6 + double(ru.ru_stime.tv_sec) +
               double(ru.ru_stime.tv_usec) * 1e-6;
    }

private:
    pid_t pid_;
    int pidfd_;
};

// Runs one patch in pd at 48 kHz and answers its CPU seconds.
inline std::optional<double> runPd(const std::filesystem::path& patch) {
    const std::string file = patch.string();
    const char* argv[] = {"pd", "-batch", "-nogui", "-noaudio", "-nomidi", "-noprefs", "-nrt",
                          "-r", "48000", file.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, "pd", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return std::nullopt;
    PdChild child(pid);
    return child.waitCpu(300'000);
}

// A private directory for the patches, removed on the way out.
struct PdTempDir {
    std::filesystem::path path;
    PdTempDir() {
        std::string t = (std::filesystem::temp_directory_path() / "vt_pd_reference_XXXXXX").string();
        if (mkdtemp(t.data())) path = t;
    }
    ~PdTempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// Pure Data's CPU seconds for the DSP of a patch: the patch made by
// `patch(ms)` run for `ms` of logical time, less the same patch run for 0 ms.
inline std::optional<double> pdDspCpuSeconds(const std::function<std::string(int ms)>& patch, int ms,
                                             std::string& why) {
    PdTempDir dir;
    if (dir.path.empty()) {
        why = "no temporary directory";
        return std::nullopt;
    }
    const auto write = [&](const char* name, int length) {
        std::ofstream(dir.path / name) << patch(length);
        return dir.path / name;
    };
    const auto full = runPd(write("run.pd", ms));
    const auto load = runPd(write("load.pd", 0));
    if (!full || !load) {
        why = "pd did not finish cleanly";
        return std::nullopt;
    }
    return *full - *load;
}

// The lowest and highest of a series of figures.
struct Range {
    double lo = 0, hi = 0;
    int count = 0;
    void add(double x) {
        lo = count == 0 || x < lo ? x : lo;
        hi = count == 0 || x > hi ? x : hi;
        ++count;
    }
};

// A range of Vantorel / Pure Data ratios into the benchmark's counters, as
// `<key>_lo` and `<key>_hi`, and printed after `what`; nothing without rounds.
inline void reportRatios(benchmark::State& state, const std::string& key, const Range& r, const char* what,
                         bool goal = true) {
    if (!r.count) return;
    state.counters[key + "_lo"] = r.lo;
    state.counters[key + "_hi"] = r.hi;
    std::printf("%s: Vantorel / Pure Data %.3f .. %.3f over %d rounds%s\n", what, r.lo, r.hi, r.count,
                goal ? " (goal <= 1)" : "");
}

}  // namespace vt::bench
