// Random sequences of edits, undos and redos. After every step the editor's
// graph and cable list must equal what the same edits give without the undone
// steps: a reference graph is rebuilt from the edits still in effect, and the
// two are compared modulo ids (a node by its box's cell and its settings, a
// converter by the cables it carries).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>

#include "edit_test_support.h"
#include "engine/commands.h"
#include "engine/wiring.h"
#include "nodes/audio/filters.h"
#include "nodes/audio/mixers.h"
#include "nodes/audio/oscillators.h"
#include "nodes/control/control_sources.h"
#include "nodes/control/switches.h"
#include "patch/json.h"
#include "patch/node_data.h"

namespace vt {
namespace {

using test::EditBench;

// The node types the sequences use, with a setting each that a test value
// (a seed) writes the way a panel would.
struct Kind {
    NodeType type;
    void (*set)(Node&, uint32_t);
};
const Kind kKinds[] = {
    {NodeType::LFO,
     [](Node& n, uint32_t v) {
         auto& s = n.stateAs<LFO::State>();
         s.waveform = static_cast<int32_t>(v % 5);
         s.frequency.value = 0.1f + static_cast<float>(v % 1000) * 0.0099f;
     }},
    {NodeType::LowpassFilter,
     [](Node& n, uint32_t v) { n.stateAs<LowpassFilter::State>().cutoff.value = 20.0f + static_cast<float>(v % 19980); }},
    {NodeType::WaveformOsc,
     [](Node& n, uint32_t v) { n.stateAs<WaveformOsc::State>().waveform = static_cast<int32_t>(v % 4); }},
    {NodeType::Mixer,
     [](Node& n, uint32_t v) { n.stateAs<Mixer::State>().master_volume.value = static_cast<float>(v % 120) / 100; }},
    {NodeType::Gain, [](Node& n, uint32_t v) { n.stateAs<Gain::State>().level.value = static_cast<float>(v % 150) / 100; }},
    {NodeType::Attenuverter,
     [](Node& n, uint32_t v) { n.stateAs<Attenuverter::State>().amount.value = static_cast<float>(v % 400) / 100 - 2; }},
};
const Kind& kindOf(NodeType t) {
    for (const Kind& k : kKinds)
        if (k.type == t) return k;
    throw std::logic_error("no kind");
}

// A node the test made is named by a positive number and sits at its own
// cell; a converter is named by the negative serial of the Connect that put
// it in.
using Ref = int;
constexpr int32_t kRow = 50;
int32_t cellOf(Ref k) { return 100 * k; }

struct Edit {
    enum Kind { Add, Connect, Disconnect, Delete, Group } kind = Add;
    Ref node = 0;  // Add
    NodeType type = NodeType::Empty;
    Ref src = 0, dst = 0;  // Connect, Disconnect
    uint8_t sp = 0, dp = 0;
    int serial = 0;          // Connect: names its converter
    std::vector<Ref> nodes;  // Delete
    std::vector<Edit> children;
};

struct Cable {
    NodeId s, t;
    uint8_t sp, tp;
    auto operator<=>(const Cable&) const = default;
};

std::vector<Cable> graphCables(const Graph& g) {
    std::vector<Cable> out;
    for (NodeId s = 1; s < kMaxNodes; ++s) {
        const PortConnections* ports = g.outgoing.nodes[s];
        if (!ports) continue;
        for (const PortEntry& p : *ports)
            for (const ConnectionEnd& t : p.list) out.push_back({s, t.node, p.port, t.port});
    }
    std::ranges::sort(out);
    return out;
}

std::string settingsOf(const Node& n) {
    JsonWriter w;
    writeNodeData(w, snapshotNodeData(n));
    return w.out;
}

// A graph seen modulo ids: nodes as "name|settings", cables by the names of
// their ends. `named` gives the test's nodes their names; every other node
// is a converter, named by its type and the cables it carries.
struct Canonical {
    std::vector<std::string> nodes;
    std::vector<std::string> cables;
    std::map<std::string, std::vector<NodeId>> ids;  // name -> ids with it
    bool operator==(const Canonical& o) const { return nodes == o.nodes && cables == o.cables; }
};

Canonical canonical(const Graph& g, const std::map<NodeId, Ref>& named) {
    const std::vector<Cable> cables = graphCables(g);
    auto plain = [&](NodeId id) -> std::string {
        auto it = named.find(id);
        return it != named.end() ? "n" + std::to_string(it->second) : "conv";
    };
    auto name = [&](NodeId id) {
        if (named.contains(id)) return plain(id);
        std::vector<std::string> ends;
        for (const Cable& c : cables) {
            if (c.t == id) ends.push_back("from " + plain(c.s) + ":" + std::to_string(c.sp) + ">" + std::to_string(c.tp));
            if (c.s == id) ends.push_back("to " + plain(c.t) + ":" + std::to_string(c.sp) + ">" + std::to_string(c.tp));
        }
        std::ranges::sort(ends);
        std::string s = "C." + std::string(nodeTypeName(g.node_slots[id].node_type)) + "[";
        for (const std::string& e : ends) s += e + ";";
        return s + "]";
    };
    Canonical c;
    for (NodeId id = 1; id < kMaxNodes; ++id) {
        if (g.node_slots[id].id != id) continue;
        const std::string n = name(id);
        const Node& node = g.node_slots[id];
        c.nodes.push_back(n + "|" + std::string(nodeTypeName(node.node_type)) + "|" + settingsOf(node));
        c.ids[n].push_back(id);
    }
    for (const Cable& k : cables)
        c.cables.push_back(name(k.s) + ":" + std::to_string(k.sp) + " -> " + name(k.t) + ":" + std::to_string(k.tp));
    std::ranges::sort(c.nodes);
    std::ranges::sort(c.cables);
    return c;
}

std::string describe(const Canonical& c) {
    std::string s;
    for (const auto& n : c.nodes) s += "  node " + n + "\n";
    for (const auto& k : c.cables) s += "  cable " + k + "\n";
    return s;
}

// The reference: a graph of its own built from the edits in effect, through
// the engine's own command handling (which decides refusals and converters).
struct Reference {
    test::WiredGraph wg;
    std::map<Ref, NodeId> live;  // name -> id in this graph

