/*
 * Tests loading WAV-family files into Sample objects and GranularSample results. Each test writes
 * files into a ScratchDir, either through libsndfile (writeWav) or as raw bytes built with le32,
 * chunk and wave. It then calls loadSample, loadSampleQuiet or loadSampleForGranular and checks
 * the shape and values returned, along with the exact line captured from stderr. Samples are
 * released with freeSample, while granular loads take memory from the allocator passed in.
 */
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
    // Zero-initialised, so every field except the three set below is 0 when the struct is handed
    // to sf_open in write mode.
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // An ASSERT inside a void helper returns only from writeWav, not from the test, so a failed
    // open shows up later as a failed load.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // Holds frames x channels floats; with 0 frames it is empty and only a header is written,
    // which the zero-frame case relies on.
    std::vector<float> data(static_cast<size_t>(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[static_cast<size_t>(i * channels + c)] = static_cast<float>(i + 1) * (c ? -1.0f : 1.0f) / 4096.0f;
    sf_writef_float(f, data.data(), frames);
    sf_close(f);
}

// Float samples round-trip exactly, which is why cases using this format have a tolerance of 0.
constexpr int kFloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// Each file loads whole, interleaved, and its line reports channels, rate and
// the float count (frames x channels).
TEST(Sample, FilesLoadInterleavedAndReportTheirShape) {
    struct Case {
        int channels, rate, frames, format;
        float tolerance;  // 16-bit files come back within one step
    };
    // The last case has no frames, so its float count is 0 and the loaded data must be null.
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
        // The float count, e.g. 2 channels x 1000 frames = 2000, which is what the log line
        // reports as samples.
        const uint64_t count = static_cast<uint64_t>(c.channels * c.frames);

        // Capture starts before the load, so the whole log line can be compared exactly.
        CaptureStderr();
        Sample* s = loadSample(path);
        EXPECT_EQ(GetCapturedStderr(), "Loaded sample: " + path + " (" + std::to_string(c.channels) + " channels, " +
                                           std::to_string(c.rate) + " Hz, " + std::to_string(count) + " samples)\n");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->len, count);
        EXPECT_EQ(s->channels, static_cast<uint32_t>(c.channels));
        EXPECT_EQ(s->sample_rate, static_cast<uint32_t>(c.rate));
        // Data is null exactly when there is nothing to hold, and never otherwise.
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
    // A 1000-frame 16-bit stereo file carries 4000 data bytes, so keeping half of the file ends
    // inside the data chunk.
    test::writeBytes(cut_in_data, bytes.data(), bytes.size() / 2);
    // The other containers of the family, cut in their data chunk too.
    std::vector<std::string> cut_files;
    for (int container : {SF_FORMAT_WAVEX, SF_FORMAT_RF64, SF_FORMAT_W64}) {
        std::string whole = dir.file("whole" + std::to_string(container));
        writeWav(whole, 2, 48000, 1000, container | SF_FORMAT_PCM_16);
        // Each container must load whole first, so the failure of its cut copy can only come from
        // the cut.
        Sample* loaded = loadSampleQuiet(whole);
        ASSERT_NE(loaded, nullptr) << container;
        freeSample(loaded);
        std::vector<uint8_t> b = test::readBytes(whole);
        cut_files.push_back(dir.file("cut" + std::to_string(container) + ".wav"));
        // Dropping the last 100 bytes leaves the file shorter than its headers declare.
        test::writeBytes(cut_files.back(), b.data(), b.size() - 100);
    }
    std::string cut_in_header = dir.file("cut_in_header.wav");
    // The first 30 bytes stop inside the format header, before any data chunk.
    test::writeBytes(cut_in_header, bytes.data(), 30);
    std::string text = dir.file("text.wav");
    // 22 is the text's length, so no terminating zero is written.
    test::writeBytes(text, "not a wave file at all", 22);
    std::string aiff = dir.file("aiff.wav");
    // An AIFF file that libsndfile itself can read, named .wav; it must still be refused, so the
    // extension does not decide the format.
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
        // The quiet variant fails on the same paths but must leave stderr empty.
        EXPECT_EQ(loadSampleQuiet(path), nullptr);
        EXPECT_EQ(GetCapturedStderr(), "");
    }
}

// ---- Chunk structure -------------------------------------------------------------

