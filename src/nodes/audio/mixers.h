#pragma once
// Gain, Pan, Mixer and Mini Mixer: scaling and summing stereo audio.
#include <array>

#include "engine/buffer_pool.h"
#include "engine/error.h"
#include "engine/memory.h"
#include "engine/node.h"
#include "nodes/common/params.h"

namespace vt {

constexpr size_t kMixerChannels = 8;
constexpr size_t kMiniMixerChannels = 4;

struct GainState {
    ModParam level = ModParam::make(1, 0, 1.5f, 1).withMod(1);
};

struct PannerState {
    ModParam pan = ModParam::make(0, -1, 1, 0).withMod(1);
};

namespace detail {
template <size_t N, class P>
constexpr std::array<P, N> filled(const P& p) {
    std::array<P, N> a{};
    for (P& x : a) x = p;
    return a;
}
inline constexpr ModParam kMixerVolume = ModParam::make(1, 0, 1.2f, 1);
inline constexpr ModParam kMixerPan = ModParam::make(0, -1, 1, 0);
inline constexpr ModParam kMiniMixerVolume = ModParam::make(1, 0, 1, 0.8f);  // resets to 0.8
}  // namespace detail

struct MixerState {
    std::array<ModParam, kMixerChannels> volumes = detail::filled<kMixerChannels>(detail::kMixerVolume);
    std::array<ModParam, kMixerChannels> pans = detail::filled<kMixerChannels>(detail::kMixerPan);
    std::array<BoolParam, kMixerChannels> mutes = detail::filled<kMixerChannels>(BoolParam::make(false));
    std::array<BoolParam, kMixerChannels> solos = detail::filled<kMixerChannels>(BoolParam::make(false));
    ModParam master_volume = detail::kMixerVolume;
};

struct MiniMixerState {
    std::array<ModParam, kMiniMixerChannels> volumes =
        detail::filled<kMiniMixerChannels>(detail::kMiniMixerVolume);
    ModParam master_volume = detail::kMixerVolume;
};

namespace Gain {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace Gain

namespace Panner {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace Panner

namespace Mixer {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace Mixer

namespace MiniMixer {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
extern const NodeTypeRows rows;
}  // namespace MiniMixer

}  // namespace vt
