#pragma once
// The inspector's displays: level meters, spectrum bars, the scope trace of
// the probe ring, the clip list, the Performance page's rows and history
// graphs, and the number and note-name formatters they use. They draw what
// their caller passes and take no input.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/error.h"
#include "render/draw_list.h"
#include "render/open_list.h"

namespace vt {

// Note names by pitch class, C = 0.
inline constexpr std::string_view kNoteNameTable[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                        "F#", "G",  "G#", "A",  "A#", "B"};

// Formatters into a caller's buffer; NoSpaceLeft when the text and a
// terminating 0 byte do not fit.
Result<std::string_view> formatInt(std::span<char> buffer, int32_t value);
Result<std::string_view> formatU8(std::span<char, 4> buffer, uint8_t value);
Result<std::string_view> formatNoteName(std::span<char, 4> buffer, std::string_view name,
                                        int32_t octave);
// "C4" for 60; "?" for a note outside 0-127 or a name that does not fit
// (the sharps of octave -1).
std::string_view formatNoteNameOctave(std::span<char, 4> buffer, int32_t note);

// The meter scale: -60 dB at the bottom, +6 dB at the top.
float meterFraction(float db);

// One channel of a level meter, in dB.
struct LevelMeterChannel {
    float level = -60.0f;      // smoothed RMS
    float peak = -60.0f;
    float held_peak = -60.0f;
    uint32_t hold_counter = 0;
};
struct StereoMeter {
    LevelMeterChannel left, right;
};

// A 12-px bar from y up, green to -12 dB, yellow to -3 dB, red above, with
// the peak and held-peak marks.
void drawLevelMeter(const LevelMeterChannel& channel, float x, float y, float h);

// The 65,536-sample probe ring and its write position (one past the newest).
struct ProbeView {
    std::span<const float, 65536> samples;
    uint16_t position;
};

// A 30-px box showing the probed port: nothing more for gates and notes, the
// newest value for integers, a stereo meter with ticks and the held-peak
// readout for everything else. kind is the port's PortKind value.
void drawMeterWithValue(const StereoMeter& meter, float x, float y, float h, uint8_t kind,
                        ProbeView probe);

// One column per pixel on a 20 Hz-20 kHz log axis over 2,048 magnitudes of a
// 4096-point transform taken at `sample_rate`.
void drawSpectrumBars(std::span<const float, 2048> magnitudes, float sample_rate, float x,
                      float y, float w, float h, Rgba8 line_colour, Rgba8 bar_colour);

// Where a scope sample sits, 0 (bottom) ... 1 (top): Gate -1 ... 1; Integer
// log-spread so that +-128 reaches the edges; other kinds -1.25 ... 1.25. A
// value that is not a number goes to the top.
float scopeFraction(float v, uint8_t kind);

// The trace of the `span` samples that start `span` samples before the probe
// position, one point per column of `step` samples (the last column may hold
// fewer), the columns spread over the width and joined by lines. Nothing is
// drawn for fewer than two columns or a step that is not positive.
void drawScopeTrace(ProbeView probe, int32_t span, int32_t step, int32_t columns, uint8_t kind,
                    float x, float y, float w, float h, Rgba8 colour);

// A clip slot as the clip list reads it.
struct NamedSlot {
    std::string_view name;
    bool in_use = false;
};
// The drop-down list of the clips in use and "+ New Clip", the rows `list`
// shows (placeOpenList, rows of 20).
void drawClipList(float x, const OpenList& list, std::span<const NamedSlot> clips,
                  std::optional<uint64_t> selected);

// Performance page rows (10-px text); each returns the next row's top.
float drawTimingLabel(float x, float top, std::string_view label);
float drawTimingValue(float x, float top, std::string_view label, float current, float limit);
float drawTimingPair(float x, float top, std::string_view label, float value);
float drawTimingRatio(float x, float top, std::string_view label, uint64_t used,
                      uint64_t capacity);

// A history graph of one 256-entry timing ring (milliseconds) whose write
// index points at the oldest value.
void drawTimingBar(float x, float y, float w, float h, std::span<const float, 256> ring,
                   uint8_t write_index, Rgba8 colour, std::string_view label, float limit);

}  // namespace vt
