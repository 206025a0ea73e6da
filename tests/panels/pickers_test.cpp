/*
 * Drives the picker widgets (portal, MIDI device, clip, sequence and chain) through the one-box
 * fixture. Each test adds a picker over the fixture's 32-byte buffer, builds the box and runs
 * frames with step(), pressing and releasing at cell positions. It then reads the picker's config
 * (open, names), the panel context's popup fields and ui_input.click, or draws and compares the
 * pushed texts. A picker's name list is built in the frame arena for the frame it is needed and
 * dropped by endPanelFrame. Sequence stores are reset around every test, and portal inputs are
 * placed as graph nodes 2 onwards.
 */
#include <cstring>
#include <string>

#include "engine/midi_devices.h"
#include "engine/portals.h"
#include "nodes/common/sequence_stores.h"
#include "panels/one_box_fixture.h"

namespace vt {
namespace {

using test::pushedOfKind;
using test::pushedTexts;

struct PickersTest : test::OneBoxFixture {
    // States for up to four PortalIn nodes; node id n uses portal_ins[n - 2].
    PortalState portal_ins[4];
    // Its 32 bytes match the capacity that picker() passes.
    char buf[32] = {};
    uint64_t len = 0;

    void SetUp() override {
        OneBoxFixture::SetUp();
        // Resetting before and after keeps store names from one test out of the next.
        resetStores(sequenceStores());
    }
    void TearDown() override {
        resetStores(sequenceStores());
        OneBoxFixture::TearDown();
    }

