// The Settings dialog over the program's own probe, as start-up installs it:
// the devices come from the audio library table in use (here a stand-in)
// and "Apply" writes "data/program/settings.json" under the working folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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

struct SettingsDialogWiring : SettingsDialogFixture {
    std::filesystem::path kept_dir = std::filesystem::current_path();
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("vt_settings_dialog_" + std::to_string(::getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());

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
    listAudioDevices(e);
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

TEST_F(SettingsDialogWiring, AWriteThatFailsIsShownForFourSeconds) {
    std::filesystem::create_directories(std::filesystem::path(kAudioSettingsPath) / "kept");
    listAudioDevices(e);
    step();
    clickButton("Apply");
    EXPECT_TRUE(drawn("Failed to save settings"));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(kAudioSettingsPath) / "kept"));
    for (int i = 0; i < 236; ++i) step();
    EXPECT_TRUE(drawn("Failed to save settings"));
    for (int i = 0; i < 8; ++i) step();
    EXPECT_FALSE(drawn("Failed to save settings"));
    EXPECT_TRUE(e.settings_dialog.open);
}

}  // namespace
}  // namespace vt::test
