#include "app/audio/device_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/audio/stream.h"
#include "app/audio/pulse_test_server.h"
#include "app/startup/program_harness.h"

namespace vt {
namespace {

int handle_token = 0;
std::vector<int> created;
int destroyed = 0;

// JACK is not built in; only ALSA can be opened.
const AudioLibrary kLibrary{
    .create = [](int api) -> void* {
        created.push_back(api);
        return api == autoApiOrder[1].api ? &handle_token : nullptr;
    },
    .destroy = [](void*) { ++destroyed; },
    .compiled = [](int api) { return api != autoApiOrder[2].api; },
    .device_count = [](void*) { return 2u; },
    .device_info =
        [](void*, uint32_t i, AudioDeviceInfo* out) {
            if (i == 1) return false;
            *out = {"hw:0", 2, 0};
            return true;
        },
};

TEST(AudioDeviceProbe, GoesThroughTheLibraryInUse) {
    setAudioLibrary(&kLibrary);
    created.clear();
    destroyed = 0;
    const AudioDeviceProbe& p = audioDeviceProbe();
    const auto apis = p.backends();
    EXPECT_EQ(std::vector<AudioApi>(apis.begin(), apis.end()), (std::vector<AudioApi>{AudioApi::Pulse, AudioApi::Alsa}));

    EXPECT_EQ(p.open(AudioApi::Pulse), nullptr);
    EXPECT_EQ(p.open(AudioApi::Wasapi), nullptr);  // no such back-end here: the library is not asked
    EXPECT_EQ(created, (std::vector<int>{autoApiOrder[0].api}));
    void* h = p.open(AudioApi::Alsa);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(p.device_count(h), 2u);
    AudioDeviceInfo info;
    ASSERT_TRUE(p.device_info(h, 0, &info));
    EXPECT_EQ(info.name, "hw:0");
    EXPECT_EQ(info.output_channels, 2u);
    EXPECT_FALSE(p.device_info(h, 1, &info));
    p.close(h);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(p.stream_running());
    setAudioLibrary(nullptr);
}

// RtAudio lists every JACK client with audio ports as a device, the
// program's own stream's client among them ("RtApiJack", or JACK's "-01" and
// on when the name was taken): playing into it plays into itself, so no
// stream can open it. Other clients, and an ALSA device of such a name, can.
TEST(AudioDeviceProbe, NoStreamCanOpenTheStreamsOwnJackClient) {
    const AudioDeviceProbe& p = audioDeviceProbe();
    const struct {
        const char* name;
        bool own;
    } cases[] = {{"system", false},      {"RtApiJack", true},        {"RtApiJack-01", true},
                 {"RtApiJack-42", true}, {"RtApiJackson", false},    {"my RtApiJack", false},
                 {"RtApiJack-1", false}, {"RtApiJack-01-02", false}};
    for (const auto& c : cases) {
        const AudioDeviceInfo device{c.name, 2, 2};
        EXPECT_EQ(p.openable(AudioApi::Jack, device), !c.own) << c.name;
        EXPECT_TRUE(p.openable(AudioApi::Alsa, device)) << c.name;
    }
}

// Against a real sound server with a null sink (started by scripts/test.sh).
TEST(AudioDeviceOnPulse, TheProbeListsTheServersOutput) {
    if (!std::getenv("VT_TEST_PULSE")) GTEST_SKIP() << "VT_TEST_PULSE is not set";
    const AudioDeviceProbe& p = audioDeviceProbe();
    void* h = p.open(AudioApi::Pulse);
    ASSERT_NE(h, nullptr);
    bool output = false;
    for (uint32_t i = 0; i < p.device_count(h); ++i) {
        AudioDeviceInfo info;
        if (p.device_info(h, i, &info) && info.output_channels > 0 && !info.name.empty()) output = true;
    }
    p.close(h);
    EXPECT_TRUE(output);
}

// A server whose only sink went names no default sink: it lists no device
// and opens nothing, asked anew or through a handle made while the sink was
// there.
TEST(AudioDeviceOnPulse, AServerWithoutASinkListsNoDevice) {
    if (!std::getenv("VT_TEST_PULSE")) GTEST_SKIP() << "VT_TEST_PULSE is not set";
    apptest::SoundServer server({"sink_name=lone"});
    std::string why;
    ASSERT_TRUE(server.awaitSink("lone", &why)) << why;
    test::PulseServerOverride pointed(server.env().front().second);
    const AudioDeviceProbe& p = audioDeviceProbe();
    void* before = p.open(AudioApi::Pulse);
    ASSERT_NE(before, nullptr);
    EXPECT_GE(p.device_count(before), 1u);
    ASSERT_TRUE(server.pactl({"unload-module", "module-null-sink"}));

    EXPECT_EQ(p.device_count(before), 0u);
    const AudioLibrary& lib = audioLibrary();
    EXPECT_EQ(lib.default_output(before), 0u);
    const StreamSide out{0, 2, 0};
    uint32_t frames = 256;
    EXPECT_FALSE(lib.open(before, &out, nullptr, 44100, &frames, 3, nullptr, nullptr, 0));
    p.close(before);

    EXPECT_EQ(p.open(AudioApi::Pulse), nullptr);
    EXPECT_EQ(openAudioStream(autoApiOrder[0].api, defaultStreamConfig, &why), nullptr);
    EXPECT_EQ(why, "the sound server has no sink");
}

}  // namespace
}  // namespace vt