std::string le32(uint32_t v) {
    // Little-endian, low byte first: 0x12345678 becomes the bytes 78 56 34 12.
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
// A chunk with its pad byte when the size is odd.
std::string chunk(const char* id, const std::string& body, bool pad = true) {
    std::string c = std::string(id, 4) + le32(static_cast<uint32_t>(body.size())) + body;
    // RIFF chunks are padded to an even length; pad = false builds the unpadded final chunk that
    // some writers leave.
    if (pad && body.size() % 2) c += '\0';
    return c;
}
std::string wave(const std::string& chunks, int64_t size_error = 0) {
    // The RIFF size counts the "WAVE" tag plus the chunks; size_error moves the declared size,
    // e.g. 64 declares a form 64 bytes longer than the file.
    return "RIFF" + le32(static_cast<uint32_t>(4 + static_cast<int64_t>(chunks.size()) + size_error)) + "WAVE" + chunks;
}
// 16-bit mono at 44100 Hz, and four frames of it.
const std::string kFmt = chunk("fmt ", std::string("\x01\x00\x01\x00\x44\xac\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00", 16));
const std::string kData = chunk("data", std::string("\x00\x10\x00\x20\x00\x30\x00\x40", 8));

// A file reaching libsndfile 1.2's WAV reader that makes sf_open spin for
// minutes: an "INFO" chunk whose size runs far past a file that is itself
// much shorter than its RIFF size says.
const unsigned char kSpinningWav[287] = {
    0x52, 0x49, 0x46, 0x46, 0x52, 0x08, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x49, 0x4e, 0x46, 0x4f,
    0x66, 0x6d, 0x74, 0x5d, 0x32, 0x52, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x06, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xbf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x49, 0x4e, 0x46, 0x4f, 0x00, 0x01, 0x30, 0xff, 0x88, 0x01, 0x00,
    0x00, 0x57, 0x41, 0x56, 0x45, 0x49, 0x4e, 0x01, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x57, 0x41,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x52, 0x08, 0x00, 0x00, 0x57,
    0x00, 0x41, 0x56, 0x45, 0x49, 0x4e, 0x46, 0x4f, 0x66, 0x6d, 0x74, 0x5d, 0x32, 0x52, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x49, 0x4e, 0x46, 0x4f, 0x00, 0x01, 0x30, 0xff, 0x88, 0x01, 0x00,
    0x00, 0x57, 0x41, 0x56, 0x45, 0x49, 0x4e, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x56, 0x45, 0x49,
    0x4e, 0x46, 0x4f, 0x40, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x44, 0x50, 0x45, 0x41, 0x4b,
    0xad, 0x00, 0x00, 0x00, 0x0a, 0x04, 0x00, 0x20, 0x00, 0xf4, 0x07, 0x07, 0x00, 0x4c, 0x20,
};

// The chunk structure is checked before the decoder reads a file: every chunk
// and LIST sub-chunk within its parent and the file, a bounded number of them.
// Pad bytes, a missing last pad byte and bytes after the form are what
// writers do and still load.
TEST(Sample, ChunksMustFitWithinTheirParentAndTheFile) {
    std::string many;
    // 4100 empty chunks of 8 bytes each are individually well formed, so only their number can
    // make this file fail.
    for (int i = 0; i < 4100; ++i) many += chunk("junk", "");
    const struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"plain", wave(kFmt + kData), true},
        {"odd chunk with its pad byte", wave(kFmt + chunk("junk", "abc") + kData), true},
        {"LIST with odd sub-chunks", wave(kFmt + chunk("LIST", "INFO" + chunk("INAM", "abc") + chunk("ICMT", "x")) + kData),
         true},
        {"last odd chunk without its pad byte", wave(kFmt + kData + chunk("junk", "abc", false)), true},
        {"bytes after the form", wave(kFmt + kData) + "tail", true},
        {"the form longer than the file", wave(kFmt + kData, 64), false},
        {"a chunk past the end of the form", wave(kFmt + kData + "junk" + le32(0x7fffffff)), false},
        {"a LIST sub-chunk past its LIST",
         wave(kFmt + chunk("LIST", "INFO" + std::string("INAM") + le32(40) + "abc") + kData + chunk("junk", std::string(40, 'j'))),
         false},
        {"more chunks than any sound file has", wave(kFmt + many + kData), false},
        {"the spinning INFO chunk", std::string(reinterpret_cast<const char*>(kSpinningWav), sizeof(kSpinningWav)), false},
    };
    ScratchDir dir;
    // Gives each case its own file name.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("c" + std::to_string(n++) + ".wav");
        test::writeBytes(path, c.bytes.data(), c.bytes.size());
        CaptureStderr();
        Sample* s = loadSample(path);
        const std::string line = GetCapturedStderr();
        // A failure must print exactly one line; the line for a success is checked by other tests.
        EXPECT_EQ(s != nullptr, c.loads);
        if (!c.loads) {
            EXPECT_EQ(line, "Failed to load sample file: " + path + "\n");
        }
        if (s) {
            // Every case that loads carries kData's four mono 16-bit frames, so len is 4 and the
            // last value is 0x4000 / 32768 = 0.5.
            EXPECT_EQ(s->len, 4u);
            EXPECT_NEAR(s->data[3], 0x4000 / 32768.0f, 1e-6f);
        }
        // Also reached with null for the cases that failed.
        freeSample(s);
    }
}