    void connect(Ref src, uint8_t sp, Ref dst, uint8_t dp, int serial) {
        wg.g().command_ring->push(GraphCommand::connect(live.at(src), sp, live.at(dst), dp));
        drainGraphCommands(wg.g());
        while (auto r = wg.g().reply_ring->pop())
            if (r->kind() == GraphReplyKind::connected && r->ok && r->converter != 0) live[-serial] = r->converter;
    }
    void perform(const Edit& e, const std::map<Ref, uint32_t>& settings) {
        switch (e.kind) {
            case Edit::Add: {
                const NodeId id = wg.add(e.type);
                if (auto s = settings.find(e.node); s != settings.end()) kindOf(e.type).set(wg.node(id), s->second);
                live[e.node] = id;
                break;
            }
            case Edit::Connect: connect(e.src, e.sp, e.dst, e.dp, e.serial); break;
            case Edit::Disconnect: disconnectPorts(wg.g(), live.at(e.src), e.sp, live.at(e.dst), e.dp); break;
            case Edit::Delete:
                for (Ref r : e.nodes) {
                    removeNode(wg.g(), live.at(r));
                    live.erase(r);
                }
                break;
            case Edit::Group:
                for (const Edit& c : e.children) perform(c, settings);
                break;
        }
    }
    // Back to an empty graph; making a new one each time would cost far more
    // (its buffer pool).
    void clear() {
        for (NodeId id = 1; id < nextNodeId(wg.g()); ++id)
            if (wg.node(id).id == id) removeNode(wg.g(), id);
        wg.g().next_node_id = 1;
        live.clear();
    }
    std::map<NodeId, Ref> named() const {
        std::map<NodeId, Ref> m;
        for (auto [r, id] : live)
            if (r > 0) m[id] = r;
        return m;
    }
};

class Sequence {
public:
    explicit Sequence(uint32_t seed) : rng_(seed) { rebuild(); }

