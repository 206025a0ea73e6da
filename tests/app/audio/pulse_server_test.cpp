// The PulseAudio server asked directly: servers of the test's own, changed
// or killed under the question or the watch.
#include "app/audio/pulse_server.h"

#include "app/audio/pulse_test_server.h"
#include "app/startup/program_harness.h"

#include <sys/socket.h>
#include <sys/un.h>

namespace vt {
namespace {

using namespace apptest;

// A socket where a server would listen that takes the connection and never
// answers (as a server stopped with SIGSTOP does).
struct SilentServer {
    StartDir dir;
    std::string path = (dir.path / "native").string();
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    std::string address = "unix:" + path;
    bool bound = false;
    SilentServer() {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        path.copy(a.sun_path, sizeof(a.sun_path) - 1);
        bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(fd, 4) == 0;
    }
    // The server gone, its socket file left, as a server that died leaves it.
    void end() {
        close(fd);
        fd = -1;
    }
    ~SilentServer() {
        if (fd >= 0) close(fd);
    }
};

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Nothing to ask: each answer within the question's own limit. A server
// whose queue of connections is full (frozen, its earlier connections given
// up on) refuses the next connection at once, as no server does, but it is
// there: it does not answer, as a silent one, while a socket nobody listens
// on is no server.
TEST(PulseServer, NoServerOrASilentOneListsNothingWithinASecond) {
    SilentServer silent, full, stale;
    ASSERT_TRUE(silent.bound && full.bound && stale.bound);
    stale.end();
    test::FullQueue queue(full.address);
    ASSERT_TRUE(queue.full);
    const std::string full_path = full.path;  // named without "unix:"
    // A relative path after "unix:" is the client library's to connect to
    // as it stands, from the working folder; without "unix:" it is a host.
    const std::string here = fs::current_path().string();
    const std::string full_relative = "unix:" + fs::relative(full.path, here).string();
    const std::string stale_relative = "unix:" + fs::relative(stale.path, here).string();
    const struct {
        const char* server;
        const char* reason;
        bool silent;
    } cases[] = {
        {"unix:/nonexistent/vantorel-no-server", "no sound server (", false},
        {stale.address.c_str(), "no sound server (", false},
        {silent.address.c_str(), "the sound server did not answer within 1 s", true},
        {full.address.c_str(), kPulseQueueFull, true},
        {full_path.c_str(), kPulseQueueFull, true},
        {full_relative.c_str(), kPulseQueueFull, true},
        {stale_relative.c_str(), "no sound server (", false},
        {full_relative.c_str() + 5, "no sound server (", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        const auto start = Clock::now();
        const std::expected<PulseDevices, std::string> devices = pulseDevices(c.server);
        EXPECT_LT(secondsSince(start), 3.0);
        ASSERT_FALSE(devices.has_value());
        EXPECT_EQ(devices.error().rfind(c.reason, 0), 0u) << devices.error();
        EXPECT_EQ(pulseServerSilent(devices.error()), c.silent) << devices.error();
        EXPECT_FALSE(startPulseWatch(c.server));
        EXPECT_LT(secondsSince(start), 6.0);
        EXPECT_FALSE(pulseServerGone());
        stopPulseWatch();  // none runs: nothing to do
    }
    // The client library's own choice of server, sent there by PULSE_SERVER.
    for (const std::string& address : {full.address, full_relative}) {
        test::PulseServerOverride to_full(address.c_str());
        EXPECT_EQ(pulseDevices().error(), kPulseQueueFull) << address;
    }
}

class PulseServerOfItsOwn : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("VT_TEST_PULSE")) GTEST_SKIP() << "VT_TEST_PULSE is not set";
        std::string why;
        ASSERT_TRUE(server_.awaitSink("lone", &why)) << why;
    }
    void TearDown() override { stopPulseWatch(); }
    const char* address() const { return server_.env().front().second; }

    SoundServer server_{{"sink_name=lone"}};
};

