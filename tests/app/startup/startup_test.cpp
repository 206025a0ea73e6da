// Starts the real program under the test display and audio server, as a user
// would, and closes its window the way a window manager does.
// gtest first: the X11 headers define macros (None, Bool) that clash with it.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct Launch {
    pid_t pid = -1;
    fs::path dir;
    fs::path err_path;
};

// Starts the program in `dir` (a fresh empty directory when none is given)
// with stderr to a file.
Launch start(const std::vector<std::pair<std::string, std::string>>& env = {}, fs::path dir = {}) {
    Launch r;
    r.dir = dir.empty() ? fs::temp_directory_path() / ("vantorel-startup-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(std::rand()))
                        : dir;
    fs::create_directories(r.dir);
    r.err_path = r.dir / "stderr.txt";
    r.pid = fork();
    if (r.pid == 0) {
        if (chdir(r.dir.c_str()) != 0) _exit(127);
        int fd = open(r.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        execl(VANTOREL_BIN, VANTOREL_BIN, static_cast<char*>(nullptr));
        _exit(127);
    }
    return r;
}

std::string readAll(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Waits for the child; -1 on timeout (the child is then killed).
int waitExit(pid_t pid, std::chrono::seconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

Window findByName(Display* d, Window w, const char* name) {
    char* wname = nullptr;
    if (XFetchName(d, w, &wname) && wname) {
        bool match = std::string(wname) == name;
        XFree(wname);
        if (match) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) found = findByName(d, children[i], name);
    if (children) XFree(children);
    return found;
}

// Asks the window to close, as a window manager's close button does.
void sendDelete(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

TEST(Startup, OpensItsWindowRunsAndExitsCleanlyWhenClosed) {
    if (!std::getenv("DISPLAY") || !std::getenv("VT_TEST_PULSE")) GTEST_SKIP() << "needs the test display and audio";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    // Windows come and go while the tree is searched; ignore those errors.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Launch r = start();
    Window w = 0;
    for (int i = 0; i < 200 && !w; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        w = findByName(d, DefaultRootWindow(d), "Vantorel");
    }
    ASSERT_NE(w, 0u) << readAll(r.err_path);
    // Let a few frames run, then read a pixel of the cleared window.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_EQ(waitpid(r.pid, nullptr, WNOHANG), 0) << "exited early:\n" << readAll(r.err_path);
    XWindowAttributes attrs{};
    XGetWindowAttributes(d, w, &attrs);
    EXPECT_EQ(attrs.width, 1600);
    EXPECT_EQ(attrs.height, 1200);
    XImage* img = XGetImage(d, w, attrs.width - 5, attrs.height / 2, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    unsigned long px = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    EXPECT_EQ((px >> 16) & 0xff, 29u);
    EXPECT_EQ((px >> 8) & 0xff, 32u);
    EXPECT_EQ(px & 0xff, 33u);
    sendDelete(d, w);
    int code = waitExit(r.pid, std::chrono::seconds(20));
    std::string err = readAll(r.err_path);
    EXPECT_EQ(code, 0) << err;
    bool midi_line = err.find("MIDI Manager: 0 input devices found") != std::string::npos ||
                     err.find("MIDI Manager: Failed to initialize rtmidi") != std::string::npos;
    EXPECT_TRUE(midi_line) << err;
    XCloseDisplay(d);
    fs::remove_all(r.dir);
}

TEST(Startup, AnUnreadableSettingsFileEndsStartUpWithItsError) {
    if (!std::getenv("DISPLAY") || !std::getenv("VT_TEST_PULSE")) GTEST_SKIP() << "needs the test display and audio";
    Launch r;
    r.dir = fs::temp_directory_path() / ("vantorel-settings-" + std::to_string(::getpid()));
    fs::create_directories(r.dir / "data" / "program");
    std::ofstream(r.dir / "data" / "program" / "settings.json") << R"({"channels": 2, "channels": 4})";
    r = start({}, r.dir);
    int code = waitExit(r.pid, std::chrono::seconds(30));
    std::string err = readAll(r.err_path);
    EXPECT_EQ(code, 1) << err;
    EXPECT_NE(err.find("error: DuplicateField\n"), std::string::npos) << err;
    fs::remove_all(r.dir);
}

TEST(Startup, WithoutAnyAudioServerItStopsWithAudioInitFailed) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
    Launch r = start({{"PULSE_SERVER", "unix:/nonexistent/vantorel-no-server"},
                   {"ALSA_CONFIG_PATH", "/nonexistent/vantorel-no-alsa.conf"},
                   {"JACK_NO_START_SERVER", "1"}});
    int code = waitExit(r.pid, std::chrono::seconds(30));
    std::string err = readAll(r.err_path);
    EXPECT_EQ(code, 1) << err;
    EXPECT_NE(err.find("Audio init with saved settings failed, trying defaults..."), std::string::npos) << err;
    EXPECT_NE(err.find("Duplex audio failed, trying output-only..."), std::string::npos) << err;
    EXPECT_NE(err.find("error: AudioInitFailed\n"), std::string::npos) << err;
    fs::remove_all(r.dir);
}

}  // namespace
