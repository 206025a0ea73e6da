/*
 * Turns a PatchDocument into minified JSON text and reads such text back. Writing walks the
 * document with JsonWriter through one small writer per record kind. Reading parses the text into
 * a JsonValue tree and runs a typed pass over every member except the node items. Each node item
 * is then read on its own, so one bad node is dropped instead of failing the load. Version-0 texts
 * get a textual rename before the typed pass. The store functions copy between the fixed-slot
 * SequenceStores and the document's growable lists, in both directions.
 */
#include "patch/document.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/log.h"
#include "nodes/common/step_sequence_edits.h"

namespace vt {

// ---- Writing ------------------------------------------------------------------

namespace {

// One member: its key, then its value in the form its type takes.
template <class T>
void put(JsonWriter& w, const char* key, const T& v) {
    // The value's form is picked at compile time. bool is tested before the unsigned case because
    // bool is itself an unsigned integral type; in the other order, flags would be written as 0
    // and 1. Any other type, such as a name string, goes through byteText.
    w.key(key);
    if constexpr (std::is_same_v<T, bool>) w.boolean(v);
    else if constexpr (std::is_same_v<T, float>) w.floatValue(v);
    else if constexpr (std::is_signed_v<T>) w.integer(v);
    else if constexpr (std::is_unsigned_v<T>) w.unsignedInteger(v);
    else w.byteText(std::string_view(v));
}

// The position nests as its own object with x and y, the shape readLayout requires.
void writeLayout(JsonWriter& w, const LayoutEntry& e) {
    w.beginObject();
    put(w, "node_id", e.node_id);
    w.key("position");
    w.beginObject();
    put(w, "x", e.position.x);
    put(w, "y", e.position.y);
    w.endObject();
    put(w, "subpatch_id", e.subpatch_id);
    // visible_mod_ports is a byte string, so it becomes a JSON string when it is valid UTF-8 and
    // an array of byte numbers otherwise; readByteText accepts both.
    put(w, "visible_mod_ports", e.visible_mod_ports);
    w.endObject();
}

void writeConnection(JsonWriter& w, const PatchConnection& c) {
    w.beginObject();
    put(w, "source_node", c.source_node);
    put(w, "source_port", c.source_port);
    put(w, "target_node", c.target_node);
    put(w, "target_port", c.target_port);
    put(w, "source_signal_type", c.source_signal_type);
    put(w, "target_signal_type", c.target_signal_type);
    w.endObject();
}

void writeClip(JsonWriter& w, const PatchClip& c) {
    w.beginObject();
    put(w, "name", c.name);
    w.key("notes");
    w.beginArray();
    for (const ClipNote& n : c.notes) {
        w.beginObject();
        put(w, "pitch", n.pitch);
        put(w, "start", n.start);
        put(w, "duration", n.duration);
        put(w, "velocity", n.velocity);
        w.endObject();
    }
    w.endArray();
    put(w, "length_bars", c.length_bars);
    put(w, "transpose", c.transpose);
    w.endObject();
}

void writeChain(JsonWriter& w, const PatchChain& c) {
    w.beginObject();
    put(w, "name", c.name);
    put(w, "temporal", c.temporal);
    put(w, "beat_snap", c.beat_snap);
    w.key("states");
    w.beginArray();
    for (const PatchChainState& s : c.states) {
        w.beginObject();
        put(w, "x", s.x);
        put(w, "y", s.y);
        w.key("pitches");
        w.beginArray();
        // Pitches are array elements with no key, so they are written with integer directly rather
        // than through put.
        for (int16_t p : s.pitches) w.integer(p);
        w.endArray();
        put(w, "pitch_count", s.pitch_count);
        put(w, "vel_min", s.vel_min);
        put(w, "vel_max", s.vel_max);
        w.endObject();
    }
    w.endArray();
    w.key("edges");
    w.beginArray();
    for (const PatchChainEdge& e : c.edges) {
        w.beginObject();
        put(w, "from", e.from);
        put(w, "to", e.to);
        // Edge ends are positions in the states array just written, the ranks built by
        // storesToDocument, not store slot numbers.
        put(w, "weight", e.weight);
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

void writeStepSequence(JsonWriter& w, const PatchStepSequence& q) {
    w.beginObject();
    put(w, "name", q.name);
    w.key("channels");
    w.beginArray();
    for (const PatchStepChannel& c : q.channels) {
        w.beginObject();
        w.key("steps");
        w.beginArray();
        // Each step is an object holding only its velocity, the shape readStepSequence requires of
        // every step item.
        for (uint8_t v : c.steps) {
            w.beginObject();
            put(w, "velocity", v);
            w.endObject();
        }
        w.endArray();
        put(w, "length", c.length);
        put(w, "note", c.note);
        put(w, "mute", c.mute);
        put(w, "solo", c.solo);
        put(w, "velocity_rand", c.velocity_rand);
        put(w, "timing_rand", c.timing_rand);
        w.endObject();
    }
    w.endArray();
    put(w, "num_channels", q.num_channels);
    put(w, "group_size", q.group_size);
    w.endObject();
}

// Writes the key, then an array with each(w, item) called for every element in order; every
// top-level list of the document uses this one shape.
template <class T, class F>
void writeList(JsonWriter& w, const char* key, const std::vector<T>& list, F&& each) {
    w.key(key);
    w.beginArray();
    for (const T& t : list) each(w, t);
    w.endArray();
}

}  // namespace

std::string stringifyPatch(const PatchDocument& doc) {
    JsonWriter w;
    // The reserve is only a size guess from the node and connection counts; it avoids regrowth and
    // does not change the text.
    w.out.reserve(256 + doc.nodes.size() * 160 + doc.connections.size() * 128);
    w.beginObject();
    // The keys written here are the ones readDocument looks up. node_count and connection_count
    // come from the vector sizes; the reader requires them but does not use their values.
    put(w, "version", doc.version);
    w.key("graph_data");
    w.beginObject();
    // Each node is written as its id, its type name from nodeTypeName and its payload from
    // writeNodeData, the three keys readNode reads back.
    writeList(w, "nodes", doc.nodes, [](JsonWriter& w, const NodeSnapshot& n) {
        w.beginObject();
        put(w, "id", n.id);
        w.key("node_type");
        w.string(nodeTypeName(n.node_type));
        w.key("data");
        writeNodeData(w, n.data);
        w.endObject();
    });
    writeList(w, "connections", doc.connections, writeConnection);
    put(w, "node_count", doc.nodes.size());
    put(w, "connection_count", doc.connections.size());
    w.endObject();
    writeList(w, "layout_data", doc.layout, writeLayout);
    writeList(w, "subpatch_entries", doc.subpatches, [](JsonWriter& w, const PatchSubpatchEntry& e) {
        w.beginObject();
        put(w, "id", e.id);
        put(w, "parent_id", e.parent_id);
        put(w, "name", e.name);
        put(w, "override_width", e.override_width);
        put(w, "override_height", e.override_height);
        w.endObject();
    });
    put(w, "bpm", doc.bpm);
    put(w, "root_pitch", doc.root_pitch);
    writeList(w, "piano_roll_clips", doc.clips, writeClip);
    writeList(w, "markov_chains_data", doc.chains, writeChain);
    writeList(w, "step_sequences_data", doc.step_sequences, writeStepSequence);
    w.endObject();
    return std::move(w.out);
}

// ---- Typed reading -----------------------------------------------------------------

namespace {

// Member lookups of one object: a missing required member is MissingField, a
// missing optional one leaves the default in place. Repeated keys never reach
// here: the untyped pass refuses them.
struct Obj {
    // A reference to the wrapped value, so an Obj must not outlive that JsonValue; every use here
    // builds one on the spot.
    const JsonValue& v;

    const JsonValue* find(const char* key, bool required, Error& e) const {
        const JsonValue* m = v.member(key);
        // Only the first error is kept: an error already held in e is not overwritten.
        if (!m && required && ok(e)) e = Error::MissingField;
        return m;
    }
    // A member read by `reader` into `out`; a missing optional one leaves `out`.
    template <class T, class R>
    Error value(const char* key, T& out, bool required, R&& reader) const {
        Error e = Error::None;
        const JsonValue* m = find(key, required, e);
        // A missing member returns e: None for an optional member, MissingField for a required
        // one; out is left untouched either way.
        if (!m) return e;
        auto r = reader(*m);
        if (!r) return r.error();
        // out is assigned only after the reader succeeded, so a failed read also leaves the
        // default in place.
        out = std::move(*r);
        return Error::None;
    }
    template <class T>
    Error integer(const char* key, T& out, bool required) const {
        return value(key, out, required, [](const JsonValue& m) { return readIntegerAs<T>(m); });
    }
    Error number(const char* key, float& out, bool required) const { return value(key, out, required, readFloat); }
    Error flag(const char* key, bool& out, bool required) const { return value(key, out, required, readBool); }
    Error bytes(const char* key, std::string& out, bool required) const {
        return value(key, out, required, readByteText);
    }
    // Each element of an array member through `each(const JsonValue&)`.
    template <class F>
    Error list(const char* key, bool required, F&& each) const {
        Error e = Error::None;
        const JsonValue* m = find(key, required, e);
        if (!m) return e;
        // A present member that is not an array fails even when it is optional. Reading stops at
        // the first failing element; elements already handled keep what each did with them.
        if (!m->isArray()) return Error::UnexpectedToken;
        for (const JsonValue& item : m->items)
            if (Error ie = each(item); !ok(ie)) return ie;
        return Error::None;
    }
};

// Runs the member reads in order and stops at the first error.
#define VT_READ(expr)                          \
    do {                                       \
        if (Error e_ = (expr); !ok(e_)) return e_; \
    } while (0)

// Turns a per-object reader into an element callback for Obj::list. A non-object element fails.
// Otherwise a default T is filled and appended only if the reader succeeds. The lambda holds out
// by reference, and every use here runs it within the same statement.
template <class T, class F>
auto objectList(std::vector<T>& out, F&& read) {
    return [&out, read](const JsonValue& item) -> Error {
        if (!item.isObject()) return Error::UnexpectedToken;
        T t;
        // T is default-built for each item, so optional members missing from that item keep the
        // struct's defaults.
        VT_READ(read(Obj{item}, t));
        out.push_back(std::move(t));
        return Error::None;
    };
}

Error readConnection(const Obj& o, PatchConnection& c) {
    // Both endpoints and ports are required; the signal types are optional and stay 0 when absent.
    VT_READ(o.integer("source_node", c.source_node, true));
    VT_READ(o.integer("source_port", c.source_port, true));
    VT_READ(o.integer("target_node", c.target_node, true));
    VT_READ(o.integer("target_port", c.target_port, true));
    VT_READ(o.integer("source_signal_type", c.source_signal_type, false));
    VT_READ(o.integer("target_signal_type", c.target_signal_type, false));
    return Error::None;
}

Error readLayout(const Obj& o, LayoutEntry& l) {
    VT_READ(o.integer("node_id", l.node_id, true));
    Error e = Error::None;
    // position must be present and an object; a non-object position fails as UnexpectedToken
    // rather than MissingField.
    const JsonValue* pos = o.find("position", true, e);
    if (!pos) return e;
    if (!pos->isObject()) return Error::UnexpectedToken;
    VT_READ(Obj{*pos}.integer("x", l.position.x, true));
    VT_READ(Obj{*pos}.integer("y", l.position.y, true));
    VT_READ(o.integer("subpatch_id", l.subpatch_id, false));
    return o.bytes("visible_mod_ports", l.visible_mod_ports, false);
}

Error readSubpatch(const Obj& o, PatchSubpatchEntry& s) {
    VT_READ(o.integer("id", s.id, true));
    VT_READ(o.integer("parent_id", s.parent_id, true));
    VT_READ(o.bytes("name", s.name, true));
    VT_READ(o.integer("override_width", s.override_width, false));
    return o.integer("override_height", s.override_height, false);
}

Error readClip(const Obj& o, PatchClip& c) {
    VT_READ(o.bytes("name", c.name, true));
    // The notes list is required, but every note member is optional, so an empty object reads as a
    // note with ClipNote's defaults.
    VT_READ(o.list("notes", true, objectList(c.notes, [](const Obj& n, ClipNote& note) -> Error {
        VT_READ(n.integer("pitch", note.pitch, false));
        VT_READ(n.number("start", note.start, false));
        VT_READ(n.number("duration", note.duration, false));
        return n.integer("velocity", note.velocity, false);
    })));
    VT_READ(o.integer("length_bars", c.length_bars, true));
    return o.integer("transpose", c.transpose, false);
}

Error readChain(const Obj& o, PatchChain& c) {
    VT_READ(o.bytes("name", c.name, true));
    VT_READ(o.flag("temporal", c.temporal, false));
    VT_READ(o.flag("beat_snap", c.beat_snap, false));
    VT_READ(o.list("states", true, objectList(c.states, [](const Obj& s, PatchChainState& st) -> Error {
        VT_READ(s.number("x", st.x, true));
        VT_READ(s.number("y", st.y, true));
        // Pitches are read one element at a time as int16_t; one number outside that range fails
        // the whole document.
        VT_READ(s.list("pitches", true, [&st](const JsonValue& p) -> Error {
            auto r = readIntegerAs<int16_t>(p);
            if (!r) return r.error();
            st.pitches.push_back(*r);
            return Error::None;
        }));
        VT_READ(s.integer("pitch_count", st.pitch_count, true));
        VT_READ(s.integer("vel_min", st.vel_min, false));
        return s.integer("vel_max", st.vel_max, false);
    })));
    return o.list("edges", true, objectList(c.edges, [](const Obj& e, PatchChainEdge& edge) -> Error {
        VT_READ(e.integer("from", edge.from, true));
        VT_READ(e.integer("to", edge.to, true));
        return e.number("weight", edge.weight, true);
    }));
}

Error readStepSequence(const Obj& o, PatchStepSequence& q) {
    VT_READ(o.bytes("name", q.name, true));
    VT_READ(o.list("channels", true, objectList(q.channels, [](const Obj& c, PatchStepChannel& ch) -> Error {
        // Each step item must be an object. A missing velocity reads as 0, and a velocity above
        // 255 fails because the target is uint8_t.
        VT_READ(c.list("steps", true, [&ch](const JsonValue& s) -> Error {
            if (!s.isObject()) return Error::UnexpectedToken;
            uint8_t v = 0;
            VT_READ(Obj{s}.integer("velocity", v, false));
            ch.steps.push_back(v);
            return Error::None;
        }));
        VT_READ(c.integer("length", ch.length, true));
        VT_READ(c.integer("note", ch.note, true));
        VT_READ(c.flag("mute", ch.mute, false));
        VT_READ(c.flag("solo", ch.solo, false));
        VT_READ(c.integer("velocity_rand", ch.velocity_rand, false));
        return c.integer("timing_rand", ch.timing_rand, false);
    })));
    // Missing num_channels and group_size keep PatchStepSequence's defaults of 8 and 4.
    VT_READ(o.integer("num_channels", q.num_channels, false));
    return o.integer("group_size", q.group_size, false);
}

// The typed pass over the whole document; node items are kept as values and
// read one by one afterwards.
Error readDocument(const JsonValue& root, PatchDocument& doc, const JsonValue*& nodes) {
    // The typed pass requires a root object holding a graph_data object, which holds a nodes
    // array, a connections list and both counts. Among the top-level lists, only layout_data is
    // required.
    if (!root.isObject()) return Error::UnexpectedToken;
    const Obj o{root};
    VT_READ(o.integer("version", doc.version, false));
    Error e = Error::None;
    const JsonValue* graph = o.find("graph_data", true, e);
    if (!graph) return e;
    if (!graph->isObject()) return Error::UnexpectedToken;
    const Obj g{*graph};
    // nodes is handed back as a pointer into root rather than read here, so the caller can read
    // each node on its own; root must stay alive while the pointer is used.
    nodes = g.find("nodes", true, e);
    if (!nodes) return e;
    if (!nodes->isArray()) return Error::UnexpectedToken;
    VT_READ(g.list("connections", true, objectList(doc.connections, readConnection)));
    // Both counts land in one throwaway variable. They must be present and readable as unsigned
    // 64-bit integers, but they are not compared with the lists.
    uint64_t count = 0;
    VT_READ(g.integer("node_count", count, true));
    VT_READ(g.integer("connection_count", count, true));
    // A missing optional list simply stays empty; a missing layout_data fails with MissingField.
    VT_READ(o.list("layout_data", true, objectList(doc.layout, readLayout)));
    VT_READ(o.list("subpatch_entries", false, objectList(doc.subpatches, readSubpatch)));
    VT_READ(o.number("bpm", doc.bpm, false));
    VT_READ(o.integer("root_pitch", doc.root_pitch, false));
    VT_READ(o.list("piano_roll_clips", false, objectList(doc.clips, readClip)));
    VT_READ(o.list("markov_chains_data", false, objectList(doc.chains, readChain)));
    return o.list("step_sequences_data", false, objectList(doc.step_sequences, readStepSequence));
}

#undef VT_READ

// Works on the first parse result, so a text that fails to parse probes as version 0. A signed
// read is tried first, then an unsigned one for values above INT64_MAX. The result is cast to
// uint32_t, and "-0" reads as 0.
uint32_t probeVersion(const Result<JsonValue>& probe) {
    if (!probe || !probe->isObject()) return 0;
    const JsonValue* v = probe->member("version");
    // Only an integer counts: 1.0 and "1" probe as version 0.
    if (!v || v->kind != JsonValue::Kind::Number || v->text.find_first_of(".eE") != std::string::npos) return 0;
    if (auto i = readInteger(*v, INT64_MIN, INT64_MAX)) return static_cast<uint32_t>(*i);
    if (auto u = readUnsigned(*v, UINT64_MAX)) return static_cast<uint32_t>(*u);
    return 0;
}

// Replaces every "Mixer3" (with its quotes) by "Mixer"; answers the count.
size_t migrateMixer3(std::string& text) {
    // The quotes are part of the pattern, so only a whole "Mixer3" string token matches; a
    // "Mixer32" token does not.
    static constexpr std::string_view from = "\"Mixer3\"", to = "\"Mixer\"";
    size_t count = 0;
    std::string out;
    size_t at = 0;
    // Example: for ab"Mixer3"c, the hit is at 2. out gets ab, then "Mixer", and at moves to 10
    // with no further hit. Then c is appended, giving ab"Mixer"c and a count of 1.
    for (size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out += to;
        ++count;
    }
    // With no match, the text is left as it is, without copying it.
    if (count == 0) return 0;
    out.append(text, at);
    text = std::move(out);
    return count;
}

// Reads one node item on its own; a node that cannot be used is dropped with
// its log line (`counted` says whether the drop counts as a skipped node).
std::optional<NodeSnapshot> readNode(const JsonValue& item, uint32_t version, bool& counted) {
    // counted stays false until the item is an object with a string node_type; items lacking
    // either are dropped without adding to skipped_nodes.
    counted = false;
    if (!item.isObject()) return std::nullopt;
    const JsonValue* type_value = item.member("node_type");
    if (!type_value || type_value->kind != JsonValue::Kind::String) return std::nullopt;
    std::string name = type_value->text;
    counted = true;
    // Version-0 documents only: MonoToStereo nodes are dropped and counted, and Mixer3 is renamed
    // here too, so readNode does not depend on the earlier text rewrite.
    if (version == 0 && name == "MonoToStereo") {
        logInfo("Skipping deprecated node 'MonoToStereo'");
        logInfo("Removing deprecated node type: 'MonoToStereo'");
        return std::nullopt;
    }
    if (version == 0 && name == "Mixer3") {
        logInfo("Migrating 'Mixer3' -> 'Mixer'");
        name = "Mixer";
    }
    auto type = nodeTypeFromTag(name);
    // Both the tag lookup and a registered spec are needed; if either is missing, the node is
    // dropped as unknown and counted.
    if (!type || !nodeTypeSpec(*type)) {
        logWarning("Skipping unknown node type: '%s'", name.c_str());
        return std::nullopt;
    }
    const Obj o{item};
    NodeSnapshot snap;
    snap.node_type = *type;
    // e carries the first failure through the following steps, which run only while it is ok, so
    // one warning names the first problem.
    Error e = o.integer("id", snap.id, true);
    // A migrated type name reads as if the item said the new name.
    if (ok(e) && name == type_value->text) {
        // Run only when the name was not migrated; a migrated item's own text still holds the old
        // name, which this check would read instead of the new one.
        auto t = parseNodeType(*type_value);
        if (!t) e = t.error();
    }
    if (ok(e)) {
        const JsonValue* data = o.find("data", true, e);
        if (data) {
            // The payload goes through parseNodeData; its error, if any, becomes e and drops the
            // node below.
            auto d = parseNodeData(*data, {.whole_numbers_as_integers = true});
            if (d) snap.data = std::move(*d);
            else e = d.error();
        }
    }
    if (!ok(e)) {
        logWarning("Failed to parse node of type '%s': error.%s, skipping", name.c_str(), errorName(e));
        return std::nullopt;
    }
    if (snap.data.tag != snap.node_type) {
        // The payload would be another type's record: the node keeps its defaults.
        logWarning("Node %u of type '%s' holds data of type '%s'; using its defaults", snap.id, name.c_str(),
                   std::string(nodeTypeName(snap.data.tag)).c_str());
        // The spec was found to exist before, so the dereference is on a known spec; the node
        // keeps its id and type, and only its payload is replaced.
        snap.data.tag = snap.node_type;
        snap.data.record = makePayloadRecord(*nodeTypeSpec(snap.node_type));
    }
    return snap;
}

// Gives a subpatch whose parents lead round in a circle the top level as its
// parent, so every subpatch can be reached from the top.
void breakParentCycles(std::vector<PatchSubpatchEntry>& subs) {
    // Linear search giving the first entry with that id; with repeated ids, the later entries are
    // never found as parents.
    auto parentOf = [&](uint16_t id) -> const PatchSubpatchEntry* {
        for (const PatchSubpatchEntry& s : subs)
            if (s.id == id) return &s;
        return nullptr;
    };
    for (PatchSubpatchEntry& s : subs) {
        // seen starts with s's own id, so a walk that returns to s is caught on its first repeat.
        std::set<uint16_t> seen{s.id};
        uint16_t p = s.parent_id;
        while (p != 0) {
            // Example: entries 1 (parent 2) and 2 (parent 1). For 1, seen is {1}; p=2 is new, and
            // its parent gives p=1, already seen, so 1 moves to the top. For 2, p=1 is new and 1's
            // parent is now 0, so the walk ends and 2 stays under 1. Any repeated id on the walk
            // moves s, even when s is not itself on the loop.
            if (!seen.insert(p).second) {
                logWarning("Subpatch %u is nested in itself; moving it to the top level", s.id);
                s.parent_id = 0;
                break;
            }
            const PatchSubpatchEntry* up = parentOf(p);
            // A parent id with no entry ends the walk, and that parent_id is left unchanged.
            if (!up) break;
            p = up->parent_id;
        }
    }
}

}  // namespace

// Any id above kMaxSubpatchId gives Overflow; an empty list passes.
Error checkSubpatchIds(const std::vector<PatchSubpatchEntry>& subpatches) {
    for (const PatchSubpatchEntry& s : subpatches)
        if (s.id > kMaxSubpatchId) return Error::Overflow;
    return Error::None;
}

Result<PatchDocument> deserializeGraphState(std::string_view input) {
    logInfo("Starting graph state deserialization");
    // A parse error is held in tree and not returned yet, because the version probe and migration
    // come first.
    Result<JsonValue> tree = parseJson(input);
    const uint32_t version = probeVersion(tree);
    logInfo("Patch version: %u (current: %u)", version, kPatchFormatVersion);
    // Version 0 also covers texts with no version, a non-integer version or a failed parse. The
    // rename is tried on all of them, and tree, including any earlier error, is replaced only when
    // something was renamed.
    if (version == 0) {
        logInfo("Applying migrations from version 0 to 1");
        std::string text(input);
        if (size_t n = migrateMixer3(text)) {
            logInfo("Migrating %zu occurrence(s) of 'Mixer3' -> 'Mixer'", n);
            tree = parseJson(text);
        }
    }
    PatchDocument doc;
    const JsonValue* nodes = nullptr;
    // tree must stay alive past this point: nodes points into it and is walked below.
    Error e = tree ? readDocument(*tree, doc, nodes) : tree.error();
    // The subpatch id check runs only after a successful typed pass; any failure up to here fails
    // the whole load with its error name logged.
    if (ok(e)) e = checkSubpatchIds(doc.subpatches);
    if (!ok(e)) {
        logError("Failed to parse patch JSON: error.%s", errorName(e));
        return std::unexpected(e);
    }
    // Cycles are broken before the nodes are read; only parent_id fields change.
    breakParentCycles(doc.subpatches);

    std::set<NodeId> loaded;
    for (const JsonValue& item : nodes->items) {
        bool counted = false;
        std::optional<NodeSnapshot> snap = readNode(item, version, counted);
        // Ids are kept first come: a later node whose id is already loaded is dropped and counted.
        if (snap && !loaded.insert(snap->id).second) {
            logWarning("Skipping node %u: its id is already taken", snap->id);
            snap.reset();
        }
        // Only counted drops add to skipped_nodes: deprecated or unknown types, unreadable items
        // that had a type name, and duplicate ids.
        if (snap) doc.nodes.push_back(std::move(*snap));
        else if (counted) doc.skipped_nodes++;
    }
    if (doc.skipped_nodes) logInfo("Skipped %u node(s) during loading", doc.skipped_nodes);

    const size_t before = doc.connections.size();
    // A connection is dropped when either end's id is not among the loaded nodes, whether that
    // node was skipped or no node item carried that id.
    std::erase_if(doc.connections, [&](const PatchConnection& c) {
        return !loaded.contains(c.source_node) || !loaded.contains(c.target_node);
    });
    if (size_t dropped = before - doc.connections.size())
        logInfo("Skipped %zu connection(s) referencing removed nodes", dropped);
    logInfo("Loaded %zu nodes and %zu connections", doc.nodes.size(), doc.connections.size());
    return doc;
}

// ---- Stores ------------------------------------------------------------------------

void storesToDocument(const SequenceStores& s, PatchDocument& doc) {
    // Appends to doc's lists without clearing them; only slots marked in_use are written, in slot
    // order, with names and notes cut to their table caps.
    for (const Clip& c : s.clips) {
        if (!c.in_use) continue;
        PatchClip pc;
        pc.name.assign(c.name, std::min<size_t>(c.name_len, kStoreNameBytes));
        pc.notes.assign(c.notes, c.notes + std::min<size_t>(c.note_count, kClipNotes));
        pc.length_bars = c.length_bars;
        pc.transpose = c.transpose;
        doc.clips.push_back(std::move(pc));
    }
    for (const Chain& c : s.chains) {
        if (!c.in_use) continue;
        PatchChain pc;
        pc.name.assign(c.name, std::min<size_t>(c.name_len, kStoreNameBytes));
        pc.temporal = c.temporal;
        pc.beat_snap = c.beat_snap;
        // Active states are written in slot order; edges name them by rank.
        int rank[kChainStates];
        // Example: if slots 0 and 2 are active and slot 1 is not, rank starts {0, -1, 1}. An edge
        // from slot 2 to slot 0 is written as 1 to 0, and one touching slot 1 is dropped.
        for (size_t i = 0; i < kChainStates; ++i) {
            const ChainState& st = c.states[i];
            rank[i] = -1;
            if (!st.active) continue;
            rank[i] = static_cast<int>(pc.states.size());
            PatchChainState ps;
            ps.x = st.x;
            ps.y = st.y;
            const size_t n = std::min<size_t>(st.pitch_count, kStatePitches);
            ps.pitches.assign(st.pitches, st.pitches + n);
            ps.pitch_count = static_cast<uint8_t>(n);
            ps.vel_min = st.vel_min;
            ps.vel_max = st.vel_max;
            pc.states.push_back(std::move(ps));
        }
        for (const ChainEdge& e : c.edges) {
            // The bounds test comes before rank is indexed, so an edge with ends outside the table
            // is skipped rather than read past the array.
            if (!e.active || e.from >= kChainStates || e.to >= kChainStates) continue;
            if (rank[e.from] < 0 || rank[e.to] < 0) continue;
            pc.edges.push_back({static_cast<uint8_t>(rank[e.from]), static_cast<uint8_t>(rank[e.to]), e.weight});
        }
        doc.chains.push_back(std::move(pc));
    }
    for (const StepSequence& q : s.step_sequences) {
        if (!q.in_use) continue;
        PatchStepSequence pq;
        pq.name.assign(q.name, std::min<size_t>(q.name_len, kStoreNameBytes));
        // Every channel slot of the sequence is written, not just the first num_channels; each
        // keeps its first length velocities, capped at kChannelSteps.
        for (const StepChannel& c : q.channels) {
            PatchStepChannel pc;
            pc.steps.assign(c.velocities, c.velocities + std::min<size_t>(c.length, kChannelSteps));
            pc.length = c.length;
            pc.note = c.note;
            pc.mute = c.mute;
            pc.solo = c.solo;
            pc.velocity_rand = c.velocity_rand;
            pc.timing_rand = c.timing_rand;
            pq.channels.push_back(std::move(pc));
        }
        pq.num_channels = q.num_channels;
        pq.group_size = q.group_size;
        doc.step_sequences.push_back(std::move(pq));
    }
}

void documentToStores(const PatchDocument& doc, SequenceStores& s) {
    // resetStores runs before any copy; the loops below then fill only the first slots, in
    // document order, up to each table's slot count.
    resetStores(s);
    for (size_t i = 0; i < doc.clips.size() && i < kClipSlots; ++i) {
        const PatchClip& pc = doc.clips[i];
        Clip& c = s.clips[i];
        setStoreName(c.name, c.name_len, pc.name);
        // note_count is capped at kClipNotes, and exactly that many notes are copied.
        c.note_count = static_cast<uint16_t>(std::min(pc.notes.size(), kClipNotes));
        std::copy_n(pc.notes.begin(), c.note_count, c.notes);
        c.length_bars = pc.length_bars;
        c.transpose = pc.transpose;
        c.in_use = true;
    }
    for (size_t i = 0; i < doc.chains.size() && i < kChainSlots; ++i) {
        const PatchChain& pc = doc.chains[i];
        Chain& c = s.chains[i];
        setStoreName(c.name, c.name_len, pc.name);
        c.temporal = pc.temporal;
        c.beat_snap = pc.beat_snap;
        // States beyond kChainStates are dropped. Document state k goes to slot k, so the ranks
        // written by storesToDocument become slot numbers here.
        const size_t n_states = std::min(pc.states.size(), kChainStates);
        for (size_t k = 0; k < n_states; ++k) {
            const PatchChainState& ps = pc.states[k];
            ChainState& st = c.states[k];
            st.x = ps.x;
            st.y = ps.y;
            std::copy_n(ps.pitches.begin(), std::min(ps.pitches.size(), kStatePitches), st.pitches);
            // The copied pitches and pitch_count are each capped at kStatePitches separately.
            st.pitch_count = static_cast<uint8_t>(std::min<size_t>(ps.pitch_count, kStatePitches));
            st.vel_min = ps.vel_min;
            st.vel_max = ps.vel_max;
            st.active = true;
        }
        // slot advances only for kept edges. Example with 3 states and edges 0→1, 1→5, 2→0: the
        // first goes to slot 0, the second is skipped and the third takes slot 1. Edges after
        // kChainEdges slots are dropped.
        size_t slot = 0;
        for (const PatchChainEdge& pe : pc.edges) {
            if (slot == kChainEdges) break;
            // An edge must join two of the loaded states.
            if (pe.from >= n_states || pe.to >= n_states) continue;
            c.edges[slot++] = ChainEdge{pe.weight, true, pe.from, pe.to};
        }
        c.in_use = true;
    }
    for (size_t i = 0; i < doc.step_sequences.size() && i < kStepSequenceSlots; ++i) {
        const PatchStepSequence& pq = doc.step_sequences[i];
        StepSequence& q = s.step_sequences[i];
        setStoreName(q.name, q.name_len, pq.name);
        q.num_channels = pq.num_channels;
        q.group_size = pq.group_size;
        // Channels beyond kStepChannels are dropped. length and num_channels are copied as read,
        // and clampStepSequence runs once all channels are in, so it sees the loaded values
        // together.
        for (size_t k = 0; k < pq.channels.size() && k < kStepChannels; ++k) {
            const PatchStepChannel& pc = pq.channels[k];
            StepChannel& c = q.channels[k];
            std::copy_n(pc.steps.begin(), std::min(pc.steps.size(), kChannelSteps), c.velocities);
            c.length = pc.length;
            c.note = pc.note;
            c.mute = pc.mute;
            c.solo = pc.solo;
            c.velocity_rand = pc.velocity_rand;
            c.timing_rand = pc.timing_rand;
        }
        clampStepSequence(q);
        q.in_use = true;
    }
}

}  // namespace vt
