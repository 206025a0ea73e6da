/*
 * Tests the SoundFont wrapper on a font from buildTinySf2: loading and preset lookup, building
 * indexed preset name lists, rendering notes into interleaved stereo blocks, and a one-line
 * failure report. The fixture sets the global sample_rate to 48000 and writes a four-preset font
 * whose last preset has no name. Each test opens the font through loadSoundFont or soundFontOpen
 * and closes it with soundFontClose.
 */
#include "nodes/common/soundfont.h"

#include <gtest/gtest.h>

#include <cmath>

#include "nodes/common/sf2_builder.h"
#include "nodes/common/test_files.h"
#include "engine/globals.h"

namespace vt {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct SoundFontTest : testing::Test {
    test::ScratchDir dir;
    // Declared after dir, so dir is constructed first and file() can name a path inside it.
    std::string path = dir.file("tiny.sf2");

    void SetUp() override {
        sample_rate = 48000.0f;
        std::vector<uint8_t> sf2 = test::buildTinySf2({"Sine", "Sine Too", "Third", ""});
        test::writeBytes(path, sf2.data(), sf2.size());
    }
};

// The peak of `blocks` rendered blocks of 64 frames, left and right apart.
std::pair<float, float> renderPeaks(SoundFont* sf, int blocks) {
    // 64 interleaved stereo frames, left at even indices and right at odd ones.
    float buffer[2 * 64];
    float left = 0, right = 0;
    for (int b = 0; b < blocks; ++b) {
        soundFontRender(sf, buffer, 64);
        for (int i = 0; i < 64; ++i) {
            left = std::max(left, std::fabs(buffer[2 * i]));
            right = std::max(right, std::fabs(buffer[2 * i + 1]));
        }
    }
    return {left, right};
}

TEST_F(SoundFontTest, ListsItsPresetsByIndexWithQuestionMarksForNoName) {
    CaptureStderr();
    SoundFont* sf = loadSoundFont(path);
    EXPECT_EQ(GetCapturedStderr(), "Loaded SoundFont: " + path + "\n");
    ASSERT_NE(sf, nullptr);
    // The unnamed preset still counts, which gives four presets.
    ASSERT_EQ(soundFontPresetCount(sf), 4);
    EXPECT_STREQ(soundFontPresetName(sf, 0), "Sine");
    // An unnamed preset and an index past the end both give null.
    EXPECT_EQ(soundFontPresetName(sf, 3), nullptr);
    EXPECT_EQ(soundFontPresetName(sf, 4), nullptr);

    PresetNames lists;
    uint32_t count = static_cast<uint32_t>(soundFontPresetCount(sf));
    // count is passed by reference and holds 4 after the call.
    soundFontBuildPresetNames(lists, count, sf);
    ASSERT_EQ(lists.count, 4u);
    EXPECT_EQ(count, 4u);
    const char* expected[] = {"0: Sine", "1: Sine Too", "2: Third", "3: ???"};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(lists.names[i], expected[i]);
        // The option entries point at the same strings as names; they are not copies.
        EXPECT_EQ(lists.options[i], lists.names[i]);
    }
    // Rebuilding replaces the lists; no presets leaves them empty.
    uint32_t none = 0;
    soundFontBuildPresetNames(lists, none, sf);
    EXPECT_EQ(lists.count, 0u);
    EXPECT_EQ(lists.names, nullptr);
    soundFontFreePresetNames(lists);
    soundFontClose(sf);
}

TEST_F(SoundFontTest, NoteSoundsAndFallsSilentAfterAllNotesOff) {
    SoundFont* sf = soundFontOpen(path.c_str(), SoundFontOutput{48000, 0.0f, 64});
    ASSERT_NE(sf, nullptr);
    soundFontSetPreset(sf, 0, 1);
    // Nothing sounds before a note is started.
    EXPECT_EQ(renderPeaks(sf, 4).first, 0.0f);

    soundFontNoteOn(sf, 0, 60, 1.0f);
    auto [left, right] = renderPeaks(sf, 20);
    EXPECT_GT(left, 0.05f);
    EXPECT_GT(right, 0.05f);

    soundFontNotesOffAll(sf);
    // 100 blocks of 64 frames, 6400 frames or about 133 ms at 48 kHz, let the released voice die
    // out; the peaks returned are discarded.
    renderPeaks(sf, 100);
    EXPECT_EQ(renderPeaks(sf, 4).first, 0.0f);

    // A note-off releases only its own key.
    soundFontNoteOn(sf, 0, 60, 1.0f);
    soundFontNoteOn(sf, 0, 67, 1.0f);
    soundFontNoteOff(sf, 0, 60);
    renderPeaks(sf, 100);
    // Key 67 is still held, so sound remains after key 60 is released.
    EXPECT_GT(renderPeaks(sf, 4).first, 0.05f);
    soundFontClose(sf);
}

TEST_F(SoundFontTest, BrokenFilesFailWithOneLine) {
    std::vector<uint8_t> bytes = test::readBytes(path);
    std::string cut = dir.file("cut.sf2");
    test::writeBytes(cut, bytes.data(), bytes.size() / 2);
    std::string text = dir.file("text.sf2");
    test::writeBytes(text, "this is no soundfont", 20);
    std::string riff_only = dir.file("riff_only.sf2");
    // The first 12 bytes are the RIFF tag, size and form type alone, with no chunks after them.
    test::writeBytes(riff_only, bytes.data(), 12);

    for (const std::string& p : {cut, text, riff_only, dir.file("missing.sf2")}) {
        SCOPED_TRACE(p);
        CaptureStderr();
        EXPECT_EQ(loadSoundFont(p), nullptr);
        EXPECT_EQ(GetCapturedStderr(), "Failed to load SoundFont: " + p + "\n");
    }
    CaptureStderr();
    // An empty path fails without writing a line.
    EXPECT_EQ(loadSoundFont(""), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vt
