/*
 * Writes log lines to standard error, each line whole under one recursive lock. A thread inside a
 * HeldLogScope instead formats its lines into fixed records of a ring, which another thread drains
 * with writeHeldLogLines. Holding is a per-thread flag that only the outermost scope clears. The
 * four public functions come from one macro and differ only in their prefix.
 */
#include "engine/log.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/rings.h"

namespace vt {

std::recursive_mutex& stderrLock() {
    static std::recursive_mutex m;
    return m;
}

namespace {

struct HeldLine {
    char text[256];
};

thread_local bool holding = false;
// Incremented by the holding thread and read and zeroed by the draining thread.
std::atomic<uint64_t> dropped_lines{0};

SpscRing<HeldLine>& heldLines() {
    static SpscRing<HeldLine> ring;
    return ring;
}

void writeWhole(const char* text, size_t n) {
    std::lock_guard<std::recursive_mutex> lock(stderrLock());
    std::fwrite(text, 1, n, stderr);
    std::fflush(stderr);
}

// Formats into the ring's fixed record: no allocation, no lock, no I/O.
void holdLine(const char* prefix, const char* fmt, va_list args) {
    SpscRing<HeldLine>& ring = heldLines();
    // A line is dropped and counted once at most one free slot would remain.
    if (ring.size() + 1 >= SpscRing<HeldLine>::kSlots) {
        dropped_lines.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    HeldLine line;
    // The prefix is capped at 254 bytes and the formatted text stops at byte 254, so the newline
    // and the terminator always fit. With an empty prefix the text holds 254 characters, then a
    // newline and a null.
    const size_t at = std::min(std::strlen(prefix), sizeof line.text - 2);
    std::memcpy(line.text, prefix, at);
    std::vsnprintf(line.text + at, sizeof line.text - at - 1, fmt, args);
    const size_t end = std::strlen(line.text);
    line.text[end] = '\n';
    line.text[end + 1] = '\0';
    ring.push(line);
}

void writeLine(const char* prefix, const char* fmt, va_list args) {
    if (holding) return holdLine(prefix, fmt, args);
    va_list copy;
    // The sizing call consumes its va_list, so it gets a copy and args stay usable for the real
    // write.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) return;
    std::string line(prefix);
    size_t at = line.size();
    // The extra byte takes vsnprintf's terminator, which line.back() then turns into the newline.
    line.resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(line.data() + at, static_cast<size_t>(n) + 1, fmt, args);
    line.back() = '\n';
    writeWhole(line.data(), line.size());
}

}  // namespace

// Only a scope opened while no lines were held clears the flag, so nested scopes leave holding on.
HeldLogScope::HeldLogScope() : outer_(!holding) { holding = true; }
HeldLogScope::~HeldLogScope() {
    if (outer_) holding = false;
}

void writeHeldLogLines() {
    while (const auto line = heldLines().pop()) writeWhole(line->text, std::strlen(line->text));
    // The count is reset as it is read, so each dropped line is reported once.
    if (const uint64_t n = dropped_lines.exchange(0, std::memory_order_relaxed))
        logWarning("%llu log lines of the audio thread were dropped", static_cast<unsigned long long>(n));
}

// Each function formats its arguments behind its fixed prefix and writes or holds the line as
// writeLine decides.
#define VT_LOG_FN(name, prefix)          \
    void name(const char* fmt, ...) {    \
        va_list args;                    \
        va_start(args, fmt);             \
        writeLine(prefix, fmt, args);    \
        va_end(args);                    \
    }

VT_LOG_FN(logInfo, "info: ")
VT_LOG_FN(logWarning, "warning: ")
VT_LOG_FN(logError, "error: ")
VT_LOG_FN(logLine, "")

#undef VT_LOG_FN

}  // namespace vt