    // Runs `steps` random steps; false (with the failure reported) at the
    // first step after which the editor and the reference differ.
    bool run(int steps) {
        for (int step = 0; step < steps; ++step) {
            const std::string op = randomStep();
            log_ += std::to_string(step) + ": " + op + "\n";
            // Until the engine has carried out what the replies sent too.
            for (int i = 0; i < 4 && (i == 0 || b_.g().command_ring->size() != 0); ++i) b_.drain();
            if (!check(step)) return false;
        }
        return true;
    }
    int steps_with_converters = 0;

private:
    EditBench b_;
    std::mt19937 rng_;
    std::vector<Edit> done_, undone_;
    size_t floor_ = 0;  // edits below it fell off the capped undo list
    std::map<Ref, uint32_t> settings_;
    Ref next_ref_ = 1;
    int next_serial_ = 1;
    std::string log_;
    std::unique_ptr<Reference> ref_;
    Canonical expected_, actual_;

    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

    void push(Edit e) {
        perform(e);
        done_.push_back(std::move(e));
        undone_.clear();
        if (done_.size() - floor_ > EditHistory::kMaxRecords) ++floor_;
    }

    // The editor's id of a test node: the live node whose box sits at its cell.
    std::map<NodeId, Ref> editorNames() const {
        std::map<NodeId, Ref> m;
        for (const auto& [id, gui] : b_.editor.gui_nodes)
            if (gui.y == kRow && gui.x > 0 && gui.x % 100 == 0) m[id] = gui.x / 100;
        return m;
    }
    std::optional<NodeId> editorId(Ref r) const {
        for (auto [id, ref] : editorNames())
            if (ref == r) return id;
        return std::nullopt;
    }

    // A live node of the reference (test nodes only unless `converters`; no
    // attenuverter when `typed`: a Generic port keeps the kind its component
    // settled on while any cable is left, so its kind, and with it what a
    // later cable to it gives, depends on the order cables were made in, and
    // an undo brings cables back in another order than they were first made).
    std::optional<Ref> someNode(const Reference& ref, bool converters, bool typed = false) {
        std::vector<Ref> refs;
        for (auto [r, id] : ref.live)
            if ((r > 0 || converters) &&
                !(typed && ref.wg.graph->node_slots[id].node_type == NodeType::Attenuverter))
                refs.push_back(r);
        if (refs.empty()) return std::nullopt;
        return refs[pick(static_cast<uint32_t>(refs.size()))];
    }

    // The editor's id of any reference node: a test node by its cell, a
    // converter by its name, which must then be unique.
    std::optional<NodeId> editorIdOf(const Reference& ref, Ref r) {
        if (r > 0) return editorId(r);
        std::string name;
        for (const auto& [n, ids] : expected_.ids)
            if (std::ranges::find(ids, ref.live.at(r)) != ids.end()) name = n;
        auto e = expected_.ids.find(name);
        auto a = actual_.ids.find(name);
        if (e == expected_.ids.end() || a == actual_.ids.end() || e->second.size() != 1 || a->second.size() != 1)
            return std::nullopt;
        return a->second[0];
    }

    // The engine's own lines (a graph's start, a refused cable) are not what
    // is checked here.
    void perform(const Edit& e) {
        testing::internal::CaptureStderr();
        ref_->perform(e, settings_);
        testing::internal::GetCapturedStderr();
    }
    // After an undo the reference is built again from the edits in effect.
    void rebuild() {
        testing::internal::CaptureStderr();
        if (ref_) ref_->clear();
        else ref_ = std::make_unique<Reference>();
        for (const Edit& e : done_) ref_->perform(e, settings_);
        testing::internal::GetCapturedStderr();
    }

    std::string randomStep() {
        const Reference& ref = *ref_;
        const uint32_t roll = pick(100);
        if (roll < 14) return addNode();
        if (roll < 22) return changeSetting(ref);
        if (roll < 42) return connect(ref);
        if (roll < 48) return disconnect(ref);
        if (roll < 58) return deleteNodes(ref);
        if (roll < 63) return insertAttenuverter(ref);
        if (roll < 83) return undoStep();
        return redoStep();
    }

    std::string addNode() {
        if (editorNames().size() >= 10) return "add skipped";
        const Ref r = next_ref_++;
        const NodeType t = kKinds[pick(5)].type;  // the attenuverter comes only by insertion
        EditorAction a = EditorAction::addNode(cellOf(r), kRow, t, 0, 0);
        EXPECT_EQ(applyAction(a), Error::None);
        EXPECT_EQ(undoPush(std::move(a)), Error::None);
        push({.kind = Edit::Add, .node = r, .type = t});
        return "add n" + std::to_string(r) + " " + std::string(nodeTypeName(t));
    }

