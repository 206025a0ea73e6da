// The clip store's operations that the Piano Roll tab adds: making a clip and
// taking a note out. The caller publishes the stores afterwards.
#include <algorithm>

#include "inspector/piano_roll_tab.h"
#include "render/ui_draw.h"

namespace vt {

std::optional<size_t> createClip(SequenceStores& s) { return claimFreeSlot(s.clips, Clip{}, "Clip"); }

void deleteClipNote(Clip& c, size_t i, int32_t& selected_note) {
    const size_t count = std::min<size_t>(c.note_count, kClipNotes);
    if (i >= count) return;
    std::copy(c.notes + i + 1, c.notes + count, c.notes + i);
    c.notes[count - 1] = ClipNote{};
    c.note_count = static_cast<uint16_t>(count - 1);
    const auto at = static_cast<int32_t>(i);
    if (selected_note == at) selected_note = -1;
    else if (selected_note > at) --selected_note;
}

std::string_view formatVelocityLabel(std::span<char, 16> buf, uint8_t velocity) {
    return formatOr(buf, "?", "Vel: %u", unsigned{velocity});
}

std::string_view formatBarsLabel(std::span<char, 16> buf, int32_t length_bars) {
    return formatOr(buf, "?", "Bars: %d", int{length_bars});
}

std::string_view formatTransposeLabel(std::span<char, 24> buf, int32_t transpose) {
    return formatOr(buf, "?", "Transpose: %d", int{transpose});
}

}  // namespace vt
