#pragma once
#include <mutex>

namespace vt {

// Every standard-error line of the process is written whole under this lock.
std::recursive_mutex& stderrLock();

// "info: ", "warning: " and "error: " lines; printf-style formatting.
void logInfo(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logWarning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A line without a level prefix (device lists, loader lines).
void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vt