    // A picker at (1, 8, w, 1) over buf; its list opens downwards from row 8.
    uint8_t picker(WidgetKind kind, float x = 1, float w = 16) {
        // The capacity of 32 is the size of buf.
        return add(kind, {x, 8, w, 1}, test::textValue(buf, &len, 32));
    }
    // PortalIn nodes 2, 3, ... on these channels.
    void portalIns(std::initializer_list<const char*> channels) {
        Graph& g = processGraph();
        NodeId id = 2;
        for (const char* c : channels) {
            PortalState& s = portal_ins[id - 2];
            // The name is copied without a terminator; its length is held in channel_name_len.
            s.channel_name_len = std::strlen(c);
            std::memcpy(s.channel_name, c, s.channel_name_len);
            Node& n = g.node_slots[id];
            n.id = id;
            n.node_type = NodeType::PortalIn;
            n.state = &s;
            ++id;
        }
        // Moves next_node_id past the last portal so the graph counts these nodes; the fixture's
        // TearDown clears slots 1 to 7.
        g.next_node_id = id;
    }
    std::vector<std::string> names(uint8_t i) {
        const PickerConfig& p = widget(i).config.picker;
        std::vector<std::string> out;
        // Yields an empty list when the picker holds no names this frame.
        for (uint32_t k = 0; p.names && k < p.name_count; ++k) out.emplace_back(p.names[k]);
        return out;
    }
    // Built from buf and len, so any bytes past len do not count.
    std::string stored() const { return {buf, len}; }
    // Opens the list of the picker at x = 1 and presses its row k.
    void choose(int k) {
        // Presses the box to open the list, then a frame with the button up so the next press is a
        // fresh one.
        step(2, 8.5f, {.press = true});
        step(2, 8.5f);
        // Row k is centred at 7.5 - k, since the list opens downwards from row 8; for example k =
        // 2 gives y = 5.5.
        step(2, 7.5f - static_cast<float>(k), {.press = true});
        step(2, 7.5f - static_cast<float>(k));
    }
};

TEST_F(PickersTest, PortalPickerOffersEveryNamedPortalInAndStoresTheChoice) {
    const uint8_t i = picker(WidgetKind::PortalPicker);
    box();
    step(2, 8.5f);
    // With no PortalIn nodes, only "None" is offered.
    EXPECT_EQ(names(i), std::vector<std::string>{"None"});

    // The unnamed channel is left out, while the repeated "drums" is listed twice.
    portalIns({"drums", "", "drums", "bass"});
    step(2, 8.5f);
    EXPECT_EQ(names(i), (std::vector<std::string>{"None", "drums", "drums", "bass"}));

    // Rows run None, drums, drums, bass, so row 2 is the second "drums".
    choose(2);
    EXPECT_EQ(stored(), "drums");
    // The stored name is nul-terminated after its 5 bytes.
    EXPECT_EQ(buf[5], 0);
    EXPECT_FALSE(widget(i).config.picker.open);
    EXPECT_EQ(ctx.open_popup, nullptr);
    EXPECT_EQ(processGraph().editing, 0);
    draw();
    EXPECT_EQ(pushedTexts(), std::vector<std::string>{"drums"});

    // Row 0, "None", empties the name, and the closed box then shows "None".
    choose(0);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(buf[0], 0);
    draw();
    EXPECT_EQ(pushedTexts(), std::vector<std::string>{"None"});
}

TEST_F(PickersTest, ALongMidiDeviceNameIsOfferedWholeAndStoredCut) {
    // A copy of the device list, restored at the end of the test.
    MidiManager saved = midiManager();
    const std::string name = "0123456789abcdefghijklmnopqrstuvwxyzABCD";  // 40 bytes
    MidiManager& m = midiManager();
    m.device_count = 2;
    m.device_names[0][0] = 0;  // a device without a name is left out
    std::memcpy(m.device_names[1], name.c_str(), name.size() + 1);

    const uint8_t i = picker(WidgetKind::MidiDevicePicker);
    box();
    step(2, 8.5f);
    EXPECT_EQ(names(i), (std::vector<std::string>{"None", name}));
    choose(1);
    // The 32-byte buffer takes 31 bytes of the 40-byte name, leaving room for the terminator at
    // buf[31].
    EXPECT_EQ(stored(), name.substr(0, 31));
    EXPECT_EQ(buf[31], 0);
    draw();
    EXPECT_EQ(pushedTexts(), std::vector<std::string>{name.substr(0, 31)});

    choose(0);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(buf[0], 0);
    midiManager() = saved;
}

TEST_F(PickersTest, OneListOpensAtATimeAndAPressOutsideClosesItAndGoesOn) {
    // Two pickers side by side: the clip box spans x 1 to 9 and the chain box x 11 to 19.
    const uint8_t clip = picker(WidgetKind::ClipPicker, 1, 8);
    const uint8_t chain = picker(WidgetKind::ChainPicker, 11, 8);
    box();

    step(2, 8.5f, {.press = true});
    EXPECT_TRUE(widget(clip).config.picker.open);
    EXPECT_EQ(ctx.open_popup, &widget(clip).config.picker.open);
    // The popup is recorded as widget `clip` of node 1.
    EXPECT_EQ(ctx.popup_widget, (WidgetRef{1, clip}));
    // The opening press is taken by the picker and does not reach the canvas.
    EXPECT_FALSE(ui_input.click);
    step(2, 8.5f);

    // The chain picker's handler runs after the clip picker's: the clip
    // list closes without taking the press, and the chain list opens.
    step(12, 8.5f, {.press = true});
    EXPECT_FALSE(widget(clip).config.picker.open);
    EXPECT_TRUE(widget(chain).config.picker.open);
    step(12, 8.5f);

    // The other way round the clip picker finds a list open and stays shut;
    // the chain list closes and the press is left for the canvas.
    step(2, 8.5f, {.press = true});
    EXPECT_FALSE(widget(clip).config.picker.open);
    EXPECT_FALSE(widget(chain).config.picker.open);
    EXPECT_EQ(ctx.open_popup, nullptr);
    EXPECT_TRUE(ui_input.click);
    step(2, 8.5f);

    // A press on an open list's own box closes it.
    step(2, 8.5f, {.press = true});
    step(2, 8.5f);
    step(2, 8.5f, {.press = true});
    EXPECT_FALSE(widget(clip).config.picker.open);
    EXPECT_FALSE(ui_input.click);
}

TEST_F(PickersTest, NamesLastUntilTheFramesPanelWorkEnds) {
    const uint8_t i = picker(WidgetKind::SequencePicker);
    box();
    SequenceStores& s = sequenceStores();
    setStoreName(s.step_sequences[0].name, s.step_sequences[0].name_len, "intro");
    s.step_sequences[0].in_use = true;
    s.step_sequences[2].in_use = true;  // in use without a name: an empty row
    step(2, 8.5f);
    EXPECT_EQ(names(i), (std::vector<std::string>{"None", "intro", ""}));
    // The picker is listed as holding names for this frame.
    ASSERT_EQ(ctx.frame_pickers.size(), 1u);
    EXPECT_EQ(ctx.frame_pickers[0], &widget(i).config.picker);

    endPanelFrame(ctx);
    // endPanelFrame clears the names and the count, and empties the list of pickers.
    EXPECT_EQ(widget(i).config.picker.names, nullptr);
    EXPECT_EQ(widget(i).config.picker.name_count, 0u);
    EXPECT_TRUE(ctx.frame_pickers.empty());
}

TEST_F(PickersTest, ShownNameFollowsWhetherItsClipOrSequenceStillExists) {
    struct Case {
        WidgetKind kind;
        bool exists;
        const char* shown;
    };
    const Case cases[] = {
        {WidgetKind::ClipPicker, true, "verse"},      {WidgetKind::ClipPicker, false, "None"},
        {WidgetKind::SequencePicker, true, "verse"},  {WidgetKind::SequencePicker, false, "None"},
        {WidgetKind::ChainPicker, false, "verse"},    // a chain picker shows what is stored
    };
    const uint8_t i = picker(WidgetKind::ClipPicker);
    box();
    // Copies "verse" with its terminator; len excludes the terminator.
    std::memcpy(buf, "verse", 6);
    len = 5;
    SequenceStores& s = sequenceStores();
    for (const Case& c : cases) {
        // Each case starts from fresh stores, so only `exists` differs between cases.
        resetStores(s);
        setStoreName(s.clips[3].name, s.clips[3].name_len, "verse");
        setStoreName(s.step_sequences[3].name, s.step_sequences[3].name_len, "verse");
        s.clips[3].in_use = s.step_sequences[3].in_use = c.exists;
        // Both the widget's kind and its config kind change, since checkWidget-style code keys on
        // both.
        widget(i).kind = widget(i).config.kind = c.kind;
        // Drawn in a frame where the box took no input (the pointer is elsewhere).
        draw();
        // Clip and sequence pickers show "None" when no store entry in use has the stored name,
        // while the chain picker shows the stored text as it is.
        EXPECT_EQ(pushedTexts(), std::vector<std::string>{c.shown}) << static_cast<int>(c.kind) << c.exists;
    }
}

// Open, a clip, sequence or chain picker lists "None" once: as the row that
// empties the name, with the box above it blank until a name is chosen.
TEST_F(PickersTest, AnOpenListShowsNoneOnce) {
    struct Case {
        WidgetKind kind;
        const char* stored;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {WidgetKind::ClipPicker, "", {"None", "verse"}},
        {WidgetKind::SequencePicker, "", {"None", "verse"}},
        {WidgetKind::ChainPicker, "", {"None", "verse"}},
        {WidgetKind::ClipPicker, "verse", {"verse", "verse", "None", "verse"}},
        {WidgetKind::ChainPicker, "verse", {"verse", "verse", "None", "verse"}},
    };
    const uint8_t i = picker(WidgetKind::ClipPicker);
    box();
    SequenceStores& s = sequenceStores();
    setStoreName(s.clips[0].name, s.clips[0].name_len, "verse");
    setStoreName(s.chains[0].name, s.chains[0].name_len, "verse");
    setStoreName(s.step_sequences[0].name, s.step_sequences[0].name_len, "verse");
    s.clips[0].in_use = s.chains[0].in_use = s.step_sequences[0].in_use = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + c.stored);
        widget(i).kind = widget(i).config.kind = c.kind;
        len = std::strlen(c.stored);
        // Copies the terminator too, so the buffer holds exactly c.stored.
        std::memcpy(buf, c.stored, len + 1);
        step(2, 8.5f, {.press = true});
        ASSERT_TRUE(widget(i).config.picker.open);
        draw();
        EXPECT_EQ(pushedTexts(), c.drawn);
        step(2, 8.5f);
        // Closes the list with a second press, then a release, so the next case starts shut.
        step(2, 8.5f, {.press = true});
        ASSERT_FALSE(widget(i).config.picker.open);
        step(2, 8.5f);
    }
}

