/*
 * Describes four node types at compile time. Each namespace pairs a State of knob parameters with
 * tables of ports, stored fields and grid-placed knobs, and folds them with its process function
 * into a NodeTypeSpec. Knobs name the same strings as the fields they drive, such as "level", so
 * renaming one means renaming both tables. The two mixers keep one parameter per channel in fixed
 * arrays and point a knob at a single element with ofElement.
 */
#pragma once
// Gain, Pan, Mixer and Mini Mixer: scaling and summing stereo audio.
#include <array>

#include "nodes/common/node_description.h"
#include "nodes/common/params.h"

namespace vt {

namespace Gain {
struct State {
    // Starts and resets at 1, within 0 to 1.5.
    ModParam level = ModParam::make(1, 0, 1.5f, 1);
};
inline constexpr PortDesc ports[] = {audioInPort("In", 1), audioOutPort("Out", 1)};
inline constexpr FieldDesc fields[] = {field<&State::level>("level")};
inline constexpr ParamDesc knobs[] = {knob("level", {1, 1, 2, 2}).modulated(2)};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::Gain, "Stereo gain module with modulation input",
                                                     ports, fields, knobs, {.process = process}, kWritesOutputsWhole);
}  // namespace Gain

namespace Panner {
struct State {
    // Starts and resets at the centre, 0, within -1 to 1.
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
    // a{} gives every element a value before the copy loop, as constant evaluation requires, so
    // the result can serve as a default member initializer.
    std::array<P, N> a{};
    for (P& x : a) x = p;
    return a;
}

namespace Mixer {
constexpr size_t kChannels = 8;
// Shared by the channel volumes, this master and MiniMixer's master, so a change here changes all
// three: 1 at start and reset, 0 to 1.2.
inline constexpr ModParam kVolume = ModParam::make(1, 0, 1.2f, 1);
struct State {
    std::array<ModParam, kChannels> volumes = repeated<kChannels>(kVolume);
    std::array<ModParam, kChannels> pans = repeated<kChannels>(ModParam::make(0, -1, 1, 0));
    std::array<BoolParam, kChannels> mutes = repeated<kChannels>(BoolParam::make(false));
    std::array<BoolParam, kChannels> solos = repeated<kChannels>(BoolParam::make(false));
    ModParam master_volume = kVolume;
};
// The input rows step by three (1, 4, ..., 22) like the strips, whose knobs sit at row 1.5 + 3c;
// the output sits at row 26 beside the master knob.
inline constexpr PortDesc ports[] = {
    audioInPort("In ", 1),  audioInPort("In ", 4),  audioInPort("In ", 7),  audioInPort("In ", 10),
    audioInPort("In ", 13), audioInPort("In ", 16), audioInPort("In ", 19), audioInPort("In ", 22),
    audioOutPort("Stereo Out", 26),
};
inline constexpr FieldDesc fields[] = {
    field<&State::volumes>("volumes"), field<&State::pans>("pans"), field<&State::mutes>("mutes"),
    field<&State::solos>("solos"),     field<&State::master_volume>("master_volume"),
};
// Eight strips three cells apart (volume, pan, solo, mute), then the master;
// the inspector lists none of them.
consteval std::array<ParamDesc, 4 * kChannels + 1> strips() {
    // Entries are grouped by kind, not by channel: 0-7 volumes, 8-15 pans, 16-23 solos, 24-31
    // mutes and 32 the master, 33 in all.
    std::array<ParamDesc, 4 * kChannels + 1> k{};
    for (uint16_t c = 0; c < kChannels; ++c) {
        // For channel 2, y is 6: the volume and pan knobs sit at row 7.5 and the solo and mute
        // toggles at row 8, half a cell lower so the one-cell toggles centre on the two-cell
        // knobs.
        const float y = 3.0f * c;
        k[c] = knob("volumes", {1, 1.5f + y, 2, 2}, "Vol").ofElement(c).valueHidden().unbound();
        k[kChannels + c] = knob("pans", {4, 1.5f + y, 2, 2}, "Pan").ofElement(c).valueHidden().unbound();
        k[2 * kChannels + c] = toggle("solos", {7, 2 + y, 1, 1}, "S").ofElement(c).unbound();
        k[3 * kChannels + c] = toggle("mutes", {9, 2 + y, 1, 1}, "M").ofElement(c).unbound();
    }
    k[4 * kChannels] = knob("master_volume", {4, 26, 3, 3}).valueHidden().unbound();
    return k;
}
inline constexpr auto knobs = strips();
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::Mixer, "8-channel mixer supporting both mono and stereo inputs with volume, pan, and master control",
    ports, fields, knobs, {.process = process}, kWritesOutputsWhole);
}  // namespace Mixer

namespace MiniMixer {
constexpr size_t kChannels = 4;
struct State {
    // New channels start at 1; a reset takes them to 0.8.
    std::array<ModParam, kChannels> volumes = repeated<kChannels>(ModParam::make(1, 0, 1, 0.8f));
    // Reuses Mixer's kVolume, so the master still reaches 1.2 while each channel here tops out at
    // 1.
    ModParam master_volume = Mixer::kVolume;
};
inline constexpr PortDesc ports[] = {
    audioInPort("In", 1), audioInPort("In", 4), audioInPort("In", 7), audioInPort("In", 10),
    audioOutPort("Out", 13),
};
inline constexpr FieldDesc fields[] = {field<&State::volumes>("volumes"),
                                       field<&State::master_volume>("master_volume")};
inline constexpr ParamDesc knobs[] = {
    knob("volumes", {1, 1.5f, 2, 2}).ofElement(0).valueHidden().unbound(),
    knob("volumes", {1, 4.5f, 2, 2}).ofElement(1).valueHidden().unbound(),
    knob("volumes", {1, 7.5f, 2, 2}).ofElement(2).valueHidden().unbound(),
    knob("volumes", {1, 10.5f, 2, 2}).ofElement(3).valueHidden().unbound(),
    knob("master_volume", {1, 13.5f, 2, 2}).valueHidden().unbound(),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::MiniMixer,
    "4-channel mixer supporting both mono and stereo inputs with volume control and master volume", ports, fields,
    knobs, {.process = process}, kWritesOutputsWhole);
}  // namespace MiniMixer

}  // namespace vt
