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

// While one of these lives on a thread, that thread's log lines are held in a
// fixed ring instead of written: the audio thread must not wait for the
// standard-error lock nor for the terminal. Only one thread at a time may
// hold lines (the one running the engine's block). A line longer than 255
// bytes is cut; lines beyond the ring's room are dropped and counted.
class HeldLogScope {
public:
    HeldLogScope();
    ~HeldLogScope();
    HeldLogScope(const HeldLogScope&) = delete;
    HeldLogScope& operator=(const HeldLogScope&) = delete;

private:
    bool outer_;
};

// Writes the held lines, oldest first, with a warning for any dropped ones.
// Called by the thread that reads the engine's replies.
void writeHeldLogLines();

}  // namespace vt
