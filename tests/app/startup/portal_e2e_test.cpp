// Renaming a portal channel in the real program: an oscillator sent through
// a Portal In to a Portal Out cabled to the output. Typing onto the In's
// name takes the Out along, sound and cable kept; emptying the name silences
// the Out (its box shows "None") and keeps its cable; picking the new name on
// the Out brings the sound back through the same cable. The null sink's
// monitor says what is heard.
#include "app/startup/dumping_program.h"
#include "app/startup/piano_roll_geometry.h"

namespace {

using namespace vt::apptest;
namespace fs = std::filesystem;

constexpr const char* kPatch = R"({"version":1,"graph_data":{"nodes":[
{"id":1,"node_type":"AudioOutput","data":{"AudioOutput":{}}},
{"id":2,"node_type":"WaveformOsc","data":{"WaveformOsc":{}}},
{"id":3,"node_type":"PortalIn","data":{"PortalIn":{"channel_name":"a"}}},
{"id":4,"node_type":"PortalOut","data":{"PortalOut":{"channel_name":"a"}}}],
"connections":[{"source_node":2,"source_port":0,"target_node":3,"target_port":0},
{"source_node":4,"source_port":0,"target_node":1,"target_port":0}],
"node_count":4,"connection_count":2},
"layout_data":[{"node_id":1,"position":{"x":50,"y":30}},{"node_id":2,"position":{"x":20,"y":40}},
{"node_id":3,"position":{"x":30,"y":40}},{"node_id":4,"position":{"x":38,"y":25}}]})";
constexpr int kInX = 30, kInY = 40, kOutX = 38, kOutY = 25;
constexpr unsigned kIn = 3, kOut = 4;
constexpr unsigned kGenericKind = 1, kAudioKind = 2;
const Cable kOutToOutput{kOut, 0, 1, 0};

class PortalsInRealProgram : public DumpingProgram {
protected:
    PortalsInRealProgram() {
        fs::create_directories(dir_.path / "data" / "saves");
        std::ofstream(dir_.path / "data" / "saves" / "portals.patch") << kPatch;
    }
    void TearDown() override {
        startUpView();  // viewAfterOpening moved it
        DumpingProgram::TearDown();
    }

    // The middle of a portal box's name field (In) or picker (Out).
    static Pixel nameBox(int x, int y) { return worldPixel((x + 3.5f) * 10, (y + 1.5f) * 10); }
    // Row k of the Out's open list (0 "None", then the channels), under its box.
    static Pixel listRow(int k) { return worldPixel((kOutX + 3.5f) * 10, (kOutY + 0.4f) * 10 - (k + 0.5f) * 22); }

    // Waits until the portals show these channels, the Out's port this kind.
    bool awaitChannels(std::string in, std::string out, unsigned out_kind) {
        return awaitDump([&](const CanvasDump& d) {
            const auto i = d.portals.find(kIn), o = d.portals.find(kOut);
            return i != d.portals.end() && o != d.portals.end() && i->second.channel == in &&
                   o->second.channel == out && o->second.kind == out_kind;
        });
    }
    // The Out's cable to the output, in the editor and in the engine.
    bool outCableKept() {
        const CanvasDump d = dump();
        return std::count(d.editor.begin(), d.editor.end(), kOutToOutput) == 1 &&
               std::count(d.engine.begin(), d.engine.end(), kOutToOutput) == 1;
    }
    // A key held over a few frames, as a hand presses it (the program looks
    // at the keys once a frame).
    bool tap(const char* key) { return send({"keydown", key}) && awaitFrames() && send({"keyup", key}) && awaitFrames(); }
    // Sound, or silence, on the null sink's monitor: silence once the sound
    // sent before the change has played out.
    void expectHeard(bool sounding, const char* when) {
        if (!sounding) {
            EXPECT_TRUE(awaitMonitorBelow(1e-4f)) << when << "\n" << log();
        }
        const float peak = monitorPeak(0.5);
        ASSERT_FALSE(std::isnan(peak)) << "no recording from the null sink's monitor";
        if (sounding) EXPECT_GT(peak, 0.01f) << when << "\n" << log();
        else EXPECT_LT(peak, 1e-4f) << when << "\n" << log();
    }
};

TEST_F(PortalsInRealProgram, RenamingTheChannelTakesTheOutAlongAndNeverDropsItsCable) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.frame > 2; })) << log();
    ASSERT_TRUE(click(sidebarTab(3))) << log();  // the saves tab
    ASSERT_TRUE(click(paletteRow(0))) << log();  // its only file: "portals.patch"
    ASSERT_TRUE(awaitChannels("a", "a", kAudioKind)) << log();
    viewAfterOpening({{"AudioOutput", 50, 30}, {"WaveformOsc", 20, 40}, {"PortalIn", kInX, kInY},
                      {"PortalOut", kOutX, kOutY}});
    expectHeard(true, "through the portal");

    // Typing onto the In's name: the Out follows.
    ASSERT_TRUE(click(nameBox(kInX, kInY))) << log();
    ASSERT_TRUE(send({"type", "b"})) << log();
    ASSERT_TRUE(awaitChannels("ab", "ab", kAudioKind)) << log();
    EXPECT_TRUE(outCableKept()) << log();
    expectHeard(true, "after the rename");

    // Emptying it: the Out follows to "a", then keeps that name when the In's
    // goes, shows "None" and falls silent.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(tap("BackSpace")) << log();
    ASSERT_TRUE(awaitChannels("", "a", kGenericKind)) << log();
    EXPECT_TRUE(outCableKept()) << log();
    expectHeard(false, "with the In's name empty");
    ASSERT_TRUE(send({"type", "c"})) << log();
    ASSERT_TRUE(tap("Return")) << log();
    ASSERT_TRUE(awaitChannels("c", "a", kGenericKind)) << log();
    expectHeard(false, "with the Out on a channel no one sends");

    // Picking the new name on the Out: the same cable carries the sound again.
    ASSERT_TRUE(click(nameBox(kOutX, kOutY))) << log();
    ASSERT_TRUE(click(listRow(1))) << log();
    ASSERT_TRUE(awaitChannels("c", "c", kAudioKind)) << log();
    EXPECT_TRUE(outCableKept()) << log();
    expectHeard(true, "after picking the new name");
    EXPECT_TRUE(program_->running()) << log();
}

}  // namespace
