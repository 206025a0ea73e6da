// Keys held down in the real program on an X server that repeats them as a
// desktop's does (0.66 s after the press, then 25 a second): BackSpace held in
// each field empties it, and Delete held at a field's start does too. The
// fields: the sidebar's filter, the node search, a Portal In's channel and the
// Save As prompt.
#include "app/startup/dumping_program.h"

#include <functional>

namespace {

using namespace vt::apptest;

// Empty canvas, clear of the Audio Output box: where the Portal In is put,
// and where the search is opened.
constexpr Pixel kPortalAt{900, 300}, kSearchAt{1300, 250};
// More than the repeat gives in the 0.66 s before it starts.
constexpr const char* kText = "abcdefghijklmn";

// The test's own X server, repeating held keys, made the display of
// everything the test starts (the program, xdotool) and of its own
// connection, until the test ends. Constructed before them.
class RepeatingDisplay {
protected:
    RepeatingDisplay() {
        if (!haveDisplayAndAudio()) return;
        shared_ = std::getenv("DISPLAY");
        server_.emplace(server_dir_.path, OwnXServer::KeyRepeat::On);
        if (!server_->display.empty()) ::setenv("DISPLAY", server_->display.c_str(), 1);
    }
    ~RepeatingDisplay() {
        if (shared_) ::setenv("DISPLAY", shared_->c_str(), 1);
    }
    bool repeating() const { return server_ && !server_->display.empty(); }
    std::string serverLog() const { return readAll(server_dir_.path / "stderr.txt"); }

private:
    StartDir server_dir_;
    std::optional<OwnXServer> server_;
    std::optional<std::string> shared_;
};

class HeldKeysInRealProgram : protected RepeatingDisplay, public DumpingProgram {
protected:
    void SetUp() override {
        if (haveDisplayAndAudio()) {
            ASSERT_TRUE(repeating()) << serverLog();
        }
        DumpingProgram::SetUp();
    }
};

struct Field {
    const char* name;
    std::function<bool()> open;  // the presses that give it the keyboard
    std::function<size_t(const CanvasDump&)> length;
    bool caret;  // edits at a caret (Home, Delete), not only at its end
    std::function<bool()> close;
};

TEST_F(HeldKeysInRealProgram, BackSpaceOrDeleteHeldEmptiesEveryField) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    const std::optional<Box> added = addFromSearch(kPortalAt, "Portal In", "PortalIn");
    ASSERT_TRUE(added) << log();
    const Box portal = *added;
    auto escape = [&] { return tap("Escape") && awaitDump([](const CanvasDump& d) { return !d.keyboard; }); };

    const Field fields[] = {
        {"the sidebar's filter", [&] { return click(sidebarFilter()); },
         [](const CanvasDump& d) { return d.filter.size(); }, true, escape},
        {"the node search", [&] { return doubleClick(kSearchAt, [&] { return dump().search; }); },
         [](const CanvasDump& d) { return d.query.size(); }, false, escape},
        {"the Portal In's channel", [&] { return click(textFieldPixel("PortalIn", portal.x, portal.y)); },
         [&](const CanvasDump& d) {
             const auto p = d.portals.find(portal.id);
             return p == d.portals.end() ? size_t(0) : p->second.channel.size();
         },
         true, escape},
        {"the Save As prompt",
         [&] {
             return click(fileButton()) && awaitDump([](const CanvasDump& d) { return d.menu; }) &&
                    click(fileMenuRow(2)) && awaitDump([](const CanvasDump& d) { return !d.menu && d.save_as; });
         },
         [](const CanvasDump& d) { return d.prompt_name_bytes; }, true,
         [&] { return tap("Escape") && awaitDump([](const CanvasDump& d) { return !d.save_as; }); }},
    };
    for (const Field& f : fields) {
        const std::string where = std::string(f.name) + "\n";
        ASSERT_TRUE(pointTo(kSearchAt) && f.open() && awaitDump([](const CanvasDump& d) { return d.keyboard; }))
            << where << log();
        // The server repeats a letter held up on a busy machine too: at least
        // the text, then.
        auto filled = [&] {
            return type(kText) &&
                   awaitDump([&](const CanvasDump& d) { return f.length(d) >= std::string_view(kText).size(); });
        };
        auto empty = [&](const CanvasDump& d) { return f.length(d) == 0; };
        ASSERT_TRUE(filled()) << where << log();
        EXPECT_TRUE(keys({"BackSpace"}, empty)) << "BackSpace held in " << where << log();
        if (f.caret) {
            ASSERT_TRUE(filled() && tap("Home")) << where << log();
            EXPECT_TRUE(keys({"Delete"}, empty)) << "Delete held in " << where << log();
        }
        // The field still has the keyboard: nothing of the hold went elsewhere.
        EXPECT_TRUE(dump().keyboard) << where << log();
        ASSERT_TRUE(f.close()) << where << log();
    }
    EXPECT_EQ(dump().boxes.size(), 2u) << log();
    ASSERT_TRUE(program_->running()) << log();
}

}  // namespace
