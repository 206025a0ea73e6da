#pragma once
#include <cstdint>

#include "engine/memory.h"
#include "engine/node.h"

namespace vt {

// The far end of one connection: a target in the outgoing map, a source in the
// incoming map.
struct ConnectionEnd {
    NodeId node = 0;
    uint8_t port = 0;
    uint8_t pad = 0;
    bool operator==(const ConnectionEnd& o) const { return node == o.node && port == o.port; }
};
static_assert(sizeof(ConnectionEnd) == 4);

struct ConnList {
    ConnectionEnd* items = nullptr;
    uint32_t len = 0;
    uint32_t cap = 0;
    const ConnectionEnd* begin() const { return items; }
    const ConnectionEnd* end() const { return items + len; }
};

struct PortEntry {
    uint8_t port = 0;
    ConnList list;
};

// One node's ports in a map, in the order their keys were added.
struct PortConnections {
    PortEntry* entries = nullptr;
    uint32_t len = 0;
    uint32_t cap = 0;
    const PortEntry* begin() const { return entries; }
    const PortEntry* end() const { return entries + len; }
};

// Node id -> port -> list. Node keys are slots of a table indexed by id (node
// keys therefore iterate in ascending id); a null slot is a missing key.
struct ConnectionMap {
    PortConnections* nodes[kMaxNodes] = {};
};

// Lookups never fail: a missing key reads as no connections.
const PortConnections* findNode(const ConnectionMap& m, NodeId node);
const ConnList* findList(const ConnectionMap& m, NodeId node, uint8_t port);
// Finds or adds the node and port keys; null only for lack of memory.
ConnList* findOrAddList(ConnectionMap& m, Allocator& a, NodeId node, uint8_t port);
bool listAppend(Allocator& a, ConnList& list, ConnectionEnd end);
// Removes the first entry equal to `end`: the last entry moves into its place.
bool listRemove(ConnList& list, ConnectionEnd end);
// Undoes the most recent append (used when the twin entry cannot be added).
void listPopBack(ConnList& list);
void dropNodeKey(ConnectionMap& m, NodeId node);
// Total entries under a node (the in-degree for the incoming map).
uint32_t nodeConnectionCount(const ConnectionMap& m, NodeId node);
// Returns every table and list to the allocator and leaves the map empty.
void releaseConnectionMap(ConnectionMap& m, Allocator& a);

}  // namespace vt
