#pragma once
// The PulseAudio server asked directly: its devices, and whether the
// connection to it is still there.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// How long a question to the server is waited for.
inline constexpr int64_t kPulseAnswerNs = 1'000'000'000;

// Why a question went without an answer: the server takes connections but
// does not answer (hung, or stopped).
inline constexpr const char* kPulseNoAnswer = "the sound server did not answer within 1 s";
// Why a connection was refused by a server that is there: its queue of
// connections waiting to be taken is full (it takes none: frozen or hung,
// and connections given up on earlier fill the queue).
inline constexpr const char* kPulseQueueFull = "the sound server takes no new connection (its queue is full)";
// Whether `why`, a reason given here, is a server that is there and does not
// answer, not one that is absent.
bool pulseServerSilent(std::string_view why);

// The name the program's connections give the server.
inline constexpr const char* kPulseClientName = "Vantorel";

// One sink or source as the server described it.
struct PulseDevice {
    std::string name;         // the server's own, by which a stream asks for it
    std::string description;  // what the user is shown: the name when the server gives none
    uint32_t channels = 0;
};

// The server's devices and defaults from one answer to the three questions
// (the server, its sinks, its sources). A default the server does not name
// is empty; a device it gave no name is left out.
struct PulseDevices {
    std::vector<PulseDevice> sinks;
    std::vector<PulseDevice> sources;
    std::string default_sink;
    std::string default_source;
};

// The devices of the server `server` (null: the one the client library
// picks by default: PULSE_SERVER, the client configuration, the user's
// socket; started on demand where that configuration says so), asked within
// kPulseAnswerNs; why not when there is nothing to play to (no server, no
// answer, no sink).
std::expected<PulseDevices, std::string> pulseDevices(const char* server = nullptr);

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
