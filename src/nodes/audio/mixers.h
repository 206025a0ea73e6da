#pragma once
// Gain, Pan, Mixer and Mini Mixer: scaling and summing stereo audio.
#include <array>

#include "nodes/common/node_description.h"
#include "nodes/common/params.h"

namespace vt {

namespace Gain {
struct State {
    ModParam level = ModParam::make(1, 0, 1.5f, 1);
};
inline constexpr PortDesc ports[] = {audioInPort("In", 1), audioOutPort("Out", 1)};
inline constexpr FieldDesc fields[] = {field<&State::level>("level")};
inline constexpr ParamDesc knobs[] = {knob("level", {1, 1, 2, 2}).modulated(2)};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::Gain, "Stereo gain module with modulation input",
                                                     ports, fields, knobs, {.process = process});
}  // namespace Gain

namespace Panner {
struct State {
    ModParam pan = ModParam::make(0, -1, 1, 0);
};
inline constexpr PortDesc ports[] = {audioInPort("In", 1), audioOutPort("Out", 1)};
inline constexpr FieldDesc fields[] = {field<&State::pan>("pan")};
inline constexpr ParamDesc knobs[] = {knob("pan", {1, 1, 2, 2}).modulated(2)};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::Panner, "Stereo panner with modulatable pan position", ports, fields, knobs, {.process = process});
}  // namespace Panner

// N copies of one parameter, for the per-channel knobs of the mixers.
template <size_t N, class P>
constexpr std::array<P, N> repeated(const P& p) {
    std::array<P, N> a{};
    for (P& x : a) x = p;
    return a;
}

namespace Mixer {
constexpr size_t kChannels = 8;
inline constexpr ModParam kVolume = ModParam::make(1, 0, 1.2f, 1);
struct State {
    std::array<ModParam, kChannels> volumes = repeated<kChannels>(kVolume);
    std::array<ModParam, kChannels> pans = repeated<kChannels>(ModParam::make(0, -1, 1, 0));
    std::array<BoolParam, kChannels> mutes = repeated<kChannels>(BoolParam::make(false));
    std::array<BoolParam, kChannels> solos = repeated<kChannels>(BoolParam::make(false));
    ModParam master_volume = kVolume;
};
inline constexpr PortDesc ports[] = {
    audioInPort("In 0", 2.5f),  audioInPort("In 1", 5.5f),  audioInPort("In 2", 8.5f),  audioInPort("In 3", 11.5f),
    audioInPort("In 4", 14.5f), audioInPort("In 5", 17.5f), audioInPort("In 6", 20.5f), audioInPort("In 7", 23.5f),
    audioOutPort("Stereo Out", 27),
};
inline constexpr FieldDesc fields[] = {
    field<&State::volumes>("volumes"), field<&State::pans>("pans"), field<&State::mutes>("mutes"),
    field<&State::solos>("solos"),     field<&State::master_volume>("master_volume"),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::Mixer, "8-channel mixer supporting both mono and stereo inputs with volume, pan, and master control",
    ports, fields, {}, {.process = process});
}  // namespace Mixer

namespace MiniMixer {
constexpr size_t kChannels = 4;
struct State {
    // New channels start at 1; a reset takes them to 0.8.
    std::array<ModParam, kChannels> volumes = repeated<kChannels>(ModParam::make(1, 0, 1, 0.8f));
    ModParam master_volume = Mixer::kVolume;
};
inline constexpr PortDesc ports[] = {
    audioInPort("In 1", 2.5f), audioInPort("In 2", 5.5f), audioInPort("In 3", 8.5f), audioInPort("In 4", 11.5f),
    audioOutPort("Out", 7.5f),
};
inline constexpr FieldDesc fields[] = {field<&State::volumes>("volumes"),
                                       field<&State::master_volume>("master_volume")};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::MiniMixer,
    "4-channel mixer supporting both mono and stereo inputs with volume control and master volume", ports, fields,
    {}, {.process = process});
}  // namespace MiniMixer

}  // namespace vt
