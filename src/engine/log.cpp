#include "engine/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace vt {

std::recursive_mutex& stderrLock() {
    static std::recursive_mutex m;
    return m;
}

namespace {

void writeLine(const char* prefix, const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) return;
    std::string line(prefix);
    size_t at = line.size();
    line.resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(line.data() + at, static_cast<size_t>(n) + 1, fmt, args);
    line.back() = '\n';
    std::lock_guard<std::recursive_mutex> lock(stderrLock());
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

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
