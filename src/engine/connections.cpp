#include "engine/connections.h"

#include <cstring>

namespace vt {

const PortConnections* findNode(const ConnectionMap& m, NodeId node) {
    return node < kMaxNodes ? m.nodes[node] : nullptr;
}

const ConnList* findList(const ConnectionMap& m, NodeId node, uint8_t port) {
    const PortConnections* pc = findNode(m, node);
    if (!pc) return nullptr;
    for (const PortEntry& e : *pc)
        if (e.port == port) return &e.list;
    return nullptr;
}

namespace {

template <class T>
bool grow(Allocator& a, T*& items, uint32_t len, uint32_t& cap) {
    if (len < cap) return true;
    uint32_t ncap = cap ? cap * 2 : 4;
    T* n = a.make<T>(ncap);
    if (!n) return false;
    if (len) std::memcpy(static_cast<void*>(n), items, sizeof(T) * len);
    a.release(items, sizeof(T) * cap);
    items = n;
    cap = ncap;
    return true;
}

}  // namespace

ConnList* findOrAddList(ConnectionMap& m, Allocator& a, NodeId node, uint8_t port) {
    if (node >= kMaxNodes) return nullptr;
    PortConnections*& pc = m.nodes[node];
    if (!pc) {
        PortConnections* n = a.make<PortConnections>();
        if (!n) return nullptr;
        *n = PortConnections{};
        pc = n;
    }
    for (uint32_t i = 0; i < pc->len; ++i)
        if (pc->entries[i].port == port) return &pc->entries[i].list;
    if (!grow(a, pc->entries, pc->len, pc->cap)) return nullptr;
    pc->entries[pc->len] = PortEntry{port, ConnList{}};
    return &pc->entries[pc->len++].list;
}

bool listAppend(Allocator& a, ConnList& list, ConnectionEnd end) {
    if (!grow(a, list.items, list.len, list.cap)) return false;
    list.items[list.len++] = end;
    return true;
}

bool listRemove(ConnList& list, ConnectionEnd end) {
    for (uint32_t i = 0; i < list.len; ++i) {
        if (list.items[i] == end) {
            list.items[i] = list.items[list.len - 1];
            --list.len;
            return true;
        }
    }
    return false;
}

void listPopBack(ConnList& list) {
    if (list.len) --list.len;
}

void dropNodeKey(ConnectionMap& m, NodeId node) {
    if (node < kMaxNodes) m.nodes[node] = nullptr;
}

uint32_t nodeConnectionCount(const ConnectionMap& m, NodeId node) {
    const PortConnections* pc = findNode(m, node);
    uint32_t n = 0;
    if (pc)
        for (const PortEntry& e : *pc) n += e.list.len;
    return n;
}

void releaseConnectionMap(ConnectionMap& m, Allocator& a) {
    for (PortConnections*& pc : m.nodes) {
        if (!pc) continue;
        for (uint32_t i = 0; i < pc->len; ++i)
            a.release(pc->entries[i].list.items, sizeof(ConnectionEnd) * pc->entries[i].list.cap);
        a.release(pc->entries, sizeof(PortEntry) * pc->cap);
        a.release(pc, sizeof(PortConnections));
        pc = nullptr;
    }
}

}  // namespace vt
