/*
 * Defines the fixed-size messages that pass between the GUI and the audio thread, and the
 * lock-free ring that carries them. GraphCommand packs an opcode and its operands into one 64-bit
 * word. GraphReply is a 12-byte record whose fields are read according to its kind. Each direction
 * gets its own SpscRing, with one thread pushing and one popping.
 */
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/node.h"

namespace vt {

// All five values fit in the three opcode bits that make keeps.
enum class GraphOpcode : uint8_t { addNode = 0, addPluginNode = 1, removeNode = 2, connect = 3, disconnect = 4 };

// A 64-bit command from the GUI to the audio thread: operand a (bits 0-15),
// operand b (16-31), source port (32-39), target port (40-47), opcode (48-50).
struct GraphCommand {
    uint64_t bits = 0;

    static GraphCommand make(GraphOpcode op, uint16_t a, uint16_t b = 0, uint8_t src_port = 0,
                             uint8_t dst_port = 0) {
        // Each operand is shifted into its own bit range, and the opcode is masked to 3 bits so it
        // cannot reach bit 51. Example: connect(3, 1, 7, 0) gives a = 3, b = 7 at bit 16 and
        // source port 1 at bit 32, so bits is 0x100070003.
        return GraphCommand{uint64_t(a) | uint64_t(b) << 16 | uint64_t(src_port) << 32 |
                            uint64_t(dst_port) << 40 | uint64_t(static_cast<uint8_t>(op) & 7) << 48};
    }
    // Unlike the other commands, addNode puts the node type in a and the id in b.
    static GraphCommand addNode(NodeType t, NodeId id) {
        return make(GraphOpcode::addNode, static_cast<uint16_t>(t), id);
    }
    static GraphCommand addPluginNode(NodeId id, uint16_t plugin) {
        return make(GraphOpcode::addPluginNode, id, plugin);
    }
    static GraphCommand removeNode(NodeId id) { return make(GraphOpcode::removeNode, id); }
    // Arguments come as source, port, target, port; make receives the ids as a and b and the ports
    // separately.
    static GraphCommand connect(NodeId src, uint8_t sp, NodeId dst, uint8_t dp) {
        return make(GraphOpcode::connect, src, dst, sp, dp);
    }
    static GraphCommand disconnect(NodeId src, uint8_t sp, NodeId dst, uint8_t dp) {
        return make(GraphOpcode::disconnect, src, dst, sp, dp);
    }

    uint16_t a() const { return static_cast<uint16_t>(bits); }
    uint16_t b() const { return static_cast<uint16_t>(bits >> 16); }
    uint8_t sourcePort() const { return static_cast<uint8_t>(bits >> 32); }
    uint8_t targetPort() const { return static_cast<uint8_t>(bits >> 40); }
    GraphOpcode opcode() const { return static_cast<GraphOpcode>((bits >> 48) & 7); }
};
static_assert(sizeof(GraphCommand) == 8);

enum class GraphReplyKind : uint8_t { nodeAdded = 0, nodeRemoved = 1, connected = 2, disconnected = 3 };

// A 12-byte answer from the audio thread; the payload is read by kind.
struct GraphReply {
    NodeId source = 0;     // the node id for nodeAdded / nodeRemoved
    NodeId target = 0;
    NodeId converter = 0;  // connected: the inserted converter, or 0
    uint8_t source_port = 0;
    uint8_t target_port = 0;
    uint8_t ok = 0;
    uint8_t pad[2] = {};
    uint8_t kind_byte = 0;

    // Two bits cover the four reply kinds.
    GraphReplyKind kind() const { return static_cast<GraphReplyKind>(kind_byte & 3); }
    NodeId id() const { return source; }

    static GraphReply nodeAdded(NodeId id, bool ok) {
        GraphReply r;
        r.source = id;
        r.ok = ok;
        r.kind_byte = static_cast<uint8_t>(GraphReplyKind::nodeAdded);
        return r;
    }
    // A removal reply carries no result, so ok stays 0.
    static GraphReply nodeRemoved(NodeId id) {
        GraphReply r;
        r.source = id;
        r.kind_byte = static_cast<uint8_t>(GraphReplyKind::nodeRemoved);
        return r;
    }
    static GraphReply connected(NodeId s, NodeId t, NodeId conv, uint8_t sp, uint8_t tp, bool ok) {
        GraphReply r;
        r.source = s;
        r.target = t;
        r.converter = conv;
        r.source_port = sp;
        r.target_port = tp;
        r.ok = ok;
        r.kind_byte = static_cast<uint8_t>(GraphReplyKind::connected);
        return r;
    }
    // A disconnection reply leaves converter and ok at 0.
    static GraphReply disconnected(NodeId s, NodeId t, uint8_t sp, uint8_t tp) {
        GraphReply r;
        r.source = s;
        r.target = t;
        r.source_port = sp;
        r.target_port = tp;
        r.kind_byte = static_cast<uint8_t>(GraphReplyKind::disconnected);
        return r;
    }
};
static_assert(sizeof(GraphReply) == 12);

// A single-producer single-consumer ring of 256 slots, at most 255 in use.
// A push onto a full ring drops the entry.
template <class T>
struct SpscRing {
    static constexpr uint64_t kSlots = 256;

    std::atomic<uint64_t> write_index{0};
    std::atomic<uint64_t> read_index{0};
    T entries[kSlots]{};

    // Only the producer stores write_index, so it reloads its own index relaxed. The acquire on
    // read_index makes sure the consumer has finished copying a slot before it is overwritten. One
    // slot stays unused so that full (next equals read) differs from empty: with read at 0 and
    // write at 255, the entry is dropped.
    void push(const T& entry) {
        uint64_t w = write_index.load(std::memory_order_relaxed);
        uint64_t r = read_index.load(std::memory_order_acquire);
        uint64_t n = (w + 1) % kSlots;
        if (n == r) return;
        entries[w] = entry;
        // The release store publishes the entry written just above.
        write_index.store(n, std::memory_order_release);
    }

    std::optional<T> pop() {
        uint64_t r = read_index.load(std::memory_order_relaxed);
        uint64_t w = write_index.load(std::memory_order_acquire);
        if (r == w) return std::nullopt;
        // The entry is copied before read_index moves, because once it moves the producer may
        // reuse the slot.
        T copy = entries[r];
        read_index.store((r + 1) % kSlots, std::memory_order_release);
        return copy;
    }

    bool empty() const {
        return read_index.load(std::memory_order_acquire) == write_index.load(std::memory_order_acquire);
    }
    uint64_t size() const {
        // Adding kSlots before subtracting keeps the unsigned result right after wrap-around:
        // write 3 and read 250 give (3 + 256 - 250) % 256 = 9.
        return (write_index.load(std::memory_order_acquire) + kSlots - read_index.load(std::memory_order_acquire)) %
               kSlots;
    }
};

using GraphCommandRing = SpscRing<GraphCommand>;
using GraphReplyRing = SpscRing<GraphReply>;

}  // namespace vt
