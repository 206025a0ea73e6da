#pragma once
// Audio Output and Audio Input: where the patch meets the device channels.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/buffer_pool.h"
#include "engine/error.h"
#include "engine/memory.h"
#include "engine/node.h"

namespace vt {

// The 24 channel choices: 0-7 the stereo pairs (device channels 2k, 2k+1),
// 8-23 the single channels (device channel choice - 8).
constexpr size_t kChannelChoices = 24;
constexpr int32_t kFirstMonoChoice = 8;
extern const char* const kChannelChoiceTexts[kChannelChoices];

// The offered part of the choices, rebuilt every frame by the panel hook.
struct ChannelChoiceList {
    const char* choice_texts[kChannelChoices] = {};
    uint64_t choice_count = 0;
    int32_t channel = 0;    // the choice value in use
    uint32_t selected = 0;  // its position in the offered list; the dropdown edits this
    int32_t choice_values[kChannelChoices] = {};
    // The position the panel hook last wrote into `selected`, so a pick in the
    // dropdown can be told from a channel set by a patch load.
    uint32_t shown_selected = 0;
};

// `channel` is written by the panel hook on the GUI thread while the audio
// thread reads it: one aligned word, accessed atomically.
inline int32_t loadChannel(ChannelChoiceList& list) {
    return std::atomic_ref<int32_t>(list.channel).load(std::memory_order_relaxed);
}
inline void storeChannel(ChannelChoiceList& list, int32_t v) {
    std::atomic_ref<int32_t>(list.channel).store(v, std::memory_order_relaxed);
}

struct AudioOutputState {
    uint64_t mix_buffer = 0;  // private Audio buffer, read by the audio callback
    Allocator allocator{};
    ChannelChoiceList choices{};
};

struct AudioInputState {
    ChannelChoiceList choices{};
};

// Which node holds which choice in the current canvas frame (GUI thread only).
struct ChannelClaimTable {
    int16_t claims[kChannelChoices];
    uint32_t stamp = 0;  // the frame in which the table was last cleared
    uint32_t frame = 0;  // advanced by the canvas once per frame

    ChannelClaimTable() { clear(); }
    void clear() {
        for (int16_t& c : claims) c = -1;
    }
};
ChannelClaimTable& outputChannelClaims();
ChannelClaimTable& inputChannelClaims();
// The canvas calls this once per frame before any gui_ports hook.
void advanceChannelClaimFrames();

// Offers the choices a device with `device_channels` has, leaving out those
// another node holds in `claims` (null: none held).
void buildChannelChoices(ChannelChoiceList& list, uint32_t device_channels, const ChannelClaimTable* claims,
                         NodeId self);

namespace AudioOutput {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
void release(Node* node);
void guiPorts(NodeGUI* gui, Node* node);
extern const NodeTypeRows rows;
}  // namespace AudioOutput

namespace AudioInput {
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool);
void process(Node* node);
void guiPorts(NodeGUI* gui, Node* node);
extern const NodeTypeRows rows;
}  // namespace AudioInput

}  // namespace vt
