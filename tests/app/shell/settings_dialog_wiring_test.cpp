// The Settings dialog over the program's own probe, as start-up installs it:
// the devices come from the audio library table in use (here a stand-in)
// and "Apply" writes "data/program/settings.json" under the working folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/audio/device_probe.h"
#include "app/audio/settings.h"
#include "app/audio/stream.h"
#include "editor/settings_dialog_test_support.h"

namespace vt::test {
namespace {

int destroyed = 0;
int handle_token = 0;

// ALSA has three devices; PulseAudio has none; this build has no JACK.
const AudioLibrary kLibrary{
    .create = [](int api) -> void* { return api == autoApiOrder[1].api ? &handle_token : nullptr; },
    .destroy = [](void*) { ++destroyed; },
    .compiled = [](int api) { return api != autoApiOrder[2].api; },
    .device_count = [](void*) { return 3u; },
    .device_info =
        [](void*, uint32_t i, AudioDeviceInfo* out) {
            static const AudioDeviceInfo kDevices[3] = {{"Speakers", 2, 0}, {"Headset", 2, 1}, {"Line In", 0, 2}};
            *out = kDevices[i];
            return true;
        },
};

// The same ALSA, its sound server frozen: the device count waits until the
// test lets it answer.
std::shared_future<void> server_answers;
const AudioLibrary kFrozenServer{
    .create = kLibrary.create,
    .destroy = kLibrary.destroy,
    .compiled = kLibrary.compiled,
    .device_count =
        [](void* h) {
            server_answers.wait();
            return kLibrary.device_count(h);
        },
    .device_info = kLibrary.device_info,
};

// PulseAudio lists one device but opens no stream; ALSA opens any.
int pulse_token = 0, alsa_token = 0;
const AudioLibrary kBusyPulse{
    .create = [](int api) -> void* {
        return api == autoApiOrder[0].api ? &pulse_token : api == autoApiOrder[1].api ? &alsa_token : nullptr;
    },
    .default_output = [](void*) { return 0u; },
    .default_input = [](void*) { return 0u; },
    .open = [](void* h, const StreamSide*, const StreamSide*, uint32_t, uint32_t*, uint32_t, StreamCallbackFn, void*,
               int) {
        return h == &alsa_token;
    },
    .start = [](void*) { return true; },
    .is_open = [](void*) { return true; },
    .stop = [](void*) {},
    .close = [](void*) {},
    .destroy = [](void*) {},
    .device_count = [](void*) { return 1u; },
    .device_info =
        [](void*, uint32_t, AudioDeviceInfo* out) {
            *out = {"Speakers", 2, 2};
            return true;
        },
    .error = [](void*) -> const char* { return "Device is busy."; },
};

// No PulseAudio server; ALSA lists a device it cannot describe or open; JACK
// lists its `system` and, once the stream is open on it, the stream's own
// client, as the library lists every JACK client with audio ports.
int jack_alsa_token = 0, jack_token = 0;
bool jack_stream_open = false;
const AudioLibrary kJackAlone{
    .create = [](int api) -> void* {
        return api == autoApiOrder[1].api ? &jack_alsa_token : api == autoApiOrder[2].api ? &jack_token : nullptr;
    },
    .default_output = [](void*) { return 0u; },
    .default_input = [](void*) { return 0u; },
    .open = [](void* h, const StreamSide*, const StreamSide*, uint32_t, uint32_t*, uint32_t, StreamCallbackFn, void*,
               int) { return jack_stream_open = h == &jack_token; },
    .start = [](void*) { return true; },
    .is_open = [](void* h) { return h == &jack_token && jack_stream_open; },
    .stop = [](void*) {},
    .close = [](void*) { jack_stream_open = false; },
    .destroy = [](void*) {},
    .device_count = [](void* h) { return h == &jack_token ? (jack_stream_open ? 2u : 1u) : 1u; },
    .device_info =
        [](void* h, uint32_t i, AudioDeviceInfo* out) {
            if (h != &jack_token) return false;
            *out = {i == 0 ? "system" : "RtApiJack", 2, 2};
            return true;
        },
};

struct SettingsDialogWiring : SettingsDialogFixture {
    std::filesystem::path kept_dir = std::filesystem::current_path();
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("vt_settings_dialog_" + std::to_string(::getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    size_t kept_block_size = block_size;
    float kept_sample_rate = sample_rate;

    void SetUp() override {
        SettingsDialogFixture::SetUp();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        destroyed = 0;
        setAudioLibrary(&kLibrary);
        setAudioDeviceProbe(&audioDeviceProbe());
    }
    void TearDown() override {
        closeAudioStream();
        block_size = kept_block_size;
        sample_rate = kept_sample_rate;
        setAudioLibrary(nullptr);
        std::filesystem::current_path(kept_dir);
        std::filesystem::remove_all(dir);
        SettingsDialogFixture::TearDown();
    }

    static std::string fileText(const char* path) {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
};

TEST_F(SettingsDialogWiring, ListsTheLibrarysDevicesAndWritesTheSettingsFile) {
    openDialog();
    const SettingsDialog& d = e.settings_dialog;
    ASSERT_EQ(d.apis, (std::vector<AudioApi>{AudioApi::Auto, AudioApi::Pulse, AudioApi::Alsa}));
    ASSERT_EQ(d.outputs.size(), 2u);
    EXPECT_EQ(d.outputs[0].name, "Speakers");
    EXPECT_EQ(d.outputs[1].name, "Headset");
    ASSERT_EQ(d.inputs.size(), 2u);
    EXPECT_EQ(d.inputs[0].name, "Headset");
    EXPECT_EQ(d.inputs[1].index, 2u);
    EXPECT_EQ(destroyed, 2);  // each instance given back

    step();
    choose(292, 4);  // 96000
    choose(332, 1);  // 128
    choose(172, 1);  // 4 outputs
    choose(252, 0);  // 2 inputs
    ASSERT_FALSE(std::filesystem::exists("data"));
    clickButton("Apply");
    EXPECT_EQ(fileText(kAudioSettingsPath), R"({"sample_rate":96000,"buffer_size":128,"channels":4,"input_channels":2})");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("data/program"), {}), 1);
    auto back = loadAudioSettings();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sample_rate, 96000u);
    EXPECT_EQ(back->buffer_size, 128u);
    EXPECT_EQ(back->channels, 4u);
    EXPECT_EQ(back->input_channels, 2u);
    EXPECT_TRUE(drawn("Settings saved - restart to apply"));
}

// A sound server that does not answer holds the listing, not the window: the
// dialog opens at once with "Default", says after the limit that the server
// does not answer, and fills its lists in when it does.
TEST_F(SettingsDialogWiring, ListsFromAServerThatDoesNotAnswerComeWhenItDoes) {
    std::promise<void> answer;
    server_answers = answer.get_future().share();
    setAudioLibrary(&kFrozenServer);
    listAudioDevices(e);
    const SettingsDialog& d = e.settings_dialog;
    ASSERT_TRUE(d.open);
    ASSERT_EQ(d.outputs.size(), 1u);
    EXPECT_EQ(d.outputs[0].name, "Default");
    step();
    EXPECT_TRUE(drawn("Listing the devices..."));
    const int limit_frames = static_cast<int>(kServerAnswerNs / 1'000'000'000 * 60);
    for (int i = 0; i < limit_frames + 10; ++i) step();
    EXPECT_TRUE(drawn("The sound server does not answer; the devices come when it does"));
    EXPECT_TRUE(d.open);
    answer.set_value();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!d.lists_built && std::chrono::steady_clock::now() < until) step();
    ASSERT_TRUE(d.lists_built);
    ASSERT_EQ(d.outputs.size(), 2u);
    EXPECT_EQ(d.outputs[0].name, "Speakers");
    EXPECT_EQ(d.outputs[1].name, "Headset");
    EXPECT_EQ(destroyed, 2);
    step();
    EXPECT_FALSE(drawn("The sound server does not answer; the devices come when it does"));
}

// The dialog shows that the write failed; the log says which file and why:
// a folder in the file's place, or a plain file in its folder's.
TEST_F(SettingsDialogWiring, AWriteThatFailsIsShownForFourSeconds) {
    namespace fs = std::filesystem;
    const fs::path file = kAudioSettingsPath, folder = file.parent_path();
    const struct {
        fs::path in_the_way;
        bool is_folder;
        const char* why;
    } cases[] = {{file / "kept", true, "IsDir"}, {folder, false, "NotDir"}};
    openDialog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fs::create_directories(c.in_the_way.parent_path());
        if (c.is_folder) fs::create_directory(c.in_the_way);
        else std::ofstream(c.in_the_way) << "kept";
        step();
        ::testing::internal::CaptureStderr();
        clickButton("Apply");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string("error: Failed to save settings: data/program/settings.json: ") + c.why + "\n");
        EXPECT_TRUE(drawn("Failed to save settings"));
        EXPECT_EQ(fs::is_directory(c.in_the_way), c.is_folder);
        EXPECT_TRUE(fs::exists(c.in_the_way));
        for (int i = 0; i < 236; ++i) step();
        EXPECT_TRUE(drawn("Failed to save settings"));
        for (int i = 0; i < 8; ++i) step();
        EXPECT_FALSE(drawn("Failed to save settings"));
        EXPECT_TRUE(e.settings_dialog.open);
        fs::remove_all("data");
    }
}

