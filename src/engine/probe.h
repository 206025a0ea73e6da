#pragma once
#include <cstdint>

#include "engine/node.h"

namespace vt {

constexpr uint32_t kProbeRingSize = 65536;

// The probed port and the two rings its blocks are appended to. The GUI picks
// the port; the audio thread writes the rings and publishes write_pos.
struct SignalProbe {
    uint64_t write_pos = 0;  // below 65,536; the newest entry is write_pos - 1
    float ring_left[kProbeRingSize] = {};
    float ring_right[kProbeRingSize] = {};
    NodeId probed_node = 0;
    uint8_t probed_port = 0;
    uint8_t is_output = 1;
    PortKind kind = PortKind::Empty;
    uint8_t enabled = 0;
};

struct Graph;

// Audio thread: appends the probed port's block to the probe's rings and
// publishes the new write position. Notes and lists leave the rings as
// they are.
void probePort(Graph& g, const Node& node);

}  // namespace vt
