#pragma once
// The real program with its canvas dump on (VANTOREL_TEST_DUMP_CANVAS): the
// dump read back, and the steps every end-to-end test takes with it. Each
// step waits, with a deadline, until the program shows it has seen the input.
#include "app/startup/program_harness.h"
// After the X11 headers' users: plain types only.
#include "app/startup/canvas_geometry.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string_view>

namespace vt::apptest {

// What the dump shows of the canvas.
struct Box {
    unsigned id = 0;
    std::string type;
    int x = 0, y = 0;
    unsigned subpatch = 0;  // the level the box stands on
};
struct Cable {
    unsigned source, source_port, target, target_port;
    auto operator<=>(const Cable&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Cable& c) {
    return o << c.source << ":" << c.source_port << " -> " << c.target << ":" << c.target_port;
}
struct CanvasDump {
    uint64_t frame = 0;
    unsigned mode = 0;
    bool menu = false, new_dialog = false, save_as = false, settings = false;  // the File menu's windows
    size_t prompt_name_bytes = 0;  // the Save-As prompt's name
    std::string prompt_message;    // the line the prompt shows under its field
    bool selector = false;  // an option field's list is open (the Settings dialog's)
    std::vector<std::string> settings_outputs;  // the open Settings dialog's output devices
    bool settings_listing = false;              // its devices are still being listed
    std::string settings_note;                  // what it says of the listing (being listed, no answer)
    unsigned save_question = 0;  // 1 "Save before closing?", 2 "Save before opening?"
    bool replace_question = false;
    bool search = false;  // the add-node search is open
    std::string query;    // what has been typed into it
    bool keyboard = false;  // a field has the keyboard (the search, a text field, the sidebar's filter)
    std::string filter;     // the sidebar's filter text
    std::vector<Box> boxes;
    std::optional<Box> held;
    std::vector<Cable> editor, engine, incoming;  // sorted
    unsigned level = 0;                            // the level the canvas shows
    bool paused = false;                           // the transport (the space bar)
    float zoom = 0, pan_x = 0, pan_y = 0;          // the view
    std::vector<unsigned> selected;                // node ids
    std::map<unsigned, std::string> subpatch_names;  // by subpatch id, as the patch keeps them
    std::optional<std::string> name_field;           // what the Subpatching tab's name field shows
    uint64_t callbacks = 0;                        // of the audio stream, so far
    std::map<unsigned, unsigned> containers;       // container id -> the subpatch it stands for
    std::map<unsigned, size_t> container_controls; // container id -> the controls its box shows
    std::map<unsigned, bool> container_mod;        // knob-like control id -> its container shows its "Mod" port
    struct Portal {
        unsigned kind = 0;  // of its port, a PortKind number
        std::string channel;
    };
    std::map<unsigned, Portal> portals;  // by node id
    std::map<unsigned, uint64_t> notes;  // a text note's text length, by node id

    size_t boxesOn(unsigned subpatch) const {
        return static_cast<size_t>(
            std::count_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.subpatch == subpatch; }));
    }

    std::optional<unsigned> open_dropdown;  // the node whose dropdown list is open
    std::vector<std::string> options;       // the options that list shows
    std::map<unsigned, std::string> choices;  // by node: the option its (last) dropdown shows

    bool inspector_open = false;
    unsigned inspector_tab = 0;
    std::map<std::string, float> params;  // of the node the Parameters tab shows

    std::optional<Box> box(std::string_view type) const {
        for (const Box& b : boxes)
            if (b.type == type) return b;
        return std::nullopt;
    }
};