    std::string changeSetting(const Reference& ref) {
        auto r = someNode(ref, false);
        if (!r) return "setting skipped";
        auto id = editorId(*r);
        if (!id) return "setting: n" + std::to_string(*r) + " missing";
        const uint32_t v = static_cast<uint32_t>(rng_());
        Node& n = b_.g().node_slots[*id];
        kindOf(n.node_type).set(n, v);
        settings_[*r] = v;
        kindOf(n.node_type).set(ref_->wg.node(ref.live.at(*r)), v);
        return "set n" + std::to_string(*r) + " to " + std::to_string(v);
    }

    std::string connect(const Reference& ref) {
        auto a = someNode(ref, false, true), c = someNode(ref, false, true);
        if (!a || !c) return "connect skipped";
        const Node& an = ref.wg.graph->node_slots[ref.live.at(*a)];
        const Node& cn = ref.wg.graph->node_slots[ref.live.at(*c)];
        if (an.outputs.empty() || cn.inputs.empty()) return "connect skipped";
        const auto sp = static_cast<uint8_t>(pick(static_cast<uint32_t>(an.outputs.size())));
        const auto dp = static_cast<uint8_t>(pick(static_cast<uint32_t>(cn.inputs.size())));
        auto ai = editorId(*a), ci = editorId(*c);
        if (!ai || !ci) return "connect: node missing";
        connectPortsFromUi(b_.editor, {*ai, sp, true}, {*ci, dp, false});
        const int serial = next_serial_++;
        push({.kind = Edit::Connect, .src = *a, .dst = *c, .sp = sp, .dp = dp, .serial = serial});
        return "connect n" + std::to_string(*a) + ":" + std::to_string(sp) + " -> n" + std::to_string(*c) + ":" +
               std::to_string(dp) + " (#" + std::to_string(serial) + ")";
    }

    // The reference's cable as names, when its ends can be found in the editor.
    struct NamedCable {
        Ref src, dst;
        uint8_t sp, dp;
        NodeId s, t;
    };
    std::optional<NamedCable> someCable(const Reference& ref) {
        std::map<NodeId, Ref> name_of;
        for (auto [r, id] : ref.live) name_of[id] = r;
        const auto cables = graphCables(*ref.wg.graph);
        if (cables.empty()) return std::nullopt;
        const Cable c = cables[pick(static_cast<uint32_t>(cables.size()))];
        const Ref src = name_of.at(c.s), dst = name_of.at(c.t);
        auto s = editorIdOf(ref, src), t = editorIdOf(ref, dst);
        if (!s || !t) return std::nullopt;
        // One cable at the input, so that the press makes exactly one record.
        if (std::ranges::count_if(cables, [&](const Cable& k) { return k.t == c.t && k.tp == c.tp; }) != 1)
            return std::nullopt;
        return NamedCable{src, dst, c.sp, c.tp, *s, *t};
    }

    std::string disconnect(const Reference& ref) {
        auto c = someCable(ref);
        if (!c) return "disconnect skipped";
        disconnectPortFromUi(b_.editor, {c->t, c->dp, false});
        push({.kind = Edit::Disconnect, .src = c->src, .dst = c->dst, .sp = c->sp, .dp = c->dp});
        return "disconnect at the input " + std::to_string(c->dst) + ":" + std::to_string(c->dp);
    }

