#pragma once
// The real program with one saved patch, "synth.patch": a note source (node
// 2) playing into a Poly Synth (node 3) into the Audio Output (node 1), the
// boxes clear of the sidebar and of the open inspector; and the steps that
// open it from the saves tab.
#include "app/startup/dumping_program.h"
#include "app/startup/piano_roll_geometry.h"

#include <string>
#include <string_view>

namespace vt::apptest {

class SynthPatchProgram : public DumpingProgram {
protected:
    static constexpr int kOutX = 50, kOutY = 30, kSourceX = 20, kSourceY = 40, kSynthX = 32, kSynthY = 20;

    // `source_data` is the source's "data" payload; `stores` the document's
    // store lists (a key and its list), after the layout.
    SynthPatchProgram(std::string source_type, std::string_view source_data, std::string_view stores)
        : source_type_(std::move(source_type)) {
        fs::create_directories(dir_.path / "data" / "saves");
        std::ofstream(dir_.path / "data" / "saves" / "synth.patch")
            << R"({"version":1,"graph_data":{"nodes":[
{"id":1,"node_type":"AudioOutput","data":{"AudioOutput":{}}},
{"id":2,"node_type":")" << source_type_ << R"(","data":{")" << source_type_ << R"(":)" << source_data << R"(}},
{"id":3,"node_type":"PolySynth","data":{"PolySynth":{}}}],
"connections":[{"source_node":2,"source_port":0,"target_node":3,"target_port":0},
{"source_node":3,"source_port":0,"target_node":1,"target_port":0}],
"node_count":3,"connection_count":2},
"layout_data":[{"node_id":1,"position":{"x":50,"y":30}},{"node_id":2,"position":{"x":20,"y":40}},
{"node_id":3,"position":{"x":32,"y":20}}],)" << stores << "}";
    }
    void TearDown() override {
        startUpView();  // viewAfterOpening moved it
        DumpingProgram::TearDown();
    }

    // Opens the patch from the saves tab and takes the view the program
    // takes on its boxes.
    void openPatch() {
        ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.frame > 2; })) << log();
        ASSERT_TRUE(click(sidebarTab(3))) << log();  // the saves tab
        ASSERT_TRUE(click(paletteRow(0))) << log();  // its only file
        ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.boxes.size() == 3; })) << log();
        viewAfterOpening(
            {{"AudioOutput", kOutX, kOutY}, {source_type_, kSourceX, kSourceY}, {"PolySynth", kSynthX, kSynthY}});
    }

    std::string source_type_;
};

}  // namespace vt::apptest
