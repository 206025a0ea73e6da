// The PulseAudio back-end of the program's audio library table, against
// servers of the tests' own: what it plays, its listing and opening while
// the only sink comes and goes, and a server that is frozen under it.
#include "app/audio/stream.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "app/audio/pulse_test_server.h"
#include "app/startup/program_harness.h"

namespace vt {
namespace {

using namespace apptest;

const int kPulse = autoApiOrder[0].api;

// What the stream callback was given; it writes `level` to every output.
struct Heard {
    unsigned frames = 256;
    float level = 0.25f;
    std::atomic<int> calls{0};
    std::atomic<int> other_lengths{0};  // callbacks with another frame count than asked
    std::atomic<float> input_peak{0};
};

int writeLevel(void* out, void* in, unsigned frames, double, unsigned, void* user) {
    auto& heard = *static_cast<Heard*>(user);
    if (frames != heard.frames) heard.other_lengths.fetch_add(1);
    std::fill_n(static_cast<float*>(out), size_t{frames} * 2, heard.level);
    if (in) {
        const float* samples = static_cast<const float*>(in);
        float peak = 0;
        for (size_t i = 0; i < size_t{frames} * 2; ++i) peak = std::max(peak, std::abs(samples[i]));
        if (peak > heard.input_peak.load()) heard.input_peak.store(peak);
    }
    heard.calls.fetch_add(1);
    return 0;
}

// A stereo stream on the handle's default devices.
bool openDefault(const AudioLibrary& lib, void* h, Heard& heard, bool duplex) {
    const StreamSide out{lib.default_output(h), 2, 0};
    const StreamSide in{lib.default_input(h), 2, 0};
    uint32_t frames = heard.frames;
    return lib.open(h, &out, duplex ? &in : nullptr, 44100, &frames, kStreamBuffers, writeLevel, &heard, 0);
}

// Runs `call` on a thread of its own; false when it has not returned
// within `limit`. What it uses must then outlive the test: it is given
// only copies and shared state. The longest wait so far is kept for the
// test's note.
double longest_call_s = 0;
bool returnsWithin(std::chrono::milliseconds limit, std::function<void()> call) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> returned = done->get_future();
    const auto start = Clock::now();
    std::thread([done, call = std::move(call)] {
        call();
        done->set_value();
    }).detach();
    const bool ended = returned.wait_for(limit) == std::future_status::ready;
    longest_call_s = std::max(longest_call_s, std::chrono::duration<double>(Clock::now() - start).count());
    return ended;
}

// More than the limit of any one call (kPulseAnswerNs), with room for a
// busy machine.
constexpr auto kCallLimit = 3s;

class PulseStreamOnItsOwnServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("VT_TEST_PULSE")) GTEST_SKIP() << "VT_TEST_PULSE is not set";
        std::string why;
        ASSERT_TRUE(server_.awaitSink("lone", &why)) << why;
        pointed_.emplace(address());
    }
    const char* address() const { return server_.env().front().second; }

    // The loudest sample of `seconds` of `source` as parec records it; NaN
    // when it recorded less.
    float recordedPeak(const std::string& source, double seconds) {
        StartDir dir;
        const auto want = static_cast<uintmax_t>(seconds * 44100) * sizeof(float);
        const fs::path raw = dir.path / "stdout.txt";
        {
            Program rec(dir.path, server_.env(),
                        {"parec", "--device=" + source, "--raw", "--format=float32le", "--channels=1", "--rate=44100",
                         "--latency-msec=20"});
            const bool got = pollUntil([&] {
                std::error_code ec;
                const uintmax_t size = fs::file_size(raw, ec);
                return rec.ended() || (!ec && size >= want);
            });
            if (!got || rec.ended()) return std::nanf("");
        }
        std::ifstream f(raw, std::ios::binary);
        std::vector<float> samples(want / sizeof(float));
        f.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(want));
        float peak = 0;
        for (float s : samples) peak = std::max(peak, std::abs(s));
        return peak;
    }

    SoundServer server_{{"sink_name=lone"}};
    std::optional<test::PulseServerOverride> pointed_;
    const AudioLibrary& lib_ = rtAudioLibrary();
};