    std::string insertAttenuverter(const Reference& ref) {
        auto c = someCable(ref);
        if (!c) return "attenuverter skipped";
        for (NodeId end : {c->s, c->t})
            if (b_.g().node_slots[end].node_type == NodeType::Attenuverter) return "attenuverter skipped";
        const Ref r = next_ref_++;
        ui_input.mouse_world_x = static_cast<float>(cellOf(r) * 10);
        ui_input.mouse_world_y = static_cast<float>(kRow * 10);
        vt::insertAttenuverter(b_.editor, {c->s, c->t, c->sp, c->dp});
        const int s1 = next_serial_++, s2 = next_serial_++;
        Edit g{.kind = Edit::Group};
        g.children = {
            {.kind = Edit::Disconnect, .src = c->src, .dst = c->dst, .sp = c->sp, .dp = c->dp},
            {.kind = Edit::Add, .node = r, .type = NodeType::Attenuverter},
            {.kind = Edit::Connect, .src = c->src, .dst = r, .sp = c->sp, .dp = 0, .serial = s1},
            {.kind = Edit::Connect, .src = r, .dst = c->dst, .sp = 0, .dp = c->dp, .serial = s2},
        };
        push(std::move(g));
        return "attenuverter n" + std::to_string(r) + " into " + std::to_string(c->src) + ":" +
               std::to_string(c->sp) + " -> " + std::to_string(c->dst) + ":" + std::to_string(c->dp);
    }

    std::string deleteNodes(const Reference& ref) {
        Edit e{.kind = Edit::Delete};
        b_.editor.selection.clear();
        std::string what = "delete";
        for (uint32_t n = 1 + pick(3); n-- > 0;) {
            auto r = someNode(ref, true);
            if (!r || std::ranges::find(e.nodes, *r) != e.nodes.end()) continue;
            auto id = editorIdOf(ref, *r);
            if (!id) continue;
            e.nodes.push_back(*r);
            b_.editor.selection.insert(*id);
            what += " " + std::to_string(*r);
        }
        if (e.nodes.empty()) return "delete skipped";
        deleteSelection(b_.editor);
        push(std::move(e));
        return what;
    }

    std::string undoStep() {
        const Error e = undo();
        if (done_.size() == floor_) {
            EXPECT_EQ(e, Error::NothingToUndo);
            return "undo (nothing)";
        }
        EXPECT_EQ(e, Error::None);
        undone_.push_back(std::move(done_.back()));
        done_.pop_back();
        rebuild();
        return "undo";
    }

    std::string redoStep() {
        const Error e = redo();
        if (undone_.empty()) {
            EXPECT_EQ(e, Error::NothingToRedo);
            return "redo (nothing)";
        }
        EXPECT_EQ(e, Error::None);
        perform(undone_.back());
        done_.push_back(std::move(undone_.back()));
        undone_.pop_back();
        return "redo";
    }

    bool check(int step) {
        const Reference& ref = *ref_;
        expected_ = canonical(*ref.wg.graph, ref.named());
        actual_ = canonical(b_.g(), editorNames());
        std::vector<Cable> listed;
        for (const Connection& c : b_.editor.connections) listed.push_back({c.source, c.target, c.source_port, c.target_port});
        std::ranges::sort(listed);
        bool boxes_live = true;
        for (const auto& [id, gui] : b_.editor.gui_nodes) boxes_live &= b_.live(id);
        if (ref.live.size() != ref.named().size()) ++steps_with_converters;
        if (expected_ == actual_ && listed == graphCables(b_.g()) && boxes_live && !testing::Test::HasFailure()) return true;
        ADD_FAILURE() << "after step " << step << (listed == graphCables(b_.g()) ? "" : ", the cable list differs")
                      << (boxes_live ? "" : ", a box without a node") << "\nexpected:\n"
                      << describe(expected_) << "editor:\n"
                      << describe(actual_) << "steps:\n"
                      << log_;
        return false;
    }
};

TEST(EditHistorySequence, UndoneStepsLeaveWhatTheOtherEditsMake) {
    const auto start = std::chrono::steady_clock::now();
    // VT_HISTORY_SEEDS=n runs seeds 1..n instead, for a longer search.
    const char* more = std::getenv("VT_HISTORY_SEEDS");
    const uint32_t kSeeds = more ? static_cast<uint32_t>(std::strtoul(more, nullptr, 10)) : 40;
    constexpr int kSteps = 200;
    int converter_steps = 0;
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        Sequence s(seed);
        const bool ok = s.run(kSteps);
        converter_steps += s.steps_with_converters;
        if (!ok) {
            ADD_FAILURE() << "seed " << seed;
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%u seeds x %d steps in %.2f s, %d steps with converters\n", kSeeds, kSteps, seconds, converter_steps);
}

}  // namespace
}  // namespace vt
