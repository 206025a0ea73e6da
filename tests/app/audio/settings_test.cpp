/*
 * Checks the audio settings file end to end. parseAudioSettings is tested on text in memory: the
 * values it reads, the defaults for absent keys, the Error each fault gives and, through
 * SettingsFault, where the fault lies. audioSettingsText and saveAudioSettings are checked for the
 * exact text written and for what a failed write leaves behind, and loadAudioSettings for reading
 * the file from disk. usableAudioSettings is checked for the clamping it does and the warnings it
 * prints. The file tests share the SettingsFile fixture, which gives each test an empty folder of
 * its own and removes it afterwards.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/audio/settings.h"
#include "engine/fifo_support.h"

namespace vt {
namespace {

TEST(AudioSettingsFile, ReadsKeysAndReportsFaults) {
    struct Case {
        std::string text;
        Result<AudioSettings> want;
    };
    // Arguments follow the field order that the checks below use: sample_rate, buffer_size,
    // channels, input_channels. The row for {} shows the defaults a missing key gets: 44100, 256,
    // 2, 2.
    auto settings = [](uint32_t rate, uint32_t buffer, uint32_t out, uint32_t in) {
        return Result<AudioSettings>(AudioSettings{rate, buffer, out, in});
    };
    auto error = [](Error e) { return Result<AudioSettings>(std::unexpected(e)); };
    // The bounds of an unsigned 32-bit value: 4294967295 is read and 4294967296 overflows. A
    // negative number is Overflow, not a token error. A whole number written with ".0" is
    // accepted, while 44100.5 is InvalidNumber. A repeated unknown key is skipped, but a repeated
    // known key is DuplicateField.
    const Case cases[] = {
        {R"({"channels":4})", settings(44100, 256, 4, 2)},
        {R"({})", settings(44100, 256, 2, 2)},
        {R"({"sample_rate":48000,"buffer_size":512,"channels":8,"input_channels":6})", settings(48000, 512, 8, 6)},
        {R"({"theme":{"a":[1,-2.5,"x"]},"extra":-1,"buffer_size":128})", settings(44100, 128, 2, 2)},
        {R"({"extra":1,"extra":2})", settings(44100, 256, 2, 2)},  // unknown keys are skipped
        {R"({"sample_rate":44100.0})", settings(44100, 256, 2, 2)},
        {R"({"channels":4294967295})", settings(44100, 256, 4294967295u, 2)},
        {R"({"channels":2,"channels":4})", error(Error::DuplicateField)},
        {R"([1,2])", error(Error::UnexpectedToken)},
        {R"(44100)", error(Error::UnexpectedToken)},
        {R"({"channels":"4"})", error(Error::UnexpectedToken)},
        {R"({"channels":null})", error(Error::UnexpectedToken)},
        {R"({"channels":[4]})", error(Error::UnexpectedToken)},
        {R"({"channels":4)", error(Error::UnexpectedToken)},
        {R"({"channels":4} x)", error(Error::UnexpectedToken)},
        {"", error(Error::UnexpectedToken)},
        {R"({"channels":-1})", error(Error::Overflow)},
        {R"({"channels":4294967296})", error(Error::Overflow)},
        {R"({"channels":1e30})", error(Error::Overflow)},
        {R"({"channels":123456789012345678901234567890})", error(Error::Overflow)},
        {R"({"sample_rate":44100.5})", error(Error::InvalidNumber)},
        // The parser would stop at a NUL byte as at the end of the text.
        {std::string("{\"channels\":4}\0{\"x", 18), error(Error::SyntaxError)},
        {std::string("123\0", 4), error(Error::SyntaxError)},
    };
    for (const Case& c : cases) {
        auto got = parseAudioSettings(c.text);
        // Asserted first, so that error() and the values are only read from whichever side the
        // Result actually holds.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (!got) {
            // Errors are compared through errorName, so a mismatch prints readable names instead
            // of enum numbers.
            EXPECT_STREQ(errorName(got.error()), errorName(c.want.error())) << c.text;
            continue;
        }
        EXPECT_EQ(got->sample_rate, c.want->sample_rate) << c.text;
        EXPECT_EQ(got->buffer_size, c.want->buffer_size) << c.text;
        EXPECT_EQ(got->channels, c.want->channels) << c.text;
        EXPECT_EQ(got->input_channels, c.want->input_channels) << c.text;
    }
}

// The back-end and the devices chosen in the Settings dialog: read by name
// beside the four numbers, and written only when chosen.
TEST(AudioSettingsFile, TheChosenBackEndAndDevicesAreKeptByName) {
    struct Case {
        std::string text;
        AudioApi api;
        std::string output, input;
        Error error = Error::None;
    };
    // audio_api takes the names "auto", "alsa" and "jack", and any other name is UnexpectedToken.
    // An empty device name is read as no device. Escaped quotes inside a device name come back
    // unescaped.
    const Case cases[] = {
        {R"({"channels":4})", AudioApi::Auto, "", ""},
        {R"({"audio_api":"alsa","output_device":"hw:1 \"USB\"","input_device":"Mic"})", AudioApi::Alsa,
         "hw:1 \"USB\"", "Mic"},
        {R"({"audio_api":"jack"})", AudioApi::Jack, "", ""},
        {R"({"audio_api":"auto","output_device":""})", AudioApi::Auto, "", ""},
        {R"({"audio_api":"bogus"})", AudioApi::Auto, "", "", Error::UnexpectedToken},
        {R"({"audio_api":2})", AudioApi::Auto, "", "", Error::UnexpectedToken},
        {R"({"output_device":3})", AudioApi::Auto, "", "", Error::UnexpectedToken},
        {R"({"input_device":["Mic"]})", AudioApi::Auto, "", "", Error::UnexpectedToken},
        {R"({"output_device":"a","output_device":"b"})", AudioApi::Auto, "", "", Error::DuplicateField},
    };
    for (const Case& c : cases) {
        auto got = parseAudioSettings(c.text);
        if (c.error != Error::None) {
            ASSERT_FALSE(got) << c.text;
            EXPECT_EQ(got.error(), c.error) << c.text;
            continue;
        }
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(got->api, c.api) << c.text;
        EXPECT_EQ(got->output_device, c.output) << c.text;
        EXPECT_EQ(got->input_device, c.input) << c.text;
    }

    // With api left at Auto and both device names empty, only the four number keys are written.
    AudioSettings chosen{48000, 512, 2, 2};
    EXPECT_EQ(audioSettingsText(chosen), R"({"sample_rate":48000,"buffer_size":512,"channels":2,"input_channels":2})");
    chosen.api = AudioApi::Pulse;
    chosen.output_device = "Speakers \"A\"";
    // The chosen api and output device follow the four numbers, with the quotes in the name
    // escaped. The empty input_device is left out.
    EXPECT_EQ(audioSettingsText(chosen), R"({"sample_rate":48000,"buffer_size":512,"channels":2,"input_channels":2,)"
                                         R"("audio_api":"pulse","output_device":"Speakers \"A\""})");
    chosen.input_device = "Mic";
    // A round trip through text shows that what the writer escapes, the reader takes back
    // unchanged.
    auto back = parseAudioSettings(audioSettingsText(chosen));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->api, AudioApi::Pulse);
    EXPECT_EQ(back->output_device, "Speakers \"A\"");
    EXPECT_EQ(back->input_device, "Mic");
    EXPECT_EQ(back->sample_rate, 48000u);
}

// What the user reads: the file, where in it, the error and the key involved.
TEST(AudioSettingsFile, ErrorsSayWhereAndWhichKey) {
    struct Case {
        std::string text, line;
    };
    const Case cases[] = {
        {"{\n  \"channels\": 2,\n  \"sample_rate\": 1,\n  \"sample_rate\": 2\n}",
         R"(s.json: line 4, column 3: DuplicateField ("sample_rate"))"},
        {"{\"buffer_size\": -1}", R"(s.json: line 1, column 2: Overflow ("buffer_size"))"},
        {"{\"extra\": 1,\n \"channels\": 2.5}", R"(s.json: line 2, column 2: InvalidNumber ("channels"))"},
        {"{\"channels\": \"4\"}", R"(s.json: line 1, column 2: UnexpectedToken ("channels"))"},
        {"{\"channels\": 4,\n\n  oops}", "s.json: line 3, column 3: UnexpectedToken"},
        {"[1]", "s.json: line 1, column 1: UnexpectedToken"},
        {"{\"channels\": 4", "s.json: line 1, column 15: UnexpectedToken"},
        {std::string("{\"channels\": 4}\n \0junk", 22), "s.json: line 2, column 2: SyntaxError"},
        {"{\"audio_api\": \"bogus\"}", R"(s.json: line 1, column 2: UnexpectedToken ("audio_api"))"},
        {"{\"input_device\": \"a\",\n\"input_device\": \"b\"}",
         R"(s.json: line 2, column 1: DuplicateField ("input_device"))"},
    };
    for (const Case& c : cases) {
        SettingsFault where;
        auto got = parseAudioSettings(c.text, &where);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(settingsErrorText("s.json", got.error(), where), c.line) << c.text;
    }
    // A fault with no position in the text gives only the file name and the error.
    EXPECT_EQ(settingsErrorText("s.json", Error::FileTooBig, SettingsFault{}), "s.json: FileTooBig");
}

class SettingsFile : public ::testing::Test {
protected:
    // The process id and the test name keep the folders of concurrent runs and of different tests
    // apart.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("vt_settings_" + std::to_string(::getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string path = (dir / "settings.json").string();

    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Binary mode writes the bytes as given. The temporary stream is closed at the end of the
    // statement, so the file is complete before the next call reads it.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string read() {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    // Counts every entry in the folder. A count of 1 means nothing besides settings.json is left
    // there.
    size_t filesInDir() {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
    }
};

TEST_F(SettingsFile, WrittenAsOneMinifiedObjectThatReadsBack) {
    ASSERT_EQ(saveAudioSettings({96000, 128, 4, 2}, path.c_str()), Error::None);
    const std::string text = read();
    EXPECT_EQ(text, R"({"sample_rate":96000,"buffer_size":128,"channels":4,"input_channels":2})");
    // 71 bytes: no spaces and no trailing newline.
    EXPECT_EQ(text.size(), 71u);

    const AudioSettings cases[] = {{22050, 64, 16, 16}, {192000, 1024, 2, 14}, {44100, 256, 2, 2}};
    for (const AudioSettings& c : cases) {
        // The old file holds a key the writer does not know ("theme"). The reload shows only the
        // saved numbers, and the exact-text check above shows that no unknown key is written.
        write(R"({"sample_rate":48000,"theme":"dark"})");  // replaced whole
        ASSERT_EQ(saveAudioSettings(c, path.c_str()), Error::None);
        auto back = loadAudioSettings(path.c_str());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->sample_rate, c.sample_rate);
        EXPECT_EQ(back->buffer_size, c.buffer_size);
        EXPECT_EQ(back->channels, c.channels);
        EXPECT_EQ(back->input_channels, c.input_channels);
    }
    EXPECT_EQ(filesInDir(), 1u);  // no temporary file left beside it
}

TEST_F(SettingsFile, WritingMakesTheMissingFolders) {
    const std::string nested = (dir / "data" / "program" / "settings.json").string();
    ASSERT_EQ(saveAudioSettings({48000, 512, 2, 2}, nested.c_str()), Error::None);
    auto back = loadAudioSettings(nested.c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sample_rate, 48000u);
}

TEST_F(SettingsFile, AFailedWriteLeavesTheOldFileWhole) {
    const std::string old = R"({"sample_rate":48000,"buffer_size":512,"channels":2,"input_channels":2})";
    write(old);
    // A file size limit below the new text makes the write fail for any
    // user, root included; the signal it raises is ignored so the write
    // reports the failure instead.
    rlimit kept{};
    // The current limit is kept so it can be restored after the one save.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &kept), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = kept;
    // 16 bytes is well below the 71-byte text the save has to write.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Error e = saveAudioSettings({96000, 128, 4, 2}, path.c_str());
    // The limit and the signal handler are restored before any check, so they touch only this one
    // save.
    setrlimit(RLIMIT_FSIZE, &kept);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_NE(e, Error::None);
    EXPECT_EQ(read(), old);
    EXPECT_EQ(filesInDir(), 1u);

    // A folder where the file should be.
    std::filesystem::remove(path);
    // A folder with a child in the file's place: the save has to fail and leave the folder and its
    // contents as they were.
    std::filesystem::create_directories(std::filesystem::path(path) / "inside");
    EXPECT_NE(saveAudioSettings({96000, 128, 4, 2}, path.c_str()), Error::None);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(path) / "inside"));
    EXPECT_EQ(filesInDir(), 1u);
}

// The settings folder cannot be made where a plain file has its name: the
// save says so by name and leaves the file as it was; a start with it reads
// the defaults, as there can be no settings file there.
TEST_F(SettingsFile, AFileInThePlaceOfItsFolderIsNotDir) {
    const std::filesystem::path program = dir / "data" / "program";
    std::filesystem::create_directories(program.parent_path());
    // A plain file named "program" stands where the save would need a folder.
    std::ofstream(program) << "x";
    const std::string nested = (program / "settings.json").string();
    EXPECT_EQ(saveAudioSettings({48000, 512, 2, 2}, nested.c_str()), Error::NotDir);
    EXPECT_TRUE(std::filesystem::is_regular_file(program));
    auto back = loadAudioSettings(nested.c_str());
    ASSERT_TRUE(back);
    // 44100 is the default, so the load found no settings file behind the plain file.
    EXPECT_EQ(back->sample_rate, 44100u);
}

TEST_F(SettingsFile, MissingMeansDefaults) {
    auto s = loadAudioSettings(path.c_str());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->sample_rate, 44100u);
    EXPECT_EQ(s->buffer_size, 256u);
    EXPECT_EQ(s->channels, 2u);
    EXPECT_EQ(s->input_channels, 2u);
}

TEST_F(SettingsFile, AtMost4096Bytes) {
    const std::string body = R"({"channels":4})";
    // Trailing spaces bring the file to exactly 4096 bytes, which is still read. One byte more is
    // refused.
    write(body + std::string(4096 - body.size(), ' '));
    auto s = loadAudioSettings(path.c_str());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->channels, 4u);
    write(body + std::string(4097 - body.size(), ' '));
    EXPECT_EQ(loadAudioSettings(path.c_str()).error(), Error::FileTooBig);
}

// What the writer writes, the reader takes: a text past the reader's limit
// is refused before anything is written, and the old file stays whole.
TEST_F(SettingsFile, AWriteTheReaderWouldRefuseIsNotMade) {
    const std::string old = R"({"channels":4})";
    // The four number keys and the key around the name take 90 bytes.
    const struct {
        size_t name_size;
        Error saved;
    } cases[] = {{kMaxSettingsFileSize - 90, Error::None}, {kMaxSettingsFileSize - 89, Error::FileTooBig}};
    // With the default numbers and api Auto, the text is 70 bytes for the numbers, 18 for
    // ,"output_device":" and 2 for the closing "}, which is 90 in all. The first name therefore
    // makes a text of exactly kMaxSettingsFileSize bytes, and the second makes one byte more.
    for (const auto& c : cases) {
        write(old);
        AudioSettings s;
        s.output_device = std::string(c.name_size, 'd');
        EXPECT_EQ(saveAudioSettings(s, path.c_str()), c.saved) << c.name_size;
        auto back = loadAudioSettings(path.c_str());
        ASSERT_TRUE(back) << c.name_size;
        // After a refused save, the reload reads the old file, which names no output device.
        EXPECT_EQ(back->output_device, ok(c.saved) ? s.output_device : "") << c.name_size;
        if (!ok(c.saved)) {
            EXPECT_EQ(read(), old);
        }
        EXPECT_EQ(filesInDir(), 1u);
    }
}

TEST_F(SettingsFile, OtherFaultsAreErrors) {
    write(R"({"buffer_size":128,"buffer_size":128})");
    EXPECT_EQ(loadAudioSettings(path.c_str()).error(), Error::DuplicateField);
    // A path that names a folder cannot be read as a file.
    EXPECT_EQ(loadAudioSettings(dir.string().c_str()).error(), Error::ReadFailed);  // a directory
}

// A named pipe in the file's place is refused like a folder, without waiting
// for something to write to it.
TEST_F(SettingsFile, ANamedPipeIsRefusedAtOnce) {
    const test::Fifo fifo(path);
    // got starts out holding a value, so the assertion below passes only if the load itself set an
    // error.
    Result<AudioSettings> got = AudioSettings{};
    ASSERT_TRUE(test::returnsWithoutAWriter(fifo, [&] { got = loadAudioSettings(path.c_str()); }));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), Error::ReadFailed);
}

TEST(UsableAudioSettings, ValuesTheEngineCannotRunWithAreBroughtInRange) {
    struct Case {
        AudioSettings in, want;
        int warnings;
    };
    // The rows show the ranges enforced: a buffer outside 64 to 1024 is clamped to the nearer end,
    // and a bad sample rate falls back to 44100. Channels above 16 become 16, and 0 input channels
    // become 1. Each value changed prints one warning, so the last row prints 2.
    const Case cases[] = {
        {{44100, 256, 2, 2}, {44100, 256, 2, 2}, 0},
        {{48000, 64, 16, 16}, {48000, 64, 16, 16}, 0},
        {{44100, 4096, 2, 2}, {44100, 1024, 2, 2}, 1},
        {{44100, 0, 2, 2}, {44100, 64, 2, 2}, 1},
        {{0, 256, 2, 2}, {44100, 256, 2, 2}, 1},
        {{4000000000u, 256, 2, 2}, {44100, 256, 2, 2}, 1},
        {{44100, 256, 64, 0}, {44100, 256, 16, 1}, 2},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        AudioSettings got = usableAudioSettings(c.in);
        std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(got.sample_rate, c.want.sample_rate);
        EXPECT_EQ(got.buffer_size, c.want.buffer_size);
        EXPECT_EQ(got.channels, c.want.channels);
        EXPECT_EQ(got.input_channels, c.want.input_channels);
        int lines = 0;
        // Moving `at` one past each match keeps find from counting the same line twice.
        for (size_t at = 0; (at = log.find("warning: Audio settings: ", at)) != std::string::npos; ++at) ++lines;
        EXPECT_EQ(lines, c.warnings) << log;
    }
}

}  // namespace
}  // namespace vt
