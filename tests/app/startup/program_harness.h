#pragma once
// Starts the real program under the test display and audio server as a child
// the test owns (killed and reaped on every way out), finds its window and
// polls with deadlines. Shared by the program's end-to-end tests.
// gtest first: the X11 headers define macros (None, Bool) that clash with it.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vt::apptest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous: the tests run beside a parallel build on every core.
constexpr auto kDeadline = 90s;

// Polls `done` until it holds or `limit` has passed.
inline bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kDeadline) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

inline std::string readAll(const fs::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A fresh folder to start the program in, removed afterwards.
struct StartDir {
    fs::path path;
    StartDir() {
        static int serial = 0;  // per test program
        path = fs::temp_directory_path() /
               ("vantorel-startup-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~StartDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// What a Program runs when given no command: the program itself, in the
// test programs built with it; nothing in the others (the audio tests start
// a sound server of their own with this harness).
#ifdef VANTOREL_BIN
inline const std::vector<std::string> kProgramCommand = {VANTOREL_BIN};
#else
inline const std::vector<std::string> kProgramCommand;
#endif

// The program as a child process, owned: whatever way the test ends
// (an ASSERT included), the child is killed and reaped, so no program
// outlives its test or keeps the runner's output open.
class Program {
public:
    // Starts the program (or the command `argv`) in `dir` with stdout and
    // stderr to files there and `env` set (a value of nullptr removes the
    // variable).
    explicit Program(const fs::path& dir, const std::vector<std::pair<std::string, const char*>>& env = {},
                     std::vector<std::string> argv = kProgramCommand)
        : err_path_(dir / "stderr.txt") {
        const fs::path out_path = dir / "stdout.txt";
        const pid_t parent = ::getpid();
        pid_ = fork();
        if (pid_ != 0) return;
        // The child dies with the test process even if that is killed hard.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) _exit(127);
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || out < 0) _exit(127);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto& [k, v] : env) v ? setenv(k.c_str(), v, 1) : unsetenv(k.c_str());
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    ~Program() {
        if (signal(SIGKILL)) waitpid(pid_, nullptr, 0);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && !reaped_; }
    std::string stderrText() const { return readAll(err_path_); }
    // Sends the child `sig`; false when it was not sent. Only a child not yet
    // reaped: once reaped its number may be another process's, and after a
    // failed fork it is -1, which would signal every process the user may.
    bool signal(int sig) const { return running() && ::kill(pid_, sig) == 0; }

    // Whether it has ended (reaping it if so).
    bool ended() {
        if (!running()) return true;
        if (waitpid(pid_, &status_, WNOHANG) != pid_) return false;
        reaped_ = true;
        return true;
    }
    // Waits for the end; false when it is still running after the deadline.
    bool awaitEnd() {
        return pollUntil([&] { return ended(); });
    }
    bool exitedWith(int code) const { return reaped_ && WIFEXITED(status_) && WEXITSTATUS(status_) == code; }
    std::string howItEnded() const {
        if (!reaped_) return "still running";
        if (WIFSIGNALED(status_)) return "killed by signal " + std::to_string(WTERMSIG(status_));
        return "exit code " + std::to_string(WEXITSTATUS(status_));
    }

private:
    fs::path err_path_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

// A virtual X server of the caller's own, owned like a Program. The number is
// picked here: Xvfb's own pick (-displayfd) passes over only numbers whose
// socket is taken, not those whose lock a live server holds (and deletes that
// lock at exit). Started on a number, Xvfb refuses one whose lock is held, so
// each number without a socket or a lock is tried until a server starts whose
// lock file names it. `display` is empty when none started. Like the test
// display, it does not repeat held keys unless asked to: a busy machine can
// hold xdotool up between a key's press and its release longer than the
// repeat's delay (0.66 s), which would type the key again.
class OwnXServer {
public:
    enum class KeyRepeat { Off, On };

    explicit OwnXServer(const fs::path& dir, KeyRepeat repeat = KeyRepeat::Off) {
        const int from = firstDisplayNumber();
        for (int n = from; n < from + 100 && display.empty(); ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists(lock)) continue;
            const std::string name = ":" + std::to_string(n);
            // "r": X's own repeat, 0.66 s after the press and then 25 a second.
            server_.emplace(dir, std::vector<std::pair<std::string, const char*>>{},
                            std::vector<std::string>{"Xvfb", name, "-nolisten", "tcp", "-noreset",
                                                     repeat == KeyRepeat::On ? "r" : "-r", "-screen", "0",
                                                     "1920x1280x24"});
            pollUntil([&] {
                std::string holder = readAll(lock);
                std::erase(holder, ' ');
                if (holder == std::to_string(server_->pid()) + "\n") {
                    if (Display* d = XOpenDisplay(name.c_str())) {
                        XCloseDisplay(d);
                        display = name;
                    }
                }
                return !display.empty() || server_->ended();
            });
            if (display.empty()) server_.reset();
        }
    }
    // Ended as a session ends it (SIGTERM), so that it removes its lock file
    // and socket; killed if it does not end.
    ~OwnXServer() {
        if (server_ && server_->running() && ::kill(server_->pid(), SIGTERM) == 0)
            pollUntil([&] { return server_->ended(); }, 10s);
    }
    pid_t pid() const { return server_ ? server_->pid() : -1; }
    Program& program() { return *server_; }

    std::string display;

private:
    // Where the search starts: VT_TEST_DISPLAY, as the test command reads it
    // (a ":" before the number is fine), so that a run keeps to the range it
    // was given; :20 without it. The command's own display, the first free
    // number from there, is passed over as taken.
    static int firstDisplayNumber() {
        const char* from = std::getenv("VT_TEST_DISPLAY");
        if (!from) return 20;
        if (*from == ':') ++from;
        char* end = nullptr;
        const long n = std::strtol(from, &end, 10);
        return end != from && *end == '\0' && n >= 0 && n < 100000 ? static_cast<int>(n) : 20;
    }
    std::optional<Program> server_;
};

// The test's own connection to the test display.
struct XConnection {
    Display* display = XOpenDisplay(nullptr);
    XConnection() {
        // Windows come and go while the tree is searched; a request on a
        // vanished one is no fault of the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XConnection() {
        if (display) XCloseDisplay(display);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
};

// The process id a window carries in _NET_WM_PID, or 0.
inline long windowPid(Display* d, Window w) {
    const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
        pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
}

// The window of process `pid` under `w`, or 0.
inline Window findByPid(Display* d, Window w, pid_t pid) {
    if (windowPid(d, w) == pid) return w;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) found = findByPid(d, children[i], pid);
    if (children) XFree(children);
    return found;
}

struct Rgb {
    unsigned r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline Rgb pixelAt(Display* d, Window w, int x, int y) {
    XImage* img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return {};
    const unsigned long px = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return {unsigned((px >> 16) & 0xff), unsigned((px >> 8) & 0xff), unsigned(px & 0xff)};
}

// The canvas background the first frame clears to.
constexpr Rgb kBackground{29, 32, 33};

// Asks the window to close, as a window manager's close button does.
inline void sendDelete(Display* d, Window w) {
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

// Runs xdotool with `args` (XTest input to the test display) in a folder of
// its own under `dir` and waits for it; a failure is reported to the test.
inline bool sendXInput(const fs::path& dir, std::vector<std::string> args) {
    const fs::path own = dir / "xdotool";
    fs::create_directories(own);
    args.insert(args.begin(), "xdotool");
    Program tool(own, {}, args);
    if (tool.awaitEnd() && tool.exitedWith(0)) return true;
    ADD_FAILURE() << "xdotool " << args[1] << ": " << tool.howItEnded() << "\n" << tool.stderrText();
    return false;
}

// A PulseAudio server of the test's own, with one null sink per entry of
// `sinks` (module-null-sink arguments). A test that changes the sound server
// under the program (a sink taken away) must not change the one the tests
// running beside it share.
class SoundServer {
public:
    explicit SoundServer(const std::vector<std::string>& sinks)
        : runtime_((dir_.path / "runtime").string()), socket_((dir_.path / "native").string()),
          address_("unix:" + socket_) {
        fs::create_directories(runtime_);
        std::vector<std::string> argv = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=false"};
        for (const std::string& s : sinks) argv.insert(argv.end(), {"-L", "module-null-sink " + s});
        argv.insert(argv.end(), {"-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket_});
        server_.emplace(dir_.path, std::vector<std::pair<std::string, const char*>>{
                                       {"PULSE_RUNTIME_PATH", runtime_.c_str()}, {"XDG_RUNTIME_DIR", runtime_.c_str()}},
                        argv);
    }

    // The environment that sends a program to this server.
    std::vector<std::pair<std::string, const char*>> env() const { return {{"PULSE_SERVER", address_.c_str()}}; }

    // Runs pactl on this server; its standard output, or nothing when it failed.
    std::optional<std::string> pactl(std::vector<std::string> args) const {
        StartDir dir;
        args.insert(args.begin(), "pactl");
        Program tool(dir.path, env(), args);
        if (!tool.awaitEnd() || !tool.exitedWith(0)) return std::nullopt;
        return readAll(dir.path / "stdout.txt");
    }

    // Kills the server as a crash would (SIGKILL) and waits for its end.
    bool kill() { return server_->signal(SIGKILL) && server_->awaitEnd(); }
    // Waits for the sink `sink`, then sends the program `env` starts to this
    // server; false as awaitSink.
    bool serve(const std::string& sink, std::vector<std::pair<std::string, const char*>>& env, std::string* why) {
        if (!awaitSink(sink, why)) return false;
        for (const auto& e : this->env()) env.push_back(e);
        return true;
    }
    // Sends the server a signal (SIGSTOP freezes it, SIGCONT lets it go on).
    bool signal(int sig) { return server_->signal(sig); }

    // Waits until the server lists a sink named `sink`; false when it ended
    // or the deadline passed, with why in `why`.
    bool awaitSink(const std::string& sink, std::string* why) {
        const bool up = pollUntil([&] {
            const auto sinks = pactl({"list", "short", "sinks"});
            return (sinks && sinks->find(sink) != std::string::npos) || server_->ended();
        });
        if (up && !server_->ended()) return true;
        *why = server_->howItEnded() + "\n" + server_->stderrText();
        return false;
    }

private:
    StartDir dir_;
    std::string runtime_, socket_, address_;
    std::optional<Program> server_;
};

inline bool haveDisplayAndAudio() { return std::getenv("DISPLAY") && std::getenv("VT_TEST_PULSE"); }

// A running program with its window drawn, for the tests that end it. Its
// plugins folder holds a module that is no library, which the start-up
// reports and passes over.
class RunningProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplayAndAudio()) GTEST_SKIP() << "needs the test display and audio";
        ASSERT_NE(x_.display, nullptr);
        fs::create_directories(dir_.path / "plugins");
        std::ofstream(dir_.path / "plugins" / "broken.so") << "not a library";
        program_.emplace(dir_.path, env_);
        Display* d = x_.display;
        const bool found = pollUntil([&] {
            window_ = findByPid(d, DefaultRootWindow(d), program_->pid());
            return window_ != 0 || program_->ended();
        });
        ASSERT_TRUE(found && window_) << program_->howItEnded() << "\n" << program_->stderrText();
        // The first frame has been drawn once the background shows.
        Rgb seen;
        const bool drawn = pollUntil([&] {
            XWindowAttributes attrs{};
            if (!XGetWindowAttributes(d, window_, &attrs) || attrs.map_state != IsViewable) return program_->ended();
            seen = pixelAt(d, window_, attrs.width - 5, attrs.height / 2);
            return seen == kBackground || program_->ended();
        });
        ASSERT_TRUE(drawn && program_->running() && !program_->ended())
            << "pixel (" << seen.r << ", " << seen.g << ", " << seen.b << "), " << program_->howItEnded() << "\n"
            << program_->stderrText();
    }

    StartDir dir_;
    XConnection x_;
    // Set for the program by a test's constructor.
    std::vector<std::pair<std::string, const char*>> env_;
    std::optional<Program> program_;
    Window window_ = 0;
};

}  // namespace vt::apptest