// The server's devices under their descriptions; what the callback writes
// reaches the sink (its monitor records it, and so does the stream's own
// input from that monitor), in whole buffers of the frames asked for.
TEST_F(PulseStreamOnItsOwnServer, TheSinkPlaysWhatTheCallbackWrites) {
    void* h = lib_.create(kPulse);
    ASSERT_NE(h, nullptr) << lib_.error(nullptr);
    ASSERT_EQ(lib_.device_count(h), 2u);  // the sink and its monitor
    AudioDeviceInfo out, in;
    ASSERT_TRUE(lib_.device_info(h, lib_.default_output(h), &out));
    ASSERT_TRUE(lib_.device_info(h, lib_.default_input(h), &in));
    EXPECT_EQ(out.name, "Null Output");
    EXPECT_EQ(out.output_channels, 2u);
    EXPECT_EQ(in.name, "Monitor of Null Output");
    EXPECT_EQ(in.input_channels, 2u);

    // No more channels than the device has.
    const StreamSide wide{lib_.default_output(h), 3, 0};
    uint32_t frames = 256;
    EXPECT_FALSE(lib_.open(h, &wide, nullptr, 44100, &frames, kStreamBuffers, writeLevel, nullptr, 0));
    EXPECT_STREQ(lib_.error(h), "PulseAudio: unsupported number of output channels");

    Heard heard;
    ASSERT_TRUE(openDefault(lib_, h, heard, true)) << lib_.error(h);
    ASSERT_TRUE(lib_.start(h)) << lib_.error(h);
    EXPECT_NEAR(recordedPeak("lone.monitor", 0.5), heard.level, 0.01);
    EXPECT_TRUE(pollUntil([&] { return heard.input_peak.load() > heard.level - 0.01f; }, 10s));
    EXPECT_TRUE(lib_.is_running(h));
    lib_.stop(h);
    const int calls = heard.calls.load();
    EXPECT_GT(calls, 0);
    EXPECT_EQ(heard.other_lengths.load(), 0);
    EXPECT_FALSE(lib_.is_running(h));
    lib_.close(h);
    EXPECT_FALSE(lib_.is_open(h));
    EXPECT_EQ(heard.calls.load(), calls) << "a callback after the stop";
    lib_.destroy(h);
}

// The only sink unloaded and loaded again every few milliseconds while
// handles are made, list, open and close: the listing read names the
// server had left out (a crash), and an open that failed could wait for
// good. Each round ends, with or without a stream.
TEST_F(PulseStreamOnItsOwnServer, ListingAndOpeningWhileTheOnlySinkComesAndGoes) {
    ASSERT_TRUE(server_.pactl({"unload-module", "module-null-sink"}));
    test::SinkToggler toggler(address());
    ASSERT_TRUE(pollUntil([&] { return toggler.toggles() > 0; }, 10s));
    auto opened = std::make_shared<std::atomic<int>>(0);
    for (int round = 0; round < 150; ++round) {
        const AudioLibrary* lib = &lib_;
        ASSERT_TRUE(returnsWithin(kCallLimit, [lib, opened] {
            void* h = lib->create(kPulse);
            if (!h) return;
            const uint32_t count = lib->device_count(h);
            for (uint32_t i = 0; i < count; ++i) {
                AudioDeviceInfo info;
                lib->device_info(h, i, &info);
            }
            auto heard = std::make_shared<Heard>();
            if (openDefault(*lib, h, *heard, true)) {
                opened->fetch_add(1);
                if (lib->start(h)) lib->stop(h);
                lib->close(h);
            }
            lib->destroy(h);
        })) << "round " << round;
    }
    std::printf("[   NOTE   ] %d of 150 rounds opened a stream, %d toggles\n", opened->load(), toggler.toggles());
    EXPECT_GT(toggler.toggles(), 10);
}

