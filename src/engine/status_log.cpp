#include "engine/status_log.h"

#include <cstring>

namespace vt {

StatusLog& statusLog() {
    static StatusLog log;
    return log;
}

void statusLogAppend(StatusLog& log, const char* const* parts, size_t count) {
    uint64_t n = log.next.fetch_add(1, std::memory_order_relaxed);
    StatusLog::Line& line = log.lines[n % StatusLog::kLines];
    uint32_t seq = line.seq.load(std::memory_order_relaxed);
    line.seq.store(seq | 1u, std::memory_order_relaxed);
    // Each store below is a release, so a reader that sees any of them also
    // sees the odd number above (a fence would do the same, but
    // ThreadSanitizer does not follow fences).
    size_t len = 0;
    for (size_t i = 0; i < count; ++i) {
        const char* p = parts[i];
        if (!p) continue;
        // Per-character atomic stores: a line slot can in principle be
        // reused by another writer while a reader copies it.
        while (*p && len < StatusLog::kLineLen)
            std::atomic_ref<char>(line.text[len++]).store(*p++, std::memory_order_release);
    }
    std::atomic_ref<uint8_t>(line.len).store(static_cast<uint8_t>(len), std::memory_order_release);
    line.seq.store((seq | 1u) + 1u, std::memory_order_release);
}

void statusLogAppend(const char* a, const char* b, const char* c, const char* d) {
    const char* parts[4] = {a, b, c, d};
    statusLogAppend(statusLog(), parts, 4);
}

const char* formatUnsigned(char* buf, uint64_t v) {
    char tmp[21];
    size_t n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    for (size_t i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
    buf[n] = 0;
    return buf;
}

std::vector<std::string> statusLogLines(const StatusLog& log) {
    std::vector<std::string> out;
    uint64_t end = log.next.load(std::memory_order_acquire);
    uint64_t begin = end > StatusLog::kLines ? end - StatusLog::kLines : 0;
    for (uint64_t i = begin; i < end; ++i) {
        const StatusLog::Line& line = log.lines[i % StatusLog::kLines];
        for (int attempt = 0; attempt < 4; ++attempt) {
            uint32_t s1 = line.seq.load(std::memory_order_acquire);
            if (s1 & 1u) continue;
            char text[StatusLog::kLineLen];
            auto& l = const_cast<StatusLog::Line&>(line);
            // Acquire loads, so the second look at the number comes after
            // them and sees any writer whose text they read.
            size_t len = std::atomic_ref<uint8_t>(l.len).load(std::memory_order_acquire);
            if (len > StatusLog::kLineLen) len = StatusLog::kLineLen;
            for (size_t c = 0; c < len; ++c)
                text[c] = std::atomic_ref<char>(l.text[c]).load(std::memory_order_acquire);
            if (line.seq.load(std::memory_order_relaxed) == s1) {
                out.emplace_back(text, len);
                break;
            }
        }
    }
    return out;
}

}  // namespace vt
