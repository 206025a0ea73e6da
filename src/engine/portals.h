#pragma once
#include <cstdint>
#include <string_view>

#include "engine/memory.h"
#include "engine/node.h"

namespace vt {

struct Graph;

constexpr size_t kChannelNameMax = 32;

// The state of Portal In and Portal Out nodes: the channel they use.
struct PortalState {
    uint64_t channel_name_len = 0;
    char channel_name[kChannelNameMax] = {};

    std::string_view channel() const {
        return {channel_name, channel_name_len < kChannelNameMax ? channel_name_len : kChannelNameMax};
    }
};

struct PortalEntry {
    char name[kChannelNameMax];
    uint8_t name_len = 0;
    PortKind kind = PortKind::Empty;
    uint64_t buffer = 0;
    NodeId sender = 0;  // the Portal In feeding the channel

    std::string_view channel() const { return {name, name_len}; }
};

// Channel name -> the buffer and kind of the Portal In feeding it. Rebuilt
// from scratch every time; the storage is kept.
struct PortalMap {
    PortalEntry* entries = nullptr;
    uint32_t len = 0;
    uint32_t cap = 0;
};

// Recomputes the channels and points every Portal Out at its channel's
// buffer, retyping or disconnecting receivers that cannot take a new kind.
void rebuildPortalMap(Graph& g);

const PortalEntry* findPortalChannel(const Graph& g, std::string_view name);

// After Portal In `sender` was renamed from `old_name`: the Portal Outs on the
// old channel move to the new name, unless another Portal In still sends on
// the old one or either name is empty (a name being retyped: the Outs keep
// theirs and stay silent until it is back). Then rebuild the map.
void followChannelRename(Graph& g, NodeId sender, std::string_view old_name);

// Frees the portal map's table.
void releasePortalMap(Graph& g);

}  // namespace vt