// The other containers of the family, as libsndfile writes them, load.
TEST(Sample, EveryContainerOfTheFamilyLoads) {
    ScratchDir dir;
    // 24-bit, big-endian 16-bit, WAVEX float, RF64 and W64, which covers each container and
    // several encodings.
    for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG,
                       SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, SF_FORMAT_RF64 | SF_FORMAT_PCM_16,
                       SF_FORMAT_W64 | SF_FORMAT_PCM_16}) {
        SCOPED_TRACE(format);
        const std::string path = dir.file("f" + std::to_string(format));
        // 2 channels x 333 frames gives 666 floats; the last is frame 333 on the right channel,
        // -333/4096.
        writeWav(path, 2, 44100, 333, format);
        Sample* s = loadSampleQuiet(path);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->len, 666u);
        // One 16-bit step covers the rounding of every encoding listed.
        EXPECT_NEAR(s->data[665], -333.0f / 4096, 1.0f / 32768);
        freeSample(s);
    }
}

// An empty path gives no sample and no line, unlike a missing file, for both loaders.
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
    // The part before the zero byte names a real file; a null result shows the bytes after the
    // zero are not silently dropped.
    std::string tricky = path + std::string("\0.txt", 5);
    EXPECT_EQ(loadSampleQuiet(tricky), nullptr);
}

TEST(Sample, GranularLoadUsesTheCallersAllocator) {
    ScratchDir dir;
    std::string path = dir.file("grain.wav");
    writeWav(path, 2, 48000, 1000, kFloatWav);
    Arena arena;
    initArena(arena, processAllocator());
    // The granular data comes from this arena, so arena.destroy() releases it and no separate free
    // is needed.
    Allocator alloc = arena.allocator();

    CaptureStderr();
    GranularSample g = loadSampleForGranular(alloc, path);
    EXPECT_EQ(GetCapturedStderr(), "Loaded sample for granular: " + path + " (2 channels, 48000 Hz, 2000 samples)\n");
    EXPECT_TRUE(g.loaded);
    EXPECT_EQ(g.len, 2000u);
    // A fresh load allocates exactly its length.
    EXPECT_EQ(g.capacity, 2000u);
    EXPECT_EQ(g.channels, 2u);
    EXPECT_EQ(g.sample_rate, 48000u);
    // The last float is frame 1000 on the right channel, -1000/4096.
    EXPECT_FLOAT_EQ(g.data[1999], -1000.0f / 4096);
    arena.destroy();
}

TEST(Sample, GranularFailuresGiveTheEmptyResult) {
    ScratchDir dir;
    std::string missing = dir.file("missing.wav");
    // The empty result takes its rate from this global, which is why the test sets it to 44100
    // before checking.
    sample_rate = 44100.0f;
    CaptureStderr();
    GranularSample g = loadSampleForGranular(processAllocator(), missing);
    EXPECT_EQ(GetCapturedStderr(), "Failed to load sample file: " + missing + "\n");
    EXPECT_FALSE(g.loaded);
    EXPECT_EQ(g.data, nullptr);
    EXPECT_EQ(g.len, 0u);
    // A failed load reports one channel rather than zero.
    EXPECT_EQ(g.channels, 1u);
    EXPECT_EQ(g.sample_rate, 44100u);

    std::string path = dir.file("grain.wav");
    writeWav(path, 1, 48000, 100, kFloatWav);
    // Every allocation request returns null, so the file reads but cannot be stored, giving the
    // out-of-memory line instead of the load-failure line.
    Allocator refusing{nullptr, [](void*, size_t, size_t, bool) -> void* { return nullptr; }, nullptr};
    CaptureStderr();
    g = loadSampleForGranular(refusing, path);
    EXPECT_EQ(GetCapturedStderr(), "Failed to allocate memory for sample " + path + ": error.OutOfMemory\n");
    EXPECT_FALSE(g.loaded);
    EXPECT_EQ(g.channels, 1u);
}

}  // namespace
}  // namespace vt