inline CanvasDump readDump(const fs::path& path) {
    CanvasDump d;
    std::istringstream in(readAll(path));
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        std::string kind;
        l >> kind;
        if (kind == "frame") l >> d.frame;
        if (kind == "mode") l >> d.mode;
        if (kind == "windows") l >> d.menu >> d.new_dialog >> d.save_as >> d.settings;
        if (kind == "prompt") {
            l >> d.prompt_name_bytes;
            l.get();  // the blank before the message
            std::getline(l, d.prompt_message);
        }
        if (kind == "selector") l >> d.selector;
        if (kind == "questions") l >> d.save_question >> d.replace_question;
        if (kind == "search") l >> d.search;
        if (kind == "query") d.query = line.substr(std::string_view("query ").size());
        if (kind == "keyboard") l >> d.keyboard;
        if (kind == "filter") d.filter = line.substr(std::string_view("filter ").size());
        if (kind == "level") l >> d.level;
        if (kind == "paused") l >> d.paused;
        if (kind == "view") l >> d.zoom >> d.pan_x >> d.pan_y;
        if (kind == "selected")
            for (unsigned id = 0; l >> id;) d.selected.push_back(id);
        if (kind == "subpatch_name") {
            unsigned id = 0;
            l >> id;
            l.get();  // the blank before the name
            std::getline(l, d.subpatch_names[id]);
        }
        if (kind == "name_field") d.name_field = line.substr(std::string_view("name_field ").size());
        if (kind == "callbacks") l >> d.callbacks;
        if (kind == "container") {
            unsigned id = 0, sub = 0;
            size_t controls = 0;
            l >> id >> sub >> controls;
            d.containers[id] = sub;
            d.container_controls[id] = controls;
        }
        if (kind == "container_mod") {
            unsigned id = 0;
            bool shown = false;
            l >> id >> shown;
            d.container_mod[id] = shown;
        }
        if (kind == "portal") {
            unsigned id = 0;
            CanvasDump::Portal p;
            l >> id >> p.kind;
            l.get();  // the blank before the channel
            std::getline(l, p.channel);
            d.portals[id] = p;
        }
        if (kind == "note") {
            unsigned id = 0;
            l >> id >> d.notes[id];
        }
        if (kind == "inspector") l >> d.inspector_open >> d.inspector_tab;
        if (kind == "dropdown") l >> d.open_dropdown.emplace();
        if (kind == "choice") {
            unsigned id = 0;
            l >> id;
            l.get();  // the blank before the option
            std::getline(l, d.choices[id]);
        }
        if (kind == "settings_output")
            d.settings_outputs.push_back(line.substr(std::string_view("settings_output ").size()));
        if (kind == "settings_listing") l >> d.settings_listing;
        if (kind == "settings_note") d.settings_note = line.substr(std::string_view("settings_note ").size());
        if (kind == "option") d.options.push_back(line.substr(std::string_view("option ").size()));
        if (kind == "param") {
            unsigned id;
            std::string key;
            float value;
            l >> id >> key >> value;
            d.params[key] = value;
        }
        if (kind == "box" || kind == "held") {
            Box b;
            l >> b.id >> b.type >> b.x >> b.y >> b.subpatch;
            (kind == "box" ? d.boxes.emplace_back(b) : d.held.emplace(b));
        }
        if (kind == "editor" || kind == "engine" || kind == "incoming") {
            Cable c{};
            l >> c.source >> c.source_port >> c.target >> c.target_port;
            (kind == "editor" ? d.editor : kind == "engine" ? d.engine : d.incoming).push_back(c);
        }
    }
    for (auto* list : {&d.editor, &d.engine, &d.incoming}) std::sort(list->begin(), list->end());
    return d;
}

// The canvas modes as the dump numbers them.
constexpr unsigned kIdle = 0, kDraggingCable = 2, kPlacingNode = 4;

class DumpingProgram : public RunningProgram {
protected:
    DumpingProgram() : dump_path_((dir_.path / "canvas.txt").string()) {
        env_.emplace_back("VANTOREL_TEST_DUMP_CANVAS", dump_path_.c_str());
    }
    void TearDown() override {
        // The test display outlives the test: leave no button down.
        if (haveDisplayAndAudio() && window_) send({"mouseup", "1"});
    }

    CanvasDump dump() const { return readDump(dump_path_); }
    std::string dumpText() const { return readAll(dump_path_); }
    std::string log() const { return program_->stderrText() + "\n--- canvas:\n" + dumpText(); }

    // Polls the dump until `want` holds; false at the deadline or when the
    // program has ended.
    bool awaitDump(const std::function<bool(const CanvasDump&)>& want) {
        bool seen = false;
        pollUntil([&] { return program_->ended() || (seen = want(dump())); });
        return seen;
    }
    // Input sent before the call has been through at least n whole frames.
    bool awaitFrames(uint64_t n = 3) {
        const uint64_t from = dump().frame;
        return awaitDump([&](const CanvasDump& d) { return d.frame >= from + n; });
    }

