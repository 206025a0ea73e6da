/*
 * Draws the inspector's displays into the UI draw list, and formats the numbers and note names
 * they show into caller buffers. Every formatter ends in put, which fails with NoSpaceLeft rather
 * than cut the text short. Probe ring reads index through uint16_t, so each index wraps within the
 * 65,536 samples on its own. Meter, spectrum and scope values become fractions of a height
 * measured up from y. The timing row functions return the next row's top, so a caller stacks them
 * downward by feeding each result into the next call.
 */
#include "render/inspector_draw.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/node_types.h"
#include "render/ui_draw.h"
#include "render/ui_input.h"
#include "render/widgets.h"

namespace vt {

namespace {

// Every part of the clip drop-down draws on this layer, apart from kWidgetLayer, which all the
// other displays here use.
constexpr uint32_t kClipListLayer = 4;  // layer 90

// Fill colours of the level meter's three zones, bottom to top.
constexpr Rgba8 kGreen{50, 190, 80, 255};
constexpr Rgba8 kYellow{210, 190, 30, 255};
constexpr Rgba8 kRed{230, 50, 50, 255};

// Copies a text and its terminating 0 into the buffer when both fit.
Result<std::string_view> put(std::span<char> buffer, std::string_view text) {
    // The terminating 0 needs one byte more than the text, so even an empty text needs a one-byte
    // buffer; the returned view leaves the 0 out.
    if (text.size() + 1 > buffer.size()) return std::unexpected(Error::NoSpaceLeft);
    std::memcpy(buffer.data(), text.data(), text.size());
    buffer[text.size()] = 0;
    return std::string_view(buffer.data(), text.size());
}

// Upper bounds are exclusive: exactly 0 dB is orange, exactly -3 dB yellow, exactly -12 dB green.
Rgba8 markColour(float db) {
    if (db > 0) return {255, 50, 50, 255};
    if (db > -3) return {255, 100, 30, 255};
    if (db > -12) return {220, 200, 30, 255};
    return {50, 200, 80, 255};
}

// A fraction of 0.01 or less (about -59.3 dB and below) draws no mark, so a channel at its -60 dB
// default shows none; the mark spans the 12-px bar.
void drawMark(float db, float x, float y, float h, float thickness) {
    const float f = meterFraction(db);
    if (f > 0.01f) uiLine(x, y + f * h, x + 12, y + f * h, thickness, markColour(db), kWidgetLayer);
}

// Of `count` samples starting `back` samples before the probe position, the
// smallest or the largest, whichever has the larger magnitude (the smallest
// on a tie).
float extremeSample(ProbeView probe, int64_t back, int64_t count) {
    // The cast wraps modulo 65,536: position 10 and back 30 give start 65,516, and start + k wraps
    // the same way. At least one sample is read even when count is below 1.
    const uint16_t start = static_cast<uint16_t>(probe.position - back);
    float lo = probe.samples[start], hi = lo;
    for (int64_t k = 1; k < count; ++k) {
        const float v = probe.samples[static_cast<uint16_t>(start + k)];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Example: lo -0.8 and hi 0.5 return -0.8; lo -0.5 and hi 0.5 tie and return -0.5.
    return std::abs(lo) >= std::abs(hi) ? lo : hi;
}

}  // namespace

// Sixteen digits hold any int32_t (at most 11 characters), so only put can fail.
Result<std::string_view> formatInt(std::span<char> buffer, int32_t value) {
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    return put(buffer, {digits, static_cast<size_t>(r.ptr - digits)});
}

// "255" and its 0 fill the four bytes exactly, so this never fails.
Result<std::string_view> formatU8(std::span<char, 4> buffer, uint8_t value) {
    return formatInt(buffer, value);
}

// Up to 16 name bytes plus an int32_t's 11 characters fit the 32-byte text. The 4-byte buffer then
// holds at most three characters: "C-1" fits, "C#-1" fails.
Result<std::string_view> formatNoteName(std::span<char, 4> buffer, std::string_view name,
                                        int32_t octave) {
    char text[32];
    if (name.size() > 16) return std::unexpected(Error::NoSpaceLeft);
    std::memcpy(text, name.data(), name.size());
    const auto r = std::to_chars(text + name.size(), text + sizeof text, octave);
    return put(buffer, {text, static_cast<size_t>(r.ptr - text)});
}

// Note 60 gives "C" and octave 60 / 12 - 1 = 4, "C4"; note 1 gives "C#-1", which does not fit and
// falls through.
std::string_view formatNoteNameOctave(std::span<char, 4> buffer, int32_t note) {
    if (note >= 0 && note <= 127)
        if (auto r = formatNoteName(buffer, kNoteNameTable[note % 12], note / 12 - 1)) return *r;
    // "?" and its 0 fit four bytes, so this put always succeeds.
    return *put(buffer, "?");
}

// -60 dB maps to 0, +6 dB to 1, -27 dB to 0.5.
float meterFraction(float db) { return std::clamp((db + 60) / 66, 0.0f, 1.0f); }

void drawLevelMeter(const LevelMeterChannel& channel, float x, float y, float h) {
    const float L = meterFraction(channel.level) * h;
    // Zone edges by meterFraction: 48/66 is -12 dB, 57/66 is -3 dB.
    const float yellow_from = 48.0f / 66 * h, red_from = 57.0f / 66 * h;
    // Each zone is drawn up to the level or its own top. At -6 dB (54/66) green fills, yellow runs
    // from 48/66 to 54/66 and red is skipped.
    if (L > 0) uiFilledRect(x, y, 12, std::min(L, yellow_from), kGreen, kWidgetLayer);
    if (L > yellow_from)
        uiFilledRect(x, y + yellow_from, 12, std::min(L, red_from) - yellow_from, kYellow,
                     kWidgetLayer);
    if (L > red_from) uiFilledRect(x, y + red_from, 12, L - red_from, kRed, kWidgetLayer);
    drawMark(channel.peak, x, y, h, 1.5f);
    drawMark(channel.held_peak, x, y, h, 2.0f);
}

void drawMeterWithValue(const StereoMeter& meter, float x, float y, float h, uint8_t kind,
                        ProbeView probe) {
    uiFilledRect(x, y, 30, h, {20, 21, 21, 255}, kWidgetLayer);
    uiRectOutline(x, y, 30, h, 1, {50, 51, 51, 255}, kWidgetLayer);
    // Only the low four bits pick the PortKind; the rest of kind is ignored.
    const PortKind k = static_cast<PortKind>(kind & 0x0F);
    if (k == PortKind::Gate || k == PortKind::Note) return;
    char buf[8];
    if (k == PortKind::Integer) {
        // position is one past the newest, so position - 1 (wrapping at 0) is the newest sample.
        const float v = probe.samples[static_cast<uint16_t>(probe.position - 1)];
        // A NaN has no integer value; it shows as 0.
        const float c = std::isnan(v) ? 0.0f : std::clamp(v, -32768.0f, 32767.0f);
        // The clamp keeps the cast to int32_t in range; "-32768" and its 0 fit the 8-byte buffer.
        const std::string_view text = formatInt(buf, static_cast<int32_t>(c)).value_or("?");
        const TextSize m = measure(text, 11);
        uiText(text, x + (30 - m.width) / 2, y + (h - m.height) / 2 - 1, 11, palette::kText,
               kWidgetLayer);
        return;
    }
    drawLevelMeter(meter.left, x + 2, y + 2, h - 4);
    drawLevelMeter(meter.right, x + 16, y + 2, h - 4);
    // Ticks at mark - 60 dB on the meter scale: 0, -6, -12, -24 and -48 dB.
    for (const float mark : {60.0f, 54.0f, 48.0f, 36.0f, 12.0f}) {
        const float ty = y + mark / 66 * h;
        uiLine(x + 14, ty, x + 16, ty, 1, {80, 81, 81, 255}, kWidgetLayer);
    }
    // The readout shows the louder channel's held peak, red once it is above 0 dB.
    const float held = std::max(meter.left.held_peak, meter.right.held_peak);
    const std::string_view text = formatOr(buf, "?", "%.1f", static_cast<double>(held));
    const TextSize m = measure(text, 8);
    uiText(text, x + (30 - m.width) / 2, y - m.height - 2, 8, held > 0 ? kRed : palette::kText,
           kWidgetLayer);
}

void drawSpectrumBars(std::span<const float, 2048> magnitudes, float sample_rate, float x,
                      float y, float w, float h, Rgba8 line_colour, Rgba8 bar_colour) {
    // Written as a negation so a NaN rate returns too.
    if (!(sample_rate > 0)) return;
    // Bins of a 4096-point transform lie sample_rate / 4096 apart, 11.72 Hz at 48 kHz.
    const float bin_hz = sample_rate / 4096;
    // Clamped as floats first, so any frequency converts safely.
    auto bin = [&](float hz) {
        return static_cast<int>(std::clamp(hz / bin_hz, 0.0f, 2047.0f));
    };
    // One column per whole pixel, at least one even for a width under 1.
    const int n = static_cast<int>(std::floor(std::max(w, 1.0f)));
    float prev_top = y;
    for (int i = 0; i < n; ++i) {
        // Column i spans 20 * 1000^(i/n) to 20 * 1000^((i+1)/n) Hz, so the axis runs 20 Hz to 20
        // kHz; with n = 300, column 150 starts near 632 Hz.
        const float f0 = 20 * std::pow(1000.0f, static_cast<float>(i) / static_cast<float>(n));
        const float f1 = 20 * std::pow(1000.0f, static_cast<float>(i + 1) / static_cast<float>(n));
        float m = 0;
        // The bin range is inclusive, so a column narrower than a bin still reads one bin; the
        // loudest bin in range wins.
        for (int b = bin(f0), b1 = bin(f1); b <= b1; ++b) m = std::max(m, magnitudes[b]);
        // The 1e-10 floor keeps log10 away from 0; the 96 dB from -90 to +6 map bottom to top.
        const float db = std::clamp(20 * std::log10(std::max(m, 1e-10f)), -90.0f, 6.0f);
        const float top = y + (db + 90) / 96 * h;
        const float cx = x + static_cast<float>(i);
        // A bar is drawn only when more than one pixel tall; the line joining each column's top to
        // the previous one is drawn from the second column on.
        if (top - y > 1) uiLine(cx, y, cx, top, 1, bar_colour, kWidgetLayer);
        if (i > 0) uiLine(cx - 1, prev_top, cx, top, 1.5f, line_colour, kWidgetLayer);
        prev_top = top;
    }
}

float scopeFraction(float v, uint8_t kind) {
    // A NaN is checked first, before any clamp would pass it along.
    if (std::isnan(v)) return 1;
    const PortKind k = static_cast<PortKind>(kind & 0x0F);
    if (k == PortKind::Gate) return (std::clamp(v, -1.0f, 1.0f) + 1) / 2;
    if (k == PortKind::Integer) {
        // Log-spread so small note numbers stay apart while +-128 reaches the edges.
        const float s = std::copysign(
            std::clamp(std::log2(std::abs(v) / 12 + 1) / std::log2(128.0f / 12 + 1), 0.0f, 1.0f),
            v);
        return (1 + s) / 2;
    }
    // v = 0 lands at 0.5, v = 1 at 0.9.
    return (std::clamp(v, -1.25f, 1.25f) + 1.25f) / 2.5f;
}

void drawScopeTrace(ProbeView probe, int32_t span, int32_t step, int32_t columns, uint8_t kind,
                    float x, float y, float w, float h, Rgba8 colour) {
    // Fewer than two columns would divide by zero in columns - 1.
    if (columns < 2 || step <= 0) return;
    float px = 0, py = 0;
    for (int64_t i = 0; i < columns; ++i) {
        // Each column starts step samples later. With span 1000, step 100 and 10 columns, column 0
        // starts 1000 back and column 9 covers the newest 100; with 12 columns, column 10 has back
        // 0 and the loop stops.
        const int64_t back = static_cast<int64_t>(span) - i * step;
        const int64_t count = std::min<int64_t>(step, back);
        if (count <= 0) break;  // the span ends before this column
        // Columns are placed for all `columns`, so a span that ends early leaves the trace short
        // of the right edge.
        const float nx = x + static_cast<float>(i) * w / static_cast<float>(columns - 1);
        const float ny = y + scopeFraction(extremeSample(probe, back, count), kind) * h;
        if (i > 0) uiLine(px, py, nx, ny, 1.5f, colour, kWidgetLayer);
        px = nx;
        py = ny;
    }
}

void drawClipList(float x, const OpenList& list, std::span<const NamedSlot> clips,
                  std::optional<uint64_t> selected) {
    const float lx = x + 8, lw = 120;
    // A list wholly off the window to either side draws nothing.
    if (lx + lw < 0 || lx > static_cast<float>(window_width)) return;
    const float top = list.top();
    uiFilledRect(lx, list.bottom, lw, top - list.bottom, {50, 51, 51, 250}, kClipListLayer);
    uiLine(lx, top, lx + lw, top, 1, palette::kBorder, kClipListLayer);
    uiLine(lx, list.bottom, lx + lw, list.bottom, 1, palette::kBorder, kClipListLayer);

    // Row k is the k-th clip in use; the one after the last is "+ New Clip".
    uint32_t k = 0;
    for (size_t i = 0; i < clips.size(); ++i) {
        if (!clips[i].in_use) continue;
        // Rows count only in-use slots, so free slots leave no gaps; scrolled-off rows are still
        // counted.
        const uint32_t row = k++;
        if (row < list.first || row >= list.first + list.shown) continue;
        const float bottom = list.rowBottom(row - list.first);
        // selected is a slot index, compared with i, not with the row.
        const bool is_selected = selected && *selected == i;
        uiFilledRect(lx, bottom, lw, 20,
                     is_selected ? Rgba8{255, 145, 59, 200} : Rgba8{50, 51, 51, 250},
                     kClipListLayer);
        const std::string_view name = clips[i].name.empty() ? "Untitled" : clips[i].name;
        uiText(name, x + 14, bottom + 5, 10, palette::kText, kClipListLayer);
    }
    // k now counts the clips in use, so the "+ New Clip" row is the next one, drawn only when it
    // lies in the scrolled window.
    if (k >= list.first && k < list.first + list.shown) {
        const float bottom = list.rowBottom(k - list.first);
        uiFilledRect(lx, bottom, lw, 20, {60, 80, 60, 250}, kClipListLayer);
        uiText("+ New Clip", x + 14, bottom + 5, 10, palette::kText, kClipListLayer);
    }
    uiListScrollMark(list, lx + lw, kClipListLayer);
}

// The label sits 14 below top with a rule 2 lower, and the next row starts 18 below top, where
// value rows advance 14.
float drawTimingLabel(float x, float top, std::string_view label) {
    uiText(label, x, top - 14, 10, palette::kAccent, kWidgetLayer);
    uiLine(x, top - 16, x + 212, top - 16, 1, palette::kBorder, kWidgetLayer);
    return top - 18;
}

namespace {
// A Performance row: the label on the left, the value ending at x + 212.
float timingRow(float x, float top, std::string_view label, std::string_view value) {
    uiText(label, x, top - 14, 10, palette::kText, kWidgetLayer);
    uiTextRightAligned(value, 10, x + 212, top - 14, palette::kText, kWidgetLayer);
    return top - 14;
}
}  // namespace

float drawTimingValue(float x, float top, std::string_view label, float current, float limit) {
    char buf[128];
    // Shown as "current / limit ms", two decimals each.
    return timingRow(x, top, label,
                     formatOr(buf, "???", "%.2f / %.2f ms", static_cast<double>(current),
                              static_cast<double>(limit)));
}

float drawTimingPair(float x, float top, std::string_view label, float value) {
    char buf[128];
    // Three decimals, since a single value has no limit beside it.
    return timingRow(x, top, label, formatOr(buf, "???", "%.3f ms", static_cast<double>(value)));
}

float drawTimingRatio(float x, float top, std::string_view label, uint64_t used,
                      uint64_t capacity) {
    char buf[128];
    // Cast to unsigned long long to match %llu.
    return timingRow(x, top, label,
                     formatOr(buf, "???", "%llu / %llu", static_cast<unsigned long long>(used),
                              static_cast<unsigned long long>(capacity)));
}

void drawTimingBar(float x, float y, float w, float h, std::span<const float, 256> ring,
                   uint8_t write_index, Rgba8 colour, std::string_view label, float limit) {
    uiFilledRect(x, y, w, h, {29, 32, 33, 255}, kWidgetLayer);
    uiRectOutline(x, y, w, h, 1, palette::kBorder, kWidgetLayer);
    // The graph's top is 1.1 times the limit, so the limit line sits at h / 1.1, about 91% of the
    // height.
    const float s = 1.1f * limit;
    const bool scaled = s > 0.001f;
    if (scaled) {
        for (const float f : {0.25f, 0.5f, 0.75f})
            uiLine(x, y + f * h, x + w, y + f * h, 1, palette::kPanel, kWidgetLayer);
        uiLine(x, y + h / 1.1f, x + w, y + h / 1.1f, 1, palette::kBorder, kWidgetLayer);
    }
    // A limit of about 0.0009 ms or less leaves the graph unscaled, one pixel per millisecond.
    const float px_per_ms = scaled ? h / s : 1.0f;
    auto height = [&](float ms) { return std::clamp(ms * px_per_ms, 0.0f, h); };
    // The first point is write_index, the oldest value; uint8_t wrapping walks the 256 values to
    // write_index - 1, the newest, in 255 segments across w.
    float px = x, py = y + height(ring[write_index]);
    for (int i = 1; i < 256; ++i) {
        const float nx = x + w * static_cast<float>(i) / 255;
        const float ny = y + height(ring[static_cast<uint8_t>(write_index + i)]);
        uiLine(px, py, nx, ny, 1, colour, kWidgetLayer);
        px = nx;
        py = ny;
    }
    char buf[64];
    // write_index 0 wraps to 255 here.
    const float newest = ring[static_cast<uint8_t>(write_index - 1)];
    const std::string_view text =
        formatOr(buf, "???", "%.*s: %.2f ms", static_cast<int>(label.size()), label.data(),
                 static_cast<double>(newest));
    uiText(text, x + 4, y + h - 14, 10, palette::kText, kWidgetLayer);
}

}  // namespace vt