// A file the next start reads, with a device name so long that the four
// number keys "Apply" adds would take it past what the reader takes: the save
// is refused as a failure and the old file stays, so the next start still
// reads it.
TEST_F(SettingsDialogWiring, ApplyNeverWritesAFileTheNextStartRefuses) {
    const std::string old = R"({"output_device":")" + std::string(4012, 'd') + R"("})";
    ASSERT_EQ(old.size(), 4032u);
    std::filesystem::create_directories("data/program");
    std::ofstream(kAudioSettingsPath, std::ios::binary) << old;
    e.settings = loadAudioSettings().value();
    openDialog();
    step();
    ::testing::internal::CaptureStderr();
    clickButton("Apply");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "error: Failed to save settings: data/program/settings.json: FileTooBig\n");
    EXPECT_TRUE(drawn("Failed to save settings"));
    EXPECT_EQ(fileText(kAudioSettingsPath), old);
    auto back = loadAudioSettings();
    ASSERT_TRUE(back) << errorName(back.error());
    EXPECT_EQ(back->output_device, std::string(4012, 'd'));
}

// Start-up could not open the saved settings (PulseAudio is busy) and runs
// the defaults on ALSA: the dialog shows the file, and "Apply" after the
// sample rate alone was moved writes the file back with that one change.
TEST_F(SettingsDialogWiring, AfterAFallbackApplyWritesOnlyWhatTheUserChanged) {
    setAudioLibrary(&kBusyPulse);
    std::filesystem::create_directories("data/program");
    std::ofstream(kAudioSettingsPath) << R"({"buffer_size":512,"audio_api":"pulse","output_device":"Speakers"})";
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(openAudioDevice(), Error::None);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(log.find("Audio: API=ALSA, sample_rate=44100, buffer=256 frames"), std::string::npos) << log;
    e.settings = loadAudioSettings().value();
    openDialog();
    step();
    EXPECT_TRUE(drawn("Current: 44100Hz / 256 samples / alsa"));
    EXPECT_TRUE(drawn("The saved settings did not open; the fields show them"));
    EXPECT_TRUE(drawn("512"));
    EXPECT_TRUE(drawn("PulseAudio"));
    choose(292, 2);  // 48000
    clickButton("Apply");
    EXPECT_EQ(fileText(kAudioSettingsPath),
              R"({"sample_rate":48000,"buffer_size":512,"channels":2,"input_channels":2,"audio_api":"pulse",)"
              R"("output_device":"Speakers"})");
}

// With no sound server and no settings file, "auto" opens JACK: the dialog
// lists JACK's devices, and of them only those a stream can open (`system`,
// not the stream's own client).
TEST_F(SettingsDialogWiring, AutoOnJackListsJacksDevicesAndNotTheStreamsOwnClient) {
    setAudioLibrary(&kJackAlone);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(openAudioDevice(), Error::None);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(log.find("Audio: API=JACK, sample_rate=44100"), std::string::npos) << log;
    openDialog();
    step();
    EXPECT_TRUE(drawn("Current: 44100Hz / 256 samples / jack"));
    const SettingsDialog& d = e.settings_dialog;
    auto names = [](const std::vector<AudioDeviceEntry>& list) {
        std::vector<std::string> out;
        for (const AudioDeviceEntry& x : list) out.push_back(x.name);
        return out;
    };
    EXPECT_EQ(names(d.outputs), std::vector<std::string>{"system"});
    EXPECT_EQ(names(d.inputs), std::vector<std::string>{"system"});
    EXPECT_TRUE(drawn("system"));
}

}  // namespace
}  // namespace vt::test
