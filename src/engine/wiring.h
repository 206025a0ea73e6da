#pragma once
#include <cstdint>

#include "engine/error.h"
#include "engine/node.h"

namespace vt {

struct Graph;

// Connects output `so` of node s to input `ti` of node t: checks both ends,
// settles Generic ports, records the connection in both maps and lets the
// input share the output's buffer. Bulk edits skip the portal rebuild and
// run it once at the end.
Error connectPorts(Graph& g, NodeId s, uint8_t so, NodeId t, uint8_t ti, bool skip_portal_rebuild = false);

// Undoes one connection. A pair that is not connected is reported (warning
// lines and the result) and changes no count.
Error disconnectPorts(Graph& g, NodeId s, uint8_t so, NodeId t, uint8_t ti);

// An input of node `id` of this kind no longer reads what it read: when it is
// a Note input, the node ends the notes it holds (its end_notes hook), and so does
// every node that hears the notes it passes on through its Note outputs,
// since their note-offs can no longer come.
void inputLostSource(Graph& g, NodeId id, PortKind kind);

// Disconnects everything of a node, gives its buffers back, runs its release
// hook and empties its slot. An empty slot or unknown id changes nothing.
void removeNode(Graph& g, NodeId id);

}  // namespace vt
