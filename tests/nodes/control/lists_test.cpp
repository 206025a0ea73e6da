/*
 * Tests for the Pack4 and Unpack4 list nodes and their port typing, run through the node harness
 * and a wired graph. Pack4 gathers its connected inputs into one list output, and its panel grows
 * to show the connected inputs plus one. Unpack4 spreads list lanes over its outputs and keeps the
 * largest count it has seen. panelFor builds the NodeGUI a canvas would see, so the tests can
 * check guiPorts, and visibleInputs and visibleOutputs count the ports it shows. Several tests
 * write out-of-range counts into the state, as a loaded patch might, and check that they are held
 * within 0..16.
 */
#include <gtest/gtest.h>

#include "engine/test_support.h"
#include "engine/typing.h"
#include "nodes/common/frame.h"
#include "nodes/common/lists.h"
#include "nodes/common/node_gui.h"
#include "nodes/common/node_harness.h"
#include "nodes/control/lists.h"

namespace vt {
namespace {

// The panel record a canvas would build from the type's ports.
// The panel's ports live in `storage`, which must outlive the panel.
NodeGUI panelFor(const NodeTypeSpec& spec, std::vector<GUIPort>& storage) {
    NodeGUI gui;
    uint8_t in = 0, out = 0;
    for (const PortDesc& p : spec.ports) {
        GUIPort g;
        g.is_output = p.is_output;
        // Inputs and outputs are numbered separately, so the first output gets index 0 however
        // many inputs come before it.
        g.index = p.is_output ? out++ : in++;
        g.visible = p.visible;
        g.position = p.position;
        // Entries are appended, so storage should start empty, or the panel would also carry ports
        // left over from an earlier call.
        storage.push_back(g);
    }
    gui.ports = storage;
    return gui;
}

size_t visibleInputs(const NodeGUI& gui) {
    size_t n = 0;
    // The bool adds 0 or 1 for each visible input.
    for (const GUIPort& p : gui.ports) n += !p.is_output && p.visible;
    return n;
}
size_t visibleOutputs(const NodeGUI& gui) {
    size_t n = 0;
    for (const GUIPort& p : gui.ports) n += p.is_output && p.visible;
    return n;
}

TEST(Pack4, PacksConnectedInputsWithoutGaps) {
    test::NodeHarness h;
    Node n = h.make(NodeType::Pack4);
    ASSERT_EQ(n.inputs.size(), 16u);
    for (const Port& p : n.inputs) EXPECT_EQ(p.declared_generic, 0);
    test::NodeHarness::run(n);  // output still Generic: nothing written
    // Only the inputs are resolved to Control; the test sets the output's ControlList kind and
    // pool buffer by hand.
    h.resolve(n, PortKind::Control);
    n.outputs[0].kind = PortKind::ControlList;
    n.outputs[0].buffer = *allocPortBuffer(h.pool(), PortKind::ControlList);
    // feed returns the index of the buffer it feeds, and the list lanes are compared against those
    // indices.
    const uint64_t in0 = h.feed(n, 0), in2 = h.feed(n, 2);
    std::vector<GUIPort> ports;
    NodeGUI gui = panelFor(Pack4::spec, ports);
    Pack4::guiPorts(&gui, &n);  // the panel grows to show input 2, so it is packed
    test::NodeHarness::run(n);
    const ListBuffer& l = h.pool().list(PortKind::ControlList, n.outputs[0].buffer);
    // Input 1 is never fed, so the list holds inputs 0 and 2 with no gap between them, and lane 1
    // carries input 2.
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(l.frames[0].lanes[0], in0);
    // Checking the last frame shows that the lanes are written for the whole block, not only for
    // frame 0.
    EXPECT_EQ(l.frames[block_size - 1].lanes[1], in2);
}

TEST(Pack4, ChannelCountsFromAPatchStayWithinSixteen) {
    test::NodeHarness h;
    Node n = h.make(NodeType::Pack4);
    h.resolve(n, PortKind::Gate);
    n.outputs[0].kind = PortKind::GateList;
    n.outputs[0].buffer = *allocPortBuffer(h.pool(), PortKind::GateList);
    for (size_t i = 0; i < 16; ++i) h.feed(n, i);
    auto& s = n.stateAs<Pack4::State>();
    // Out-of-range values, as a patch might hold: a count far above 16 and a negative maximum.
    s.num_channels = 1000;
    s.max_channels = -5;
    test::NodeHarness::run(n);
    // A count of 1000 is held to 16 when the node runs, so all 16 fed inputs are packed.
    EXPECT_EQ(h.pool().list(PortKind::GateList, n.outputs[0].buffer).count, 16);
    s.num_channels = -3;
    test::NodeHarness::run(n);
    // A negative count gives an empty list.
    EXPECT_EQ(h.pool().list(PortKind::GateList, n.outputs[0].buffer).count, 0);
    std::vector<GUIPort> ports;
    NodeGUI gui = panelFor(Pack4::spec, ports);
    s.max_channels = 99;
    Pack4::guiPorts(&gui, &n);
    EXPECT_EQ(s.num_channels, 16);
    // The height is the number of shown inputs plus 2, here 16 + 2.
    EXPECT_EQ(gui.height, 18);
}

TEST(Pack4, PanelShowsEveryConnectedInputPlusOneAndNeverShrinks) {
    test::NodeHarness h;
    Node n = h.make(NodeType::Pack4);
    std::vector<GUIPort> ports;
    NodeGUI gui = panelFor(Pack4::spec, ports);
    struct Step {
        int connect;  // -1: disconnect all
        size_t shown;
    };
    // -2 matches neither branch, so the first step connects nothing. The shown count is the
    // highest connected index plus two, with a floor of 2 and a cap of 16: input 5 gives 7 and
    // input 14 gives 16. After every input is disconnected, the count stays at 16.
    for (const Step st : {Step{-2, 2}, Step{0, 2}, Step{5, 7}, Step{14, 16}, Step{-1, 16}}) {
        if (st.connect == -1)
            for (Port& p : n.inputs) p.connection_count = 0;
        else if (st.connect >= 0)
            n.inputs[st.connect].connection_count = 1;
        Pack4::guiPorts(&gui, &n);
        EXPECT_EQ(visibleInputs(gui), st.shown) << st.connect;
        EXPECT_EQ(gui.height, st.shown + 2) << st.connect;
        EXPECT_EQ(n.stateAs<Pack4::State>().num_channels, static_cast<int32_t>(st.shown));
    }
}

// Fixture: an Unpack4 whose input is a fed ControlList and whose outputs are all marked connected.
// Three Control buffers filled with 1, 2 and 3 serve as the list elements.
struct UnpackRig {
    test::NodeHarness h;
    Node n = h.make(NodeType::Unpack4);
    uint64_t list_index = 0;
    uint64_t elements[3];
    UnpackRig() {
        h.resolve(n, PortKind::Control);  // outputs Control
        n.inputs[0].kind = PortKind::ControlList;
        list_index = h.feed(n, 0);
        for (Port& p : n.outputs) p.connection_count = 1;
        for (size_t i = 0; i < 3; ++i) {
            elements[i] = *allocPortBuffer(h.pool(), PortKind::Control);
            std::fill_n(h.pool().control(elements[i]), block_size, float(i + 1));
        }
    }
    ListBuffer& list() { return h.pool().list(PortKind::ControlList, list_index); }
    void send(size_t count) {
        // Lanes hold pool buffer indices narrowed to 16 bits, so each list element points to one
        // of the filled Control buffers.
        const uint16_t lanes[] = {uint16_t(elements[0]), uint16_t(elements[1]), uint16_t(elements[2])};
        writeConstantLanes(list(), lanes, count);
        test::NodeHarness::run(n);
    }
    // Reads the last frame of output o.
    float out(size_t o) { return h.controlOut(n, o)[block_size - 1]; }
    Unpack4::State& s() { return n.stateAs<Unpack4::State>(); }
};

TEST(Unpack4, OutputsBeyondTheCountKeepTheirLastBlock) {
    UnpackRig r;
    r.send(3);
    EXPECT_EQ(r.out(0), 1.0f);
    EXPECT_EQ(r.out(2), 3.0f);
    // max_channels records the count of 3 from this block.
    EXPECT_EQ(r.s().max_channels, 3);
    std::fill_n(r.h.pool().control(r.elements[0]), block_size, 10.0f);
    std::fill_n(r.h.pool().control(r.elements[1]), block_size, 20.0f);
    // Elements 0 and 1 now hold 10 and 20. With a count of 1, only output 0 is rewritten, while
    // outputs 1 and 2 keep 2 and 3 from the earlier block.
    r.send(1);
    EXPECT_EQ(r.out(0), 10.0f);
    EXPECT_EQ(r.out(1), 2.0f);
    EXPECT_EQ(r.out(2), 3.0f);
    EXPECT_EQ(r.s().num_channels, 3);  // never below the largest count seen
}

TEST(Unpack4, EmptyOrDisconnectedInputWritesNothing) {
    UnpackRig r;
    r.send(0);
    // A count of 0 writes nothing, so output 0 keeps its initial 0.
    EXPECT_EQ(r.out(0), 0.0f);
    std::vector<GUIPort> ports;
    NodeGUI gui = panelFor(Unpack4::spec, ports);
    Unpack4::guiPorts(&gui, &r.n);
    EXPECT_EQ(visibleOutputs(gui), 2u);
    // As with Pack4, the height is the shown outputs plus 2.
    EXPECT_EQ(gui.height, 4);

    r.send(3);
    // The input is disconnected and its buffer index cleared. Element 0 changes to 10, yet output
    // 0 keeps 1, which shows that the run wrote nothing.
    r.n.inputs[0].connection_count = 0;
    r.n.inputs[0].buffer = 0;
    std::fill_n(r.h.pool().control(r.elements[0]), block_size, 10.0f);
    test::NodeHarness::run(r.n);
    EXPECT_EQ(r.out(0), 1.0f);
    EXPECT_EQ(r.s().num_channels, 2);
    Unpack4::guiPorts(&gui, &r.n);
    EXPECT_EQ(visibleOutputs(gui), 3u);  // the panel keeps the largest count
    EXPECT_EQ(gui.height, 5);
}

TEST(ListTyping, PackAndUnpackKeepTheirKindsAndRefuseNotes) {
    test::WiredGraph w;
    const NodeId pack = w.add(NodeType::Pack4);
    const NodeId unpack = w.add(NodeType::Unpack4);
    const NodeId src = w.add(NodeType::ControlConstant);
    // Connecting a Control source types the Pack4 output as ControlList.
    ASSERT_EQ(w.connect(src, 0, pack, 0), Error::None);
    EXPECT_EQ(w.node(pack).outputs[0].kind, PortKind::ControlList);
    ASSERT_EQ(w.connect(pack, 0, unpack, 0), Error::None);
    // A ControlList input gives Unpack4 Control outputs; output 3 is checked.
    EXPECT_EQ(w.node(unpack).outputs[3].kind, PortKind::Control);
    ASSERT_EQ(w.disconnect(pack, 0, unpack, 0), Error::None);
    ASSERT_EQ(w.disconnect(src, 0, pack, 0), Error::None);
    // After both cables are removed, the resolved list kinds stay in place.
    EXPECT_EQ(w.node(pack).outputs[0].kind, PortKind::ControlList);
    EXPECT_EQ(w.node(unpack).inputs[0].kind, PortKind::ControlList);

    // A Note List source (an output typed by hand: no registered type makes one yet).
    const NodeId notes = w.add(NodeType::Pack4);
    Port& out = w.node(notes).outputs[0];
    out.kind = PortKind::NoteList;
    // A NoteList buffer is allocated, so the source looks like a real typed output when connect
    // checks it.
    out.buffer = *allocPortBuffer(w.g().pool, PortKind::NoteList);
    const NodeId fresh = w.add(NodeType::Unpack4);
    EXPECT_EQ(w.connect(notes, 0, fresh, 0), Error::IncompatiblePortTypes);
    // None of the three list types accepts either note kind.
    for (NodeType t : {NodeType::Pack4, NodeType::Unpack4, NodeType::ListReverse}) {
        EXPECT_FALSE(acceptsKind(t, PortKind::NoteList)) << nodeTypeName(t);
        EXPECT_FALSE(acceptsKind(t, PortKind::Note)) << nodeTypeName(t);
    }
}

}  // namespace
}  // namespace vt
