#pragma once
// The two strips that frame the canvas: the top bar (the File button's face,
// the "VOL:", "BPM:", "DIV:" and "PITCH:" sliders over the process-wide
// transport values, reset, play/pause) and the subpatch path bar along the
// bottom (the patch's name, then the chain of subpatches down to the one
// shown, each level clickable).
//
// Geometry is in window pixels with y down from the top edge (rows); W and H
// are the framebuffer's size. The end-to-end tests click and read pixels
// where these say.
#include <cstdint>
#include <span>
#include <string_view>

#include "editor/editor_state.h"

namespace vt {

namespace top_bar {
constexpr float kHeight = 35;  // both bars
// The File button's clickable box (its face is three bars).
constexpr float kFileLeft = 8, kFileRight = 36, kFileTop = 7.5f, kFileBottom = 27.5f;
// The icon buttons' left edges and their common vertical centre.
inline float playButtonX(float W) { return W - 36; }
inline float resetButtonX(float W) { return W - 80; }
constexpr float kButtonRow = 19.5f;
// The sliders, right to left, 158 px apart; each one's label ends at x + 56,
// its 80-px track starts at x + 62.
enum Slider : int { kPitch = 0, kDivision = 1, kBpm = 2, kVolume = 3 };
inline float sliderX(float W, Slider s) { return W - 238 - 158 * static_cast<float>(s); }
constexpr float kSliderRow = 17.5f;
constexpr float kLabelSize = 10;
// The path bar's root label: left edge, text size and the top of its line
// (rows H - 25.3); its hover box spans rows H - 27.5 .. H - 7.5.
constexpr float kPathX = 10;
constexpr float kPathTextSize = 12;
constexpr float kPathTextTop = 25.3f;
}  // namespace top_bar

// The slider labels as the bar shows them: "PITCH: C4", "DIV: 1/4",
// "BPM: 120", "VOL: 80%".
std::string_view pitchLabel(int32_t pitch, std::span<char> buffer);
std::string_view divisionLabel(int32_t index, std::span<char> buffer);
std::string_view bpmLabel(float bpm, std::span<char> buffer);
std::string_view volumeLabel(float gain, std::span<char> buffer);

// The root label of the path bar: the file name of `path` without its
// extension, or "Untitled" for a project never saved or loaded.
std::string_view patchTitle(std::string_view path);

// The top-bar pass: draws the bar and runs its controls.
void topBarFrame(EditorState& e);
// The path-bar pass: draws the bottom bar, handles clicks on its levels, then
// takes the clicks still untaken that fall on either bar or on the inspector.
void pathBarFrame(EditorState& e);

}  // namespace vt
