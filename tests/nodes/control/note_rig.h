#pragma once
// A signal rig whose node writes a note stream: output `out` is connected,
// and every event of every block is kept with its absolute frame.
#include <vector>

#include "signal_rig.h"

namespace vt::test {

struct Note {
    size_t frame;
    bool off;
    uint8_t note;
    uint8_t velocity;  // note-on only
    bool operator==(const Note&) const = default;
};

struct NoteRig : SignalRig {
    size_t out;
    explicit NoteRig(NodeType type, size_t out_port = 0) : SignalRig(type), out(out_port) {
        node.outputs[out].connection_count = 1;
    }
    std::vector<Note> notes(size_t frames) {
        std::vector<Note> v;
        const size_t end = now + frames;  // the last block may run past it
        run(frames, [&](size_t abs, size_t i) {
            if (i != 0) return;
            const NoteBuffer& b = pool().notes(node.outputs[out].buffer);
            for (size_t k = 0; k < b.count; ++k) {
                const NoteEvent& e = b.events[k];
                const bool off = e.flags & kNoteOff;
                if (abs + e.frame >= end) continue;
                v.push_back({abs + e.frame, off, e.note, off ? uint8_t{0} : e.velocity});
            }
        });
        return v;
    }
};

inline std::vector<Note> onsOf(const std::vector<Note>& v) {
    std::vector<Note> r;
    for (const Note& n : v)
        if (!n.off) r.push_back(n);
    return r;
}

}  // namespace vt::test