// A server whose only sink went has nothing to play to, and lists its
// devices again with a sink, the server's defaults among them.
TEST_F(PulseServerOfItsOwn, WithoutASinkItListsNothing) {
    EXPECT_TRUE(pulseDevices(address()).has_value());
    ASSERT_TRUE(server_.pactl({"unload-module", "module-null-sink"}));
    EXPECT_EQ(pulseDevices(address()).error(), "the sound server has no sink");
    ASSERT_TRUE(server_.pactl({"load-module", "module-null-sink", "sink_name=back"}));
    const std::expected<PulseDevices, std::string> devices = pulseDevices(address());
    ASSERT_TRUE(devices.has_value()) << devices.error();
    ASSERT_EQ(devices->sinks.size(), 1u);
    EXPECT_EQ(devices->sinks[0].name, "back");
    EXPECT_EQ(devices->sinks[0].description, "Null Output");
    EXPECT_EQ(devices->sinks[0].channels, 2u);
    EXPECT_EQ(devices->default_sink, "back");
    EXPECT_EQ(devices->default_source, "back.monitor");
}

// The server killed as a crash would: the watch says it is gone within
// 2 s, and stopping the watch afterwards returns.
TEST_F(PulseServerOfItsOwn, TheWatchSeesTheServerKilled) {
    ASSERT_TRUE(startPulseWatch(address()));
    EXPECT_TRUE(startPulseWatch(address()));  // already running
    EXPECT_FALSE(pulseServerGone());
    ASSERT_TRUE(server_.kill());
    const auto killed = Clock::now();
    EXPECT_TRUE(pollUntil([] { return pulseServerGone(); }, 2s));
    stopPulseWatch();
    EXPECT_LT(secondsSince(killed), 3.0);
    EXPECT_TRUE(pulseServerGone());  // said until the next start
}

// Whether the watch's requests have shown one left waiting, with no answer,
// for `held` by the time `limit` has passed.
bool aRequestWaits(std::chrono::nanoseconds held, std::chrono::milliseconds limit) {
    ServerRequests seen = pulseServerRequests();
    auto since = Clock::now();
    return pollUntil(
        [&] {
            const ServerRequests now = pulseServerRequests();
            if (now.waiting != seen.waiting || now.answered != seen.answered) {
                seen = now;
                since = Clock::now();
            }
            return seen.waiting && Clock::now() - since >= held;
        },
        limit);
}

// The watch asks the server again and again, one request at a time: a
// running server answers each, a frozen one (SIGSTOP) leaves one waiting for
// as long as it stays frozen, and answers again once it goes on (SIGCONT).
// Stopping the watch while the server is frozen waits for nothing.
TEST_F(PulseServerOfItsOwn, TheWatchSeesTheServerStopAnswering) {
    const std::chrono::nanoseconds limit(kPulseAnswerNs);
    ASSERT_TRUE(startPulseWatch(address()));
    EXPECT_TRUE(pollUntil([] { return pulseServerRequests().answered >= 5; }, 10s));
    EXPECT_FALSE(aRequestWaits(limit, 3s)) << "a running server answers";
    {
        // Thawed on every way out of the freeze.
        struct Frozen {
            SoundServer& server;
            bool stopped = server.signal(SIGSTOP);
            ~Frozen() { server.signal(SIGCONT); }
        } frozen{server_};
        ASSERT_TRUE(frozen.stopped);
        EXPECT_TRUE(aRequestWaits(limit, 10s));
        EXPECT_FALSE(pulseServerGone());
    }
    const uint64_t answered = pulseServerRequests().answered;
    EXPECT_TRUE(pollUntil([&] { return pulseServerRequests().answered >= answered + 2; }, 10s)) << "answers again";
    EXPECT_FALSE(pulseServerGone());

    server_.signal(SIGSTOP);
    const auto frozen = Clock::now();
    stopPulseWatch();
    server_.signal(SIGCONT);
    EXPECT_LT(secondsSince(frozen), 1.0);
    EXPECT_FALSE(pulseServerRequests().waiting);
    EXPECT_EQ(pulseServerRequests().answered, 0u);
}

// Our own stop is no server gone, and a watch starts again after it.
TEST_F(PulseServerOfItsOwn, TheWatchStoppedIsNoServerGone) {
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(startPulseWatch(address()));
        stopPulseWatch();
        EXPECT_FALSE(pulseServerGone());
    }
}

}  // namespace
}  // namespace vt
