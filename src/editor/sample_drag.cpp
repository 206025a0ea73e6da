/*
 * Drags a sample file from a sidebar press to a drop, using the editor's sample_drag as shared
 * state, where a nonzero path_len marks an armed press. armSampleDrag arms the drag and
 * sampleDragStep, run each frame, activates it past the threshold and drops it on release.
 * dropSample loads the file into a Sampler, Granular or Drum Rack box under the mouse, or else
 * creates a node for it. previewSample decodes a file into the separate preview buffer.
 */
#include "editor/sample_drag.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "editor/node_placement.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/sample_preview.h"
#include "nodes/audio/drum_rack.h"
#include "nodes/audio/samplers.h"
#include "nodes/common/sample.h"
#include "render/ui_input.h"

namespace vt {

namespace {

// Shortest decimal that reads back as the same float, no exponent.
std::string num(float v) {
    char buf[64];
    // Fixed format without a precision gives the shortest round-trip digits, so logged positions
    // carry no exponent.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

// path_len is clamped to the buffer, so a corrupt length cannot read past path.
std::string_view dragPath(const SampleDrag& d) { return {d.path, std::min<uint64_t>(d.path_len, sizeof d.path)}; }

void resetSampleDrag(EditorState& e) {
    logLine("Resetting drag state");
    e.sample_drag.active = false;
    e.sample_drag.path_len = 0;
}

// Takes the drop when (mx, my) lies on a Sampler, Granular or Drum Rack box;
// the first such box in id order wins.
bool dropOnNode(EditorState& e, float mx, float my) {
    Graph& g = *e.graph;
    const std::string path(dragPath(e.sample_drag));
    for (auto& [id, gui] : e.gui_nodes) {
        Node& n = g.node_slots[id];
        // Boxes in other subpatches are skipped even if their grid positions lie under the mouse.
        if (n.id == 0 || gui.subpatch_id != e.current_subpatch) continue;
        logLine("Found node %u of type .%s", static_cast<unsigned>(id), std::string(nodeTypeName(n.node_type)).c_str());
        const NodeType t = n.node_type;
        if (t != NodeType::Sampler && t != NodeType::Granular && t != NodeType::DrumRack) continue;
        // Grid units are scaled by 10 to match the mouse's world coordinates. For example, gui.x 4
        // with width 6 covers world x 40 to 100.
        const float x = static_cast<float>(gui.x) * 10, y = static_cast<float>(gui.y) * 10;
        const float w = static_cast<float>(gui.width) * 10, h = static_cast<float>(gui.height) * 10;
        logLine("Checking sampler node %u at grid pos: %d, %d -> world pos: %s, %s -> rect: %s, %s, %s, %s",
                static_cast<unsigned>(id), gui.x, gui.y, num(x).c_str(), num(y).c_str(), num(x).c_str(),
                num(y).c_str(), num(w).c_str(), num(h).c_str());
        const bool inside = x <= mx && mx <= x + w && my >= y && my <= y + h;
        logLine("Mouse in rect: %s", inside ? "true" : "false");
        if (!inside) continue;
        if (t == NodeType::DrumRack) {
            // The box rectangle is larger than the pad grid, so a drop inside the box but off
            // every pad falls back to pad 0.
            const int pad = hitTestDrumPad(mx, my, gui.x, gui.y).value_or(0);
            (void)DrumRack::loadPad(n, static_cast<size_t>(pad), path);
            logLine("Dropped sample on drum rack pad %d: %s", pad, path.c_str());
        } else {
            logLine("Completing drop of sample: %s", path.c_str());
            (void)(t == NodeType::Sampler ? Sampler::loadFile(n, path) : Granular::loadFile(n, path));
        }
        // The drag ends here, so dropSample's own fallback never creates a second node for the
        // same drop.
        resetSampleDrag(e);
        logLine("Dropped sample on sampler node %u", static_cast<unsigned>(id));
        return true;
    }
    return false;
}

}  // namespace

void armSampleDrag(EditorState& e, std::string_view path) {
    SampleDrag& d = e.sample_drag;
    // Paths longer than the buffer are truncated. active stays false until sampleDragStep sees
    // enough movement.
    d.path_len = std::min(path.size(), sizeof d.path);
    std::memcpy(d.path, path.data(), d.path_len);
    d.press_x = ui_input.mouse_x;
    d.press_y = ui_input.mouse_y;
}

void sampleDragStep(EditorState& e) {
    SampleDrag& d = e.sample_drag;
    if (!d.active) {
        if (!ui_input.left_down) {
            // A release before the threshold is a click, not a drag: the armed path is forgotten.
            d.path_len = 0;
        } else if (d.path_len != 0 &&
                   std::hypot(ui_input.mouse_x - d.press_x, ui_input.mouse_y - d.press_y) > d.threshold) {
            d.active = true;
            logLine("Started dragging sample: %s", std::string(dragPath(d)).c_str());
        }
        return;
    }
    // The drop happens on the first frame the button is up, then dropSample clears the state.
    if (!ui_input.left_down) dropSample(e);
}

void dropSample(EditorState& e) {
    const float mx = ui_input.mouse_world_x, my = ui_input.mouse_world_y;
    logLine("Handling sample drop at world position: %s, %s", num(mx).c_str(), num(my).c_str());
    logLine("Total GUI nodes: %zu", e.gui_nodes.size());
    if (dropOnNode(e, mx, my)) return;
    // An inactive or pathless state creates nothing, so only a real drag makes a node.
    if (e.sample_drag.active && e.sample_drag.path_len != 0)
        createNodeForDroppedSample(e, dragPath(e.sample_drag), ui_input.mouse_x);
    resetSampleDrag(e);
}

std::optional<int> hitTestDrumPad(float mx, float my, int32_t gx, int32_t gy) {
    // Positions are taken relative to the box origin plus half a cell. For example, gx 0, gy 0
    // with mx 40, my 60 gives lx 3.5 and ly 5.5, so column 1, row 2, pad 9.
    const float lx = mx / 10 - (static_cast<float>(gx) + 0.5f);
    const float ly = my / 10 - (static_cast<float>(gy) + 0.5f);
    if (!(lx >= 0 && ly >= 0 && lx < 12 && ly < 10)) return std::nullopt;
    // Columns are 3 units wide and rows 2.5 high, so the 12 by 10 area holds 4 by 4 pads numbered
    // row-major.
    const int column = static_cast<int>(std::floor(lx / 3)), row = static_cast<int>(std::floor(ly / 2.5f));
    if (column >= 4 || row >= 4) return std::nullopt;
    return row * 4 + column;
}

void previewSample(std::string_view path) {
    SamplePreview& p = samplePreview();
    // The old preview is freed first, so any failure below leaves the preview empty rather than
    // stale.
    freeSamplePreview(p);
    const std::string file(path);
    // An embedded NUL would cut the path given to access, so such a path is refused as not found.
    if (file.find('\0') != std::string::npos || ::access(file.c_str(), R_OK) != 0) {
        logLine("Cannot access preview sample file %s: error.%s", file.c_str(),
                errorName(file.find('\0') != std::string::npos ? Error::FileNotFound : errorFromErrno(errno)));
        return;
    }
    Sample* s = loadSampleQuiet(file);
    if (!s) {
        logLine("dr_wav failed to open preview sample file: %s", file.c_str());
        return;
    }
    // An empty sample publishes nothing and leaves the preview empty.
    const uint64_t n = s->len;
    if (n != 0) {
        Allocator& alloc = processAllocator();
        // The preview gets its own copy from the process allocator, so it does not depend on the
        // decoded Sample.
        float* data = alloc.make<float>(n);
        if (!data) {
            logLine("Failed to allocate memory for preview sample %s: error.OutOfMemory (size: %llu)", file.c_str(),
                    static_cast<unsigned long long>(n));
        } else {
            std::copy_n(s->data, n, data);
            p.allocator = alloc;
            p.data = data;
            p.capacity = p.length = n;
            p.channels = s->channels;
            p.sample_rate = s->sample_rate;
            samplePreviewPublish(p);
        }
    }
    // Freed on every path past loading, since the preview keeps only its copy.
    freeSample(s);
}

}  // namespace vt