    bool send(std::vector<std::string> args) { return sendXInput(dir_.path, std::move(args)); }
    // Text typed in one go, as an auto-typing tool sends it.
    bool type(const std::string& text) { return send({"type", "--delay", "0", text}); }
    // A key held until frames have seen it, as a hand presses it.
    bool tap(const char* key) { return send({"keydown", key}) && awaitFrames(2) && send({"keyup", key}); }
    // Keys held until frames have seen them, then let go.
    bool keys(std::vector<std::string> down, const std::function<bool(const CanvasDump&)>& until) {
        std::vector<std::string> press, lift;
        for (const std::string& k : down) press.insert(press.end(), {"keydown", k});
        for (auto k = down.rbegin(); k != down.rend(); ++k) lift.insert(lift.end(), {"keyup", *k});
        const bool seen = send(press) && awaitDump(until);
        return send(lift) && seen;
    }
    bool pointTo(Pixel p) {
        return send({"mousemove", "--window", std::to_string(window_), std::to_string(p.x), std::to_string(p.y)});
    }
    // Each edge of the button is followed by frames that have seen it, so the
    // next step starts from what the program made of it.
    bool press(Pixel p) { return pointTo(p) && send({"mousedown", "1"}) && awaitFrames(); }
    bool release() { return send({"mouseup", "1"}) && awaitFrames(); }
    bool click(Pixel p) { return press(p) && release(); }

