// Key presses through a real window's event path, from the X connection to
// the program's input queue. They need an X display and are skipped without
// one.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "app/window.h"
#include "render/ui_input.h"

// Xlib's macros (None, Bool) clash with the program's names: last.
#ifdef VT_HAVE_X11
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace vt {
namespace {

// Taps of one key whose X times a sender chose (XSendEvent passes them on as
// given): the window library drops a press whose time is not later than its
// key's last press, taking it for an input method's copy. The first tap is
// queued before the program's poll; the others come with it, or are read off
// the connection while the library's poll runs (sent from the program's key
// callback), after anything the program did before that poll.
struct SameKeyTaps {
    const char* name;
    bool later_ones_during_the_poll;
    long later_time_offset;  // of every later tap, from the first tap's time
};
std::ostream& operator<<(std::ostream& out, const SameKeyTaps& taps) { return out << taps.name; }

const SameKeyTaps kTaps[] = {
    {"AllQueuedBeforeThePoll", false, 0},
    {"LaterOnesInTheSameMillisecondReadDuringThePoll", true, 0},
    {"LaterOnesEarlierInTimeReadDuringThePoll", true, -5},
};

constexpr int kTapCount = 4;
constexpr Time kFirstTime = 100000;

struct Sender {
    Display* display = nullptr;
    Window window = 0;
    unsigned keycode = 0;
    long later_time_offset = 0;
    int later_sent = 0;  // the taps after the first, once sent

    void tap(Time time) {
        for (int type : {KeyPress, KeyRelease}) {
            XEvent e{};
            e.xkey.type = type;
            e.xkey.display = display;
            e.xkey.window = window;
            e.xkey.root = DefaultRootWindow(display);
            e.xkey.time = time;
            e.xkey.keycode = keycode;
            e.xkey.same_screen = True;
            XSendEvent(display, window, False, NoEventMask, &e);
        }
    }
    void sendLaterTaps() {
        later_sent = kTapCount - 1;
        for (int i = 1; i < kTapCount; ++i) tap(kFirstTime + later_time_offset);
        // Reads them back into the connection's queue while the library's
        // poll is still taking events from it.
        XSync(display, False);
    }
};
Sender sender;
bool send_during_poll = false;

// The program's own key callback, which sends the later taps once the first
// press has reached it.
void keyThenSend(GLFWwindow* window, int key, int scancode, int action, int mods) {
    onKey(window, key, scancode, action, mods);
    if (send_during_poll && action == GLFW_PRESS && key == GLFW_KEY_BACKSPACE && sender.later_sent == 0) {
        sender.sendLaterTaps();
    }
}

class SameKeyTapsInAWindow : public ::testing::TestWithParam<SameKeyTaps> {
protected:
    void SetUp() override {
        const char* d = std::getenv("DISPLAY");
        if (!d || !*d) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(ok(createWindow()));
        input_events = {};
        sender = {glfwGetX11Display(), glfwGetX11Window(mainWindow), 0, GetParam().later_time_offset, 0};
        sender.keycode = XKeysymToKeycode(sender.display, XK_BackSpace);
        send_during_poll = GetParam().later_ones_during_the_poll;
        glfwSetKeyCallback(mainWindow, keyThenSend);
    }
    void TearDown() override {
        send_during_poll = false;
        teardownWindow();
    }
    // The BackSpace edges in the program's input queue, 'v' down and '^' up.
    static std::string queuedEdges() {
        std::string s;
        for (uint32_t i = 0; i < input_events.count; ++i) {
            const InputEvent& e = input_events.events[i];
            if (!e.button && e.code == GLFW_KEY_BACKSPACE) s += e.down ? 'v' : '^';
        }
        return s;
    }
};

TEST_P(SameKeyTapsInAWindow, EveryPressReachesTheProgram) {
    sender.tap(kFirstTime);
    if (!send_during_poll) sender.sendLaterTaps();
    XSync(sender.display, False);  // all sent so far is queued before the poll
    pollWindowEvents();
    ASSERT_EQ(sender.later_sent, kTapCount - 1) << "the first press never reached the key callback";
    // Nothing more is on its way: the later taps were read back before the
    // poll ended.
    pollWindowEvents();
    std::string want;
    for (int i = 0; i < kTapCount; ++i) want += "v^";
    EXPECT_EQ(queuedEdges(), want);
}

INSTANTIATE_TEST_SUITE_P(Taps, SameKeyTapsInAWindow, ::testing::ValuesIn(kTaps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vt
#endif