// A handle made while the sink was there opens nothing once it has gone,
// at once and with the server's reason; with a sink again, a new handle
// opens and plays, and its stream is no longer running once that sink has
// gone too.
TEST_F(PulseStreamOnItsOwnServer, AnOpenAfterTheSinkWentFailsCleanly) {
    void* h = lib_.create(kPulse);
    ASSERT_NE(h, nullptr) << lib_.error(nullptr);
    ASSERT_TRUE(server_.pactl({"unload-module", "module-null-sink"}));
    auto heard = std::make_shared<Heard>();
    auto opened = std::make_shared<std::atomic<bool>>(true);
    const AudioLibrary* lib = &lib_;
    ASSERT_TRUE(returnsWithin(kCallLimit, [=] { opened->store(openDefault(*lib, h, *heard, false)); }));
    EXPECT_FALSE(opened->load());
    EXPECT_STRNE(lib_.error(h), "");
    EXPECT_FALSE(lib_.is_open(h));
    lib_.destroy(h);

    ASSERT_TRUE(server_.pactl({"load-module", "module-null-sink", "sink_name=back"}));
    h = lib_.create(kPulse);
    ASSERT_NE(h, nullptr) << lib_.error(nullptr);
    ASSERT_TRUE(openDefault(lib_, h, *heard, false)) << lib_.error(h);
    ASSERT_TRUE(lib_.start(h));
    EXPECT_TRUE(pollUntil([&] { return heard->calls.load() >= 5; }, 10s));
    EXPECT_TRUE(lib_.is_running(h));
    ASSERT_TRUE(server_.pactl({"unload-module", "module-null-sink"}));
    EXPECT_TRUE(pollUntil([&] { return !lib_.is_running(h); }, 10s));
    EXPECT_FALSE(lib_.server_gone(h));
    lib_.destroy(h);
}

// The server stopped with SIGSTOP, resumed on every way out.
struct Frozen {
    SoundServer& server;
    bool stopped = server.signal(SIGSTOP);
    ~Frozen() { server.signal(SIGCONT); }
};

// A server frozen under a playing stream and an idle handle: no call on
// either waits on it past its limit, a new handle included.
TEST_F(PulseStreamOnItsOwnServer, AFrozenServerCostsEachCallAtMostALimit) {
    const AudioLibrary* lib = &lib_;
    void* playing = lib->create(kPulse);
    void* idle = lib->create(kPulse);
    ASSERT_TRUE(playing && idle) << lib->error(nullptr);
    auto heard = std::make_shared<Heard>();
    ASSERT_TRUE(openDefault(*lib, playing, *heard, true)) << lib->error(playing);
    ASSERT_TRUE(lib->start(playing));
    ASSERT_TRUE(pollUntil([&] { return heard->calls.load() >= 5; }, 10s));

    Frozen frozen{server_};
    ASSERT_TRUE(frozen.stopped);
    longest_call_s = 0;
    auto opened = std::make_shared<std::atomic<bool>>(true);
    auto created = std::make_shared<std::atomic<void*>>(nullptr);
    // A failed create's reason is its thread's own (start-up and the Settings
    // dialog create on threads of their own): read where it was made.
    auto why = std::make_shared<std::string>();
    ASSERT_TRUE(returnsWithin(kCallLimit, [=] {
        created->store(lib->create(kPulse));
        *why = lib->error(nullptr);
    }));
    EXPECT_EQ(created->load(), nullptr);
    EXPECT_EQ(*why, "the sound server did not answer within 1 s");
    ASSERT_TRUE(returnsWithin(kCallLimit, [=] { opened->store(openDefault(*lib, idle, *heard, false)); }));
    EXPECT_FALSE(opened->load());
    ASSERT_TRUE(returnsWithin(kCallLimit, [=] { lib->destroy(idle); }));
    for (void (*call)(void*) : {lib->stop, lib->close, lib->destroy})
        ASSERT_TRUE(returnsWithin(kCallLimit, [=] { call(playing); }));
    std::printf("[   NOTE   ] the longest call on the frozen server took %.2f s\n", longest_call_s);
}

}  // namespace
}  // namespace vt
