#include "nodes/common/sample.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include "nodes/common/test_files.h"
#include "engine/globals.h"

namespace vt {
namespace {

using test::ScratchDir;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Writes `frames` frames where channel c of frame i holds (i + 1) * (c ? -1 : 1) / 4096.
void writeWav(const std::string& path, int channels, int rate, int frames, int format) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<float> data(static_cast<size_t>(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[static_cast<size_t>(i * channels + c)] = static_cast<float>(i + 1) * (c ? -1.0f : 1.0f) / 4096.0f;
    sf_writef_float(f, data.data(), frames);
    sf_close(f);
}

constexpr int kFloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// Each file loads whole, interleaved, and its line reports channels, rate and
// the float count (frames x channels).
TEST(Sample, FilesLoadInterleavedAndReportTheirShape) {
    struct Case {
        int channels, rate, frames, format;
        float tolerance;  // 16-bit files come back within one step
    };
    const Case cases[] = {
        {2, 48000, 1000, kFloatWav, 0.0f},
        {1, 44100, 64, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0f / 32768},
        {1, 44100, 0, kFloatWav, 0.0f},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        std::string path = dir.file("f" + std::to_string(c.frames) + ".wav");
        SCOPED_TRACE(path);
        writeWav(path, c.channels, c.rate, c.frames, c.format);
        const uint64_t count = static_cast<uint64_t>(c.channels * c.frames);

        CaptureStderr();
        Sample* s = loadSample(path);
        EXPECT_EQ(GetCapturedStderr(), "Loaded sample: " + path + " (" + std::to_string(c.channels) + " channels, " +
                                           std::to_string(c.rate) + " Hz, " + std::to_string(count) + " samples)\n");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->len, count);
        EXPECT_EQ(s->channels, static_cast<uint32_t>(c.channels));
        EXPECT_EQ(s->sample_rate, static_cast<uint32_t>(c.rate));
        EXPECT_EQ(s->data == nullptr, count == 0);
        for (int i = 0; i < c.frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_NEAR(s->data[i * c.channels + ch], (i + 1) * (ch ? -1.0f : 1.0f) / 4096.0f, c.tolerance);
        freeSample(s);
    }
}

// Files that are missing, cut short or not WAV at all: none of them loads,
// loadSample says so in one line and loadSampleQuiet says nothing.
TEST(Sample, UnreadableFilesFailWithOneLine) {
    ScratchDir dir;
    std::string good = dir.file("good.wav");
    writeWav(good, 2, 48000, 1000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::vector<uint8_t> bytes = test::readBytes(good);

    std::string cut_in_data = dir.file("cut_in_data.wav");
    test::writeBytes(cut_in_data, bytes.data(), bytes.size() / 2);
    // The other containers of the family, cut in their data chunk too.
    std::vector<std::string> cut_files;
    for (int container : {SF_FORMAT_WAVEX, SF_FORMAT_RF64, SF_FORMAT_W64}) {
        std::string whole = dir.file("whole" + std::to_string(container));
        writeWav(whole, 2, 48000, 1000, container | SF_FORMAT_PCM_16);
        Sample* loaded = loadSampleQuiet(whole);
        ASSERT_NE(loaded, nullptr) << container;
        freeSample(loaded);
        std::vector<uint8_t> b = test::readBytes(whole);
        cut_files.push_back(dir.file("cut" + std::to_string(container) + ".wav"));
        test::writeBytes(cut_files.back(), b.data(), b.size() - 100);
    }
    std::string cut_in_header = dir.file("cut_in_header.wav");
    test::writeBytes(cut_in_header, bytes.data(), 30);
    std::string text = dir.file("text.wav");
    test::writeBytes(text, "not a wave file at all", 22);
    std::string aiff = dir.file("aiff.wav");
    writeWav(aiff, 1, 44100, 100, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);

    std::vector<std::string> paths = {dir.file("missing.wav"), cut_in_data, cut_in_header, text, aiff,
                                      dir.path.string()};
    paths.insert(paths.end(), cut_files.begin(), cut_files.end());
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        CaptureStderr();
        EXPECT_EQ(loadSample(path), nullptr);
        EXPECT_EQ(GetCapturedStderr(), "Failed to load sample file: " + path + "\n");
        CaptureStderr();
        EXPECT_EQ(loadSampleQuiet(path), nullptr);
        EXPECT_EQ(GetCapturedStderr(), "");
    }
}

TEST(Sample, EmptyPathIsNoneWithoutALine) {
    CaptureStderr();
    EXPECT_EQ(loadSample(""), nullptr);
    GranularSample g = loadSampleForGranular(processAllocator(), "");
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_FALSE(g.loaded);
}

TEST(Sample, PathWithAZeroByteInsideNamesNoFile) {
    ScratchDir dir;
    std::string path = dir.file("a.wav");
    writeWav(path, 1, 44100, 10, kFloatWav);
    std::string tricky = path + std::string("\0.txt", 5);
    EXPECT_EQ(loadSampleQuiet(tricky), nullptr);
}

TEST(Sample, GranularLoadUsesTheCallersAllocator) {
    ScratchDir dir;
    std::string path = dir.file("grain.wav");
    writeWav(path, 2, 48000, 1000, kFloatWav);
    Arena arena;
    initArena(arena, processAllocator());
    Allocator alloc = arena.allocator();

    CaptureStderr();
    GranularSample g = loadSampleForGranular(alloc, path);
    EXPECT_EQ(GetCapturedStderr(), "Loaded sample for granular: " + path + " (2 channels, 48000 Hz, 2000 samples)\n");
    EXPECT_TRUE(g.loaded);
    EXPECT_EQ(g.len, 2000u);
    EXPECT_EQ(g.capacity, 2000u);
    EXPECT_EQ(g.channels, 2u);
    EXPECT_EQ(g.sample_rate, 48000u);
    EXPECT_FLOAT_EQ(g.data[1999], -1000.0f / 4096);
    arena.destroy();
}

TEST(Sample, GranularFailuresGiveTheEmptyResult) {
    ScratchDir dir;
    std::string missing = dir.file("missing.wav");
    sample_rate = 44100.0f;
    CaptureStderr();
    GranularSample g = loadSampleForGranular(processAllocator(), missing);
    EXPECT_EQ(GetCapturedStderr(), "Failed to load sample file: " + missing + "\n");
    EXPECT_FALSE(g.loaded);
    EXPECT_EQ(g.data, nullptr);
    EXPECT_EQ(g.len, 0u);
    EXPECT_EQ(g.channels, 1u);
    EXPECT_EQ(g.sample_rate, 44100u);

    std::string path = dir.file("grain.wav");
    writeWav(path, 1, 48000, 100, kFloatWav);
    Allocator refusing{nullptr, [](void*, size_t, size_t, bool) -> void* { return nullptr; }, nullptr};
    CaptureStderr();
    g = loadSampleForGranular(refusing, path);
    EXPECT_EQ(GetCapturedStderr(), "Failed to allocate memory for sample " + path + ": error.OutOfMemory\n");
    EXPECT_FALSE(g.loaded);
    EXPECT_EQ(g.channels, 1u);
}

}  // namespace
}  // namespace vt
