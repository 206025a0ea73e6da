#pragma once
// A named pipe where a reader expects a file, and a check that the reader
// comes back without anything writing to the pipe. A reader that waits is
// let go by opening the pipe for writing once the check has given up, so a
// failing test ends instead of hanging.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace vt::test {

struct Fifo {
    std::string path;
    explicit Fifo(std::string p) : path(std::move(p)) {
        if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
    }
    ~Fifo() { ::unlink(path.c_str()); }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;
};

// Runs `read` on a thread of its own and waits up to `patience` for it.
// True when it returned in time; false when it was still waiting on the pipe.
inline bool returnsWithoutAWriter(const Fifo& fifo, const std::function<void()>& read,
                                  std::chrono::milliseconds patience = std::chrono::seconds(5)) {
    std::atomic<bool> done{false};
    std::thread reader([&] {
        read();
        done.store(true);
    });
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!done.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool in_time = done.load();
    // A writer that opens and closes at once ends a wait in open or in read.
    while (!done.load()) {
        const int fd = ::open(fifo.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader.join();
    return in_time;
}

}  // namespace vt::test
