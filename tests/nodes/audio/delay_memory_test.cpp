// What the delay-memory types share: memory taken when a node is made and
// given back by its release, silence without an input, and values from
// outside that must not leave a node stuck.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>

#include "engine/node_create.h"
#include "nodes/audio/block_run.h"
#include "nodes/common/node_description.h"

namespace vt {
namespace {

using test::NodeRig;

constexpr NodeType kTypes[] = {NodeType::Delay,   NodeType::DelaySynced, NodeType::DelayLine, NodeType::Chorus,
                               NodeType::Flanger, NodeType::FDNReverb,   NodeType::MVerb};

// An allocator over malloc that counts what is out, and refuses requests of
// `refuse_from` bytes or more.
struct CountingAllocator {
    std::map<void*, size_t> live;
    size_t refuse_from = SIZE_MAX;
    Allocator alloc{this, take, give};

    static void* take(void* ctx, size_t size, size_t align, bool zeroed) {
        auto* self = static_cast<CountingAllocator*>(ctx);
        if (size >= self->refuse_from) return nullptr;
        void* p = std::aligned_alloc(std::max<size_t>(align, alignof(std::max_align_t)),
                                     (size + 63) / 64 * 64);
        if (p && zeroed) std::memset(p, 0, size);
        if (p) self->live[p] = size;
        return p;
    }
    static void give(void* ctx, void* p, size_t size) {
        auto* self = static_cast<CountingAllocator*>(ctx);
        auto it = self->live.find(p);
        ASSERT_NE(it, self->live.end());
        EXPECT_EQ(it->second, size);
        self->live.erase(it);
        std::free(p);
    }
    size_t bytesOut() const {
        size_t n = 0;
        for (const auto& [p, size] : live) n += size;
        return n;
    }
    ~CountingAllocator() {
        for (const auto& [p, size] : live) std::free(p);
    }
};

TEST(DelayMemory, TakenAtCreateAndGivenBackOnRelease) {
    for (NodeType t : kTypes) {
        SCOPED_TRACE(nodeTypeName(t));
        test::NodeHarness h;
        const NodeTypeSpec& spec = *nodeTypeSpec(t);
        {
            CountingAllocator counting;
            auto node = instantiateNode(t, 1, counting.alloc, &h.pool());
            ASSERT_TRUE(node.has_value());
            // The state record stays small; the memory is apart from it.
            EXPECT_LT(spec.state_size, 8192u);
            EXPECT_GT(counting.bytesOut(), 30000u);
            releaseNode(*node, counting.alloc);
            EXPECT_EQ(counting.bytesOut(), spec.state_size);  // the state belongs to the graph arena
        }
        {
            CountingAllocator refusing;
            refusing.refuse_from = 16384;
            auto node = instantiateNode(t, 1, refusing.alloc, &h.pool());
            ASSERT_FALSE(node.has_value());
            EXPECT_EQ(node.error(), Error::OutOfMemory);
            EXPECT_EQ(refusing.bytesOut(), 0u);
        }
    }
}

TEST(DelayMemory, UnconnectedInputGivesSilence) {
    for (NodeType t : kTypes) {
        if (t == NodeType::DelayLine) continue;  // leaves its output alone; see its own tests
        SCOPED_TRACE(nodeTypeName(t));
        NodeRig rig(t, 64);
        rig.feedAudio(0, 0.5f, -0.5f);
        for (int b = 0; b < 4; ++b) rig.run();
        rig.disconnect(0);
        rig.run();
        for (size_t i = 0; i < block_size; ++i) {
            ASSERT_EQ(rig.out().left[i], 0.0f);
            ASSERT_EQ(rig.out().right[i], 0.0f);
        }
    }
}

// Every knob and plain number not a number, enumerations out of range,
// modulation inputs carrying NaN, and one block of non-finite input: the node
// plays finite sound again once the bad block has passed through it.
TEST(DelayMemory, ValuesFromOutsideNeverLeaveANodeStuck) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (NodeType t : kTypes) {
        SCOPED_TRACE(nodeTypeName(t));
        NodeRig rig(t, 256);
        const NodeTypeSpec& spec = *nodeTypeSpec(t);
        for (const FieldDesc& f : spec.fields) {
            if (f.kind == FieldKind::ModParam) f.in<ModParam>(rig.node.state)->value = nan;
            if (f.kind == FieldKind::Float) *f.in<float>(rig.node.state) = inf;
            if (f.kind == FieldKind::Enum) *f.in<int32_t>(rig.node.state) = 1000;
        }
        if (t == NodeType::DelayLine) rig.resolve(rig.node, PortKind::Audio);
        for (size_t k = 1; k < rig.node.inputs.size(); ++k) rig.feedControl(k, nan);
        // A plain delay line hands on what it was given; the others must not
        // keep a bad sample.
        const bool passes_input_on = t == NodeType::DelayLine;
        test::runFrames(rig, 256, [&](size_t i) { return passes_input_on ? 0.1f : (i % 2 ? nan : inf); });
        const test::Frames out = test::runFrames(rig, 44100, test::sine(440, 44100), {}, 256);
        for (size_t i = 256; i < out.left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out.left[i])) << i;
            ASSERT_TRUE(std::isfinite(out.right[i])) << i;
        }
        EXPECT_GT(test::tailPeak(out.left, 4096), 0.0f);
    }
}

}  // namespace
}  // namespace vt
