#include "nodes/control/global_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "nodes/common/edges.h"
#include "nodes/common/frame.h"

namespace vt {

namespace {

// The three output nodes copy the global buffer into their own output buffer
// every block rather than pointing the pool entry at the global storage. The
// copy is a few hundred bytes; in exchange no pool entry ever refers to
// storage the pool does not own, so removing the node, reusing its index or
// clearing it for a new owner cannot touch the global buffers.
template <class T>
void copyGlobal(std::span<const T> global, T* out, size_t count) {
    const size_t n = std::min(global.size(), count);
    if (n) std::memcpy(out, global.data(), n * sizeof(T));
    std::fill(out + n, out + count, T{0});
}

}  // namespace

// ---- GlobalClock ---------------------------------------------------------------

namespace GlobalClock {

void process(Node* node) { copyGlobal<uint8_t>(globalClockBuffer, gateOut(*node, 0), block_size); }

}  // namespace GlobalClock

// ---- GlobalClockReset ----------------------------------------------------------

namespace GlobalClockReset {

void process(Node* node) { copyGlobal<uint8_t>(globalResetBuffer, gateOut(*node, 0), block_size); }

}  // namespace GlobalClockReset

// ---- GlobalPitch ---------------------------------------------------------------

namespace GlobalPitch {

void process(Node* node) { copyGlobal<int16_t>(globalPitchBuffer, integerOut(*node, 0), integerEntries()); }

}  // namespace GlobalPitch

// ---- GlobalContext -------------------------------------------------------------

namespace GlobalContext {

// Only the first entry of the integer inputs counts. While connected they
// override the top bar at every block; the engine's global buffers follow
// from the next block.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    if (inputConnected(*node, kBpm)) setGlobalBpm(static_cast<float>(integerIn(*node, kBpm)[0]));
    if (inputConnected(*node, kRoot)) {
        const int32_t root = std::clamp<int32_t>(integerIn(*node, kRoot)[0], 0, 127);
        globalRootPitch.store(root, std::memory_order_relaxed);
    }
    // One request per run of blocks with a high frame: a block without one
    // must pass before the next request.
    uint8_t high = 0;
    if (inputConnected(*node, kReset)) high = anyHigh(gateIn(*node, kReset), block_size) ? 1 : 0;
    if (high && !s.prev_reset) transportResetRequest.store(true, std::memory_order_relaxed);
    s.prev_reset = high;
}

}  // namespace GlobalContext

}  // namespace vt