    // Takes a type from the open "Audio" category and sets its box down with
    // the pointer at `at`, once the box follows the pointer.
    bool place(const std::string& type, Pixel at) {
        return click(paletteRow(audioPaletteRow(type))) &&
               awaitDump([](const CanvasDump& d) { return d.mode == kPlacingNode; }) && pointTo(at) &&
               awaitDump([&](const CanvasDump& d) { return d.held && d.held->type == type; }) && click(at) &&
               awaitDump([&](const CanvasDump& d) { return d.mode == kIdle && d.box(type); });
    }
    // A Gain set down at `at` from the "Audio" category, once the start-up
    // box is drawn, selected and shown on the inspector's Parameters tab;
    // `attrs` gets the window's size, which places the panel.
    bool gainOnParametersTab(Pixel at, XWindowAttributes& attrs) {
        if (!awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); }) ||
            !click(paletteRow(0)) || !place("Gain", at))
            return false;
        const Box gain = *dump().box("Gain");
        return XGetWindowAttributes(x_.display, window_, &attrs) && click(boxTitlePixel("Gain", gain.x, gain.y)) &&
               awaitDump([](const CanvasDump& d) { return d.params.contains("level"); }) &&
               click(inspectorCollapsedTab(0, attrs.width, attrs.height)) &&
               awaitDump([](const CanvasDump& d) { return d.inspector_open && d.inspector_tab == 1; });
    }
    // File -> Settings once the start-up box is drawn; `attrs` gets the
    // window's size, which places the dialog.
    bool openSettings(XWindowAttributes& attrs) {
        return awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); }) &&
               XGetWindowAttributes(x_.display, window_, &attrs) && click(fileButton()) &&
               awaitDump([](const CanvasDump& d) { return d.menu; }) && click(fileMenuRow(3)) &&
               awaitDump([](const CanvasDump& d) { return !d.menu && d.settings; });
    }
    // A node of the type the search lists as `name` added with the search
    // opened at `at` (empty canvas): its box, once the search has closed.
    std::optional<Box> addFromSearch(Pixel at, const std::string& name, std::string_view type_tag) {
        if (!doubleClick(at, [&] { return dump().search; }) || !type(name) ||
            !awaitDump([&](const CanvasDump& d) { return d.query == name; }) || !tap("Return") ||
            !awaitDump([&](const CanvasDump& d) { return d.box(type_tag) && !d.keyboard; }))
            return std::nullopt;
        return dump().box(type_tag);
    }
    // A cable pulled from one port and let go over another.
    bool drag(Pixel from, Pixel to) {
        return press(from) && awaitDump([](const CanvasDump& d) { return d.mode == kDraggingCable; }) &&
               pointTo(to) && awaitFrames() && release();
    }
    // The editor's list and both of the graph's connection maps hold `want`.
    bool awaitCables(const std::vector<Cable>& want) {
        return awaitDump(
            [&](const CanvasDump& d) { return d.editor == want && d.engine == want && d.incoming == want; });
    }
    // Double-clicks at `p` until `done` holds; false at the deadline or when
    // the program has ended. The program pairs two presses by when they
    // arrived, so the four edges go in one xdotool call (starting one per
    // edge can take longer than the pair may on a busy machine), each held a
    // few frames' time as a hand would. A try that was not taken for a
    // double-click is made again.
    bool doubleClick(Pixel p, const std::function<bool()>& done) {
        if (!pointTo(p) || !awaitFrames(2)) return false;
        const auto until = Clock::now() + kDeadline;
        while (!done()) {
            if (program_->ended() || Clock::now() >= until) return false;
            const auto start = Clock::now();
            const uint64_t from = dump().frame;
            if (!awaitFrames(2)) return false;
            const std::chrono::duration<double> took = Clock::now() - start;
            const double frame = took.count() / static_cast<double>(std::max<uint64_t>(dump().frame - from, 1));
            // At most 0.15 s: two holds and a frame stay within half a second.
            const std::string hold = std::to_string(std::clamp(3 * frame, 0.05, 0.15));
            if (!send({"mousedown", "1", "sleep", hold, "mouseup", "1", "sleep", hold, "mousedown", "1", "sleep", hold,
                       "mouseup", "1"}) ||
                !awaitFrames(2))
                return false;
        }
        return true;
    }

    // `seconds` of the null sink's monitor, recorded from now (mono, 44.1 kHz
    // floats); none when the recorder gave less.
    std::optional<std::vector<float>> monitorRecording(double seconds) {
        const fs::path own = dir_.path / ("parec" + std::to_string(recordings_++));
        fs::create_directories(own);
        const auto want = static_cast<uintmax_t>(seconds * 44100) * sizeof(float);
        const fs::path raw = own / "stdout.txt";
        {
            Program rec(own, {},
                        {"parec", "--device=null.monitor", "--raw", "--format=float32le", "--channels=1",
                         "--rate=44100", "--latency-msec=20"});
            const bool got = pollUntil([&] {
                std::error_code ec;  // the file may not be there yet
                const uintmax_t size = fs::file_size(raw, ec);
                return rec.ended() || (!ec && size >= want);
            });
            if (!got || rec.ended()) return std::nullopt;
        }  // the recorder is stopped here
        std::ifstream f(raw, std::ios::binary);
        std::vector<float> samples(want / sizeof(float));
        f.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(want));
        return samples;
    }
    // The loudest sample of such a recording from `from` seconds on; NaN
    // without a recording.
    float monitorPeak(double seconds, double from = 0) {
        const auto samples = monitorRecording(seconds);
        if (!samples) return std::nanf("");
        float peak = 0;
        for (size_t i = static_cast<size_t>(from * 44100); i < samples->size(); ++i)
            peak = std::max(peak, std::abs((*samples)[i]));
        return peak;
    }

    // Polls short recordings of the monitor until one stays below `level`:
    // what the program handed the server before a change plays out after it.
    // False at the deadline or when the program has ended.
    bool awaitMonitorBelow(float level) {
        return pollUntil([&] { return program_->ended() || monitorPeak(0.1) < level; }) && !program_->ended();
    }

    std::string dump_path_;
    int recordings_ = 0;
};

// The line that says the audio stream stopped on its own.
constexpr const char* kStreamStopped = "warning: Audio: the stream stopped on its own";

// The program (a fixture `Base` starts) playing to the only sink, "lone", of
// a sound server of the test's own: the shared server would move the stream
// to its other sink, and the tests beside this one keep theirs.
template <class Base>
class OnALoneSink : public Base {
protected:
    void SetUp() override {
        if (!haveDisplayAndAudio()) GTEST_SKIP() << "needs the test display and audio";
        std::string why;
        ASSERT_TRUE(server_.serve("lone", this->env_, &why)) << why;
        Base::SetUp();
    }
    void TearDown() override {
        Base::TearDown();
        this->program_.reset();  // before the server goes
    }

    SoundServer server_{{"sink_name=lone"}};
};

}  // namespace vt::apptest
