#pragma once
// The PulseAudio server asked directly, beside the audio library: whether its
// device list is safe for the library to read, and whether the connection to
// it is still there.
#include <cstdint>
#include <optional>
#include <string>

namespace vt {

// How long a question to the server is waited for.
inline constexpr int64_t kPulseAnswerNs = 1'000'000'000;

// Why the server has nothing the audio library can list or open safely: no
// sink, no default sink or source (the library reads their names without
// checking for none), a device without a description (likewise), no server,
// or no answer within kPulseAnswerNs. Nothing when it is safe. `server`
// null: the one the client library picks by default (PULSE_SERVER, the
// client configuration, the user's socket), started on demand where that
// configuration says so, as the audio library's own connection would.
std::optional<std::string> pulseServerUnusable(const char* server = nullptr);

// A connection kept open to the server only to watch it: to see it go (the
// server killed or restarted; the connection fails at once, whatever the
// stream's thread is doing) and to see it stop answering (hung or frozen;
// see pulseServerRequests), on a thread of its own. GUI thread. Starting
// waits up to kPulseAnswerNs for the connection; false when it was not made
// (nothing is then kept). It never starts a server. Starting a watch that
// runs does nothing.
bool startPulseWatch(const char* server = nullptr);
// True once the watched connection, after being made, has failed or ended.
// A lock-free read, for every frame; it keeps its answer after the stop,
// until the next start.
bool pulseServerGone();
// Ends the watch; nothing when none runs. Never waits on the server.
void stopPulseWatch();

// The watch's own requests to the server, one in flight at a time and asked
// again kPulsePingNs after each answer: a server that answers is alive, if
// slow; one that leaves a request waiting is hung or frozen. `waiting`: one
// is in flight; `answered`: how many have been answered so far.
struct ServerRequests {
    bool waiting = false;
    uint64_t answered = 0;
};
inline constexpr int64_t kPulsePingNs = 200'000'000;
// Lock-free reads, for every frame; nothing in flight and none answered
// while no watch runs.
ServerRequests pulseServerRequests();

}  // namespace vt
