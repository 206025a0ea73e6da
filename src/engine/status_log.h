#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vt {

// The on-screen log: the newest 64 lines of up to 128 characters. Both threads
// append; an append never locks or allocates, so the audio thread may use it.
// Each line is guarded by a sequence number (odd while it is being written) so
// a reader never shows a half-written line.
struct StatusLog {
    static constexpr size_t kLines = 64;
    static constexpr size_t kLineLen = 128;

    struct Line {
        std::atomic<uint32_t> seq{0};
        uint8_t len = 0;
        char text[kLineLen];
    };

    std::atomic<uint64_t> next{0};  // lines appended since start
    Line lines[kLines];
};

StatusLog& statusLog();

// Appends the concatenation of the parts (truncated to 128 characters).
void statusLogAppend(StatusLog& log, const char* const* parts, size_t count);

// Convenience forms; all of them stay allocation-free.
void statusLogAppend(const char* a, const char* b = nullptr, const char* c = nullptr,
                     const char* d = nullptr);

// Formats an unsigned number into buf (at least 21 bytes); returns buf.
const char* formatUnsigned(char* buf, uint64_t v);

// GUI thread: the lines currently held, oldest first.
std::vector<std::string> statusLogLines(const StatusLog& log);

}  // namespace vt