TEST_F(PickersTest, PortalPickerFitsItsNameClosedAndShowsItWholeOpen) {
    const std::string name = "abcdefghijklmnopqrstu";
    const float full = measureText(name.data(), name.size(), 6).width;
    // The name must be wider than the 40 units the closed box leaves for text, or nothing would be
    // cut.
    ASSERT_GT(full, 40.0f);
    portalIns({name.c_str()});
    const uint8_t i = picker(WidgetKind::PortalPicker, 1, 6);  // W - 20 = 40 units
    box();
    std::memcpy(buf, name.data(), name.size());
    len = name.size();

    draw();
    const std::vector<std::string> closed = pushedTexts();
    ASSERT_EQ(closed.size(), 1u);
    const std::string& prefix = closed[0];
    // The closed box shows the longest prefix that fits: it is within 40 units, and one more
    // character would exceed them.
    EXPECT_EQ(name.substr(0, prefix.size()), prefix);
    EXPECT_LE(measureText(prefix.data(), prefix.size(), 6).width, 40.0f);
    EXPECT_GT(measureText(name.data(), prefix.size() + 1, 6).width, 40.0f);

    step(2, 8.5f, {.press = true});
    ASSERT_TRUE(widget(i).config.picker.open);
    draw();
    bool whole_on_top = false;
    for (const DrawCommand& c : pushedOfKind(DrawKind::Text))
        whole_on_top = whole_on_top || (test::textOf(c) == name && c.layer == 190.0f);
    EXPECT_TRUE(whole_on_top);
    EXPECT_EQ(pushedOfKind(DrawKind::Line).size(), 2u);  // one separator per row
}

TEST_F(PickersTest, AnExhaustedFrameArenaLeavesThePickerShut) {
    const uint8_t i = picker(WidgetKind::ChainPicker);
    box();
    Arena saved = frameArena();
    // An allocator that returns null for every request, so the frame arena can give nothing.
    Allocator failing{nullptr, [](void*, size_t, size_t, bool) -> void* { return nullptr; }, nullptr};
    frameArena() = Arena{};
    initArena(frameArena(), failing);

    // With no room for names the list does not open and the press is left for the canvas, so click
    // stays set.
    step(2, 8.5f, {.press = true});
    EXPECT_EQ(widget(i).config.picker.names, nullptr);
    EXPECT_FALSE(widget(i).config.picker.open);
    EXPECT_TRUE(ui_input.click);
    draw();
    EXPECT_EQ(pushedTexts(), std::vector<std::string>{"None"});

    // Restores the arena saved before the failing one replaced it.
    frameArena() = saved;
}

}  // namespace
}  // namespace vt
