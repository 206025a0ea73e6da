#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/audio/callbacks.h"
#include "app/audio/stream.h"
#include "app/audio/realtime_probe.h"
#include "app/audio/stand_in.h"
#include "engine/block.h"
#include "engine/off_thread.h"

namespace vt {
namespace {

// The back-ends "auto" tries, in order.
const int kPulse = autoApiOrder[0].api, kAlsa = autoApiOrder[1].api, kJack = autoApiOrder[2].api;

void countingRender(float* out, size_t count, const float*, size_t, size_t);
extern std::atomic<int> renders;

// A stand-in for the audio library: which back-ends exist, whether a device
// takes a duplex stream, whether starting works; it records every request.
// Like the real library it refuses a side on a listed device without
// channels there, and says why a call failed.
struct FakeDevice {
    std::vector<int> apis;  // back-ends that have a device
    std::vector<int> not_built;
    std::map<int, std::vector<AudioDeviceInfo>> devices;  // what each back-end lists
    uint32_t default_out = 3, default_in = 4;
    bool duplex = true;
    bool start = true;
    bool realtime = true;  // false: an open that asks for real-time scheduling fails
    bool open_needs_device = false;  // a back-end that lists no device opens nothing
    uint32_t frames_back = 0;  // the buffer size an open reports back (0: as asked)
    uint32_t latency = 0;  // how late the stream is heard, in frames (0: not said)
    std::string error;  // the text of the last failure
    std::map<int, std::string> create_error;  // why a back-end's create fails, when it says
    bool server_gone = false;  // the sound server's connection has closed
    ServerRequests requests;   // the watch's requests to the sound server

    struct Request {
        int api;
        StreamSide out;
        bool has_in;
        StreamSide in;
        uint32_t rate, frames, buffers;
        int priority;  // the real-time priority asked for, 0 for none
    };
    std::vector<Request> opened;
    std::vector<int> started;  // the back-end of each stream started
    int destroyed = 0, stopped = 0, closed = 0;
    // A back-end whose calls wait on a sound server that never answers: the
    // call named waits for `release` (create, the device list, or the open).
    enum class Hang { Nothing, Create, Listing, Open };
    Hang hang = Hang::Nothing;
    int hang_api = -1;
    // A back-end whose server answers each call only after this long.
    std::chrono::nanoseconds slow{0};
    int slow_api = -1;
    std::shared_future<void> release;
    bool open = false;
    bool playing = false;  // the library's own view: started and not stopped
};
FakeDevice* fake = nullptr;

struct FakeHandle {
    int api;
};

// The back-end of the last create on this thread: like the real library's,
// the reason of a failed create is the creating thread's own.
thread_local int last_create = -1;

// Set: the stand-in's stop waits for it, as RtAudio's PulseAudio stop waits
// for a stream thread that is stuck in the sound server's client library.
std::shared_future<void>* stop_release = nullptr;
// Handles destroyed, for a test that waits on another thread's destroy.
std::atomic<int> destroys{0};
// Handles made and not yet destroyed. A stream left stuck is the
// library's to the end of the process, were it real: the fixture frees it.
std::atomic<int> live_handles{0};
std::mutex handles_mutex;
std::set<FakeHandle*> handles;
// Creates asked of the back-end that hangs, and its handles destroyed.
std::atomic<int> hung_creates{0}, hung_destroys{0};

// Waits, in the call named, until the test lets the frozen server answer;
// takes its time on a slow server.
void hangIf(FakeDevice::Hang at, int api) {
    if (fake->hang == at && fake->hang_api == api) fake->release.wait();
    if (api == fake->slow_api) std::this_thread::sleep_for(fake->slow);
}

bool pollUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done())
        if (std::chrono::steady_clock::now() > until) return false;
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

bool pollUntilDestroyed() {
    return pollUntil([] { return destroys.load(std::memory_order_acquire) != 0; });
}

const AudioLibrary kFakeLibrary{
    .create = [](int api) -> void* {
        if (api == fake->hang_api) hung_creates.fetch_add(1);
        hangIf(FakeDevice::Hang::Create, api);
        last_create = api;
        for (int a : fake->apis)
            if (a == api) {
                std::lock_guard lock(handles_mutex);
                live_handles.fetch_add(1);
                return *handles.insert(new FakeHandle{api}).first;
            }
        return nullptr;
    },
    .default_output = [](void*) { return fake->default_out; },
    .default_input = [](void*) { return fake->default_in; },
    .open = [](void* h, const StreamSide* out, const StreamSide* in, uint32_t rate, uint32_t* frames,
               uint32_t buffers, StreamCallbackFn, void*, int priority) {
        hangIf(FakeDevice::Hang::Open, static_cast<FakeHandle*>(h)->api);
        if (in && !fake->duplex) {
            fake->error = "Duplex is not supported.";
            return false;
        }
        if (priority > 0 && !fake->realtime) {
            fake->error = "Real-time scheduling is not permitted.";
            return false;
        }
        const auto& listed = fake->devices[static_cast<FakeHandle*>(h)->api];
        if (listed.empty() && fake->open_needs_device) {
            fake->error = "Output device parameter value is invalid.";
            return false;
        }
        if (out->device < listed.size() && listed[out->device].output_channels == 0) {
            fake->error = "Device does not support output.";
            return false;
        }
        if (in && in->device < listed.size() && listed[in->device].input_channels == 0) {
            fake->error = "Device does not support input.";
            return false;
        }
        fake->opened.push_back({static_cast<FakeHandle*>(h)->api, *out, in != nullptr, in ? *in : StreamSide{},
                                rate, *frames, buffers, priority});
        if (fake->frames_back) *frames = fake->frames_back;
        fake->open = true;
        return true;
    },
    .latency = [](void*) { return fake->latency; },
    .start = [](void* h) {
        fake->started.push_back(static_cast<FakeHandle*>(h)->api);
        if (!fake->start) fake->error = "Stream would not start.";
        return fake->playing = fake->start;
    },
    .is_open = [](void*) { return fake->open; },
    .is_running = [](void*) { return fake->playing; },
    .stop = [](void*) {
        if (stop_release) stop_release->wait();
        fake->stopped++;
        fake->playing = false;
    },
    .close = [](void*) {
        fake->closed++;
        fake->open = false;
    },
    .destroy = [](void* h) {
        fake->destroyed++;
        if (static_cast<FakeHandle*>(h)->api == fake->hang_api) hung_destroys.fetch_add(1);
        {
            std::lock_guard lock(handles_mutex);
            handles.erase(static_cast<FakeHandle*>(h));
            delete static_cast<FakeHandle*>(h);
            live_handles.fetch_sub(1);
        }
        destroys.fetch_add(1, std::memory_order_release);
    },
    .server_gone = [](void*) { return fake->server_gone; },
    .server_requests = [](void*) { return fake->requests; },
    .compiled = [](int api) { return std::ranges::find(fake->not_built, api) == fake->not_built.end(); },
    .device_count = [](void* h) {
        hangIf(FakeDevice::Hang::Listing, static_cast<FakeHandle*>(h)->api);
        return static_cast<uint32_t>(fake->devices[static_cast<FakeHandle*>(h)->api].size());
    },
    .device_info =
        [](void* h, uint32_t i, AudioDeviceInfo* out) {
            *out = fake->devices[static_cast<FakeHandle*>(h)->api].at(i);
            return true;
        },
    .error = [](void* h) -> const char* {
        if (!h) {
            const auto why = fake->create_error.find(last_create);
            return why == fake->create_error.end() ? nullptr : why->second.c_str();
        }
        return !fake->error.empty() ? fake->error.c_str() : nullptr;
    },
};

class AudioStart : public ::testing::Test {
protected:
    FakeDevice device;
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("vt_stream_" + std::to_string(::getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string settings = (dir / "settings.json").string();

    void SetUp() override {
        fake = &device;
        setAudioLibrary(&kFakeLibrary);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        closeAudioStream();
        // A call given up on runs until its server answers, which each test
        // lets it do; then the handles of streams left stuck go.
        EXPECT_TRUE(pollUntil([] { return offThreadCallsRunning.load() == 0; })) << "a library call still runs";
        {
            std::lock_guard lock(handles_mutex);
            for (FakeHandle* h : handles) delete h;
            handles.clear();
            live_handles.store(0);
        }
        setAudioLibrary(nullptr);
        fake = nullptr;
        std::filesystem::remove_all(dir);
    }
    void writeSettings(const std::string& text) { std::ofstream(settings) << text; }
    // Opens a stream whose render function is countingRender, its counts
    // reset.
    AudioCallbackContext& openCounting();
    // openCounting on a fresh device at 8000 Hz and 1024 frames: a callback
    // is 128 ms of audio, and the pace check's window 16 callbacks (2 s).
    AudioCallbackContext& openCountingAt8000() {
        closeAudioStream();
        device = FakeDevice{};
        writeSettings(R"({"sample_rate":8000,"buffer_size":1024})");
        AudioCallbackContext& ctx = openCounting();
        EXPECT_EQ(activeStreamConfig.sample_rate, 8000u);
        return ctx;
    }
    // Opens as start-up does and answers the log it wrote.
    std::string openLogged(Error want) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(openAudioDevice(settings.c_str()), want);
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(AudioStart, SavedSettingsOpenAsWritten) {
    device.apis = {kPulse};
    writeSettings(R"({"channels":4})");
    std::string log = openLogged(Error::None);
    ASSERT_EQ(device.opened.size(), 1u);
    const auto& r = device.opened[0];
    EXPECT_EQ(r.api, kPulse);
    EXPECT_EQ(r.out.channels, 4u);
    EXPECT_EQ(r.out.device, 3u);  // the library's default device
    EXPECT_TRUE(r.has_in);
    EXPECT_EQ(r.in.channels, 2u);
    EXPECT_EQ(r.in.device, 4u);
    EXPECT_EQ(r.rate, 44100u);
    EXPECT_EQ(r.frames, 256u);
    EXPECT_EQ(r.buffers, kStreamBuffers);
    EXPECT_EQ(log,
              "Audio: API=PulseAudio, sample_rate=44100, buffer=256 frames (5.8ms), latency=768 frames (17.4ms), "
              "duplex=true\n");
    EXPECT_EQ(activeStreamConfig.output_channels, 4u);
    EXPECT_TRUE(audioDevice().running);
    EXPECT_FALSE(audioDevice().fell_back);
    EXPECT_EQ(block_size, 256u);
    EXPECT_EQ(sample_rate, 44100.0f);
    // A second start while the stream runs changes nothing.
    EXPECT_EQ(startAudio(defaultStreamConfig), Error::None);
    EXPECT_EQ(device.opened.size(), 1u);
}

// The back-end and devices chosen in the Settings dialog open by name; a
// named device the back-end no longer lists gives way to the default one.
TEST_F(AudioStart, SavedDevicesOpenByNameOrFallBackToTheDefault) {
    struct Case {
        std::string settings;
        int api;
        uint32_t out, in;
        bool named_out, named_in;
        std::string info;  // the line the start-up adds, if any
    };
    const Case cases[] = {
        {R"({"audio_api":"alsa","output_device":"Headset","input_device":"Mic"})", kAlsa, 1, 2, true, true, ""},
        {R"({"output_device":"Headset"})", kPulse, 0, 4, true, false, ""},
        {R"({"audio_api":"alsa","output_device":"Gone","input_device":"Mic"})", kAlsa, 3, 2, false, true,
         "info: Audio: output device \"Gone\" not found on ALSA, using the default device\n"},
        // A device with no channels on the side asked for is not that side's.
        {R"({"input_device":"Headset"})", kPulse, 3, 4, false, false,
         "info: Audio: input device \"Headset\" not found on PulseAudio, using the default device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        closeAudioStream();
        device = FakeDevice{};
        device.apis = {kPulse, kAlsa};
        device.devices[kPulse] = {{"Headset", 2, 0}};
        device.devices[kAlsa] = {{"Speakers", 2, 0}, {"Headset", 2, 0}, {"Mic", 0, 2}};
        writeSettings(c.settings);
        const std::string log = openLogged(Error::None);
        ASSERT_EQ(device.opened.size(), 1u);
        const auto& r = device.opened[0];
        EXPECT_EQ(r.api, c.api);
        EXPECT_EQ(r.out.device, c.out);
        EXPECT_EQ(r.in.device, c.in);
        EXPECT_EQ(activeStreamConfig.has_output_device, c.named_out);
        EXPECT_EQ(activeStreamConfig.has_input_device, c.named_in);
        EXPECT_EQ(log.substr(0, c.info.size()), c.info);
        EXPECT_EQ(log.find("info:", c.info.size()), std::string::npos) << log;
    }
}

// The start-up line says how late the stream is heard: the library's own
// figure, else the buffers the stream holds, of the size the library took.
TEST_F(AudioStart, TheStartUpLineSaysHowLateTheStreamIsHeard) {
    const struct {
        const char* name;
        uint32_t said, frames_back;
        const char* latency;
    } cases[] = {
        {"the library's figure", 1000, 0, "latency=1000 frames (22.7ms)"},
        {"the buffers held", 0, 0, "latency=768 frames (17.4ms)"},
        {"of the size the library took", 0, 512, "latency=1536 frames (34.8ms)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        closeAudioStream();
        device = FakeDevice{};
        device.apis = {kPulse};
        device.latency = c.said;
        device.frames_back = c.frames_back;
        const std::string log = openLogged(Error::None);
        EXPECT_EQ(log, std::string("Audio: API=PulseAudio, sample_rate=44100, buffer=256 frames (5.8ms), ") +
                           c.latency + ", duplex=true\n");
    }
}

TEST_F(AudioStart, BackEndsAreTriedInOrder) {
    device.apis = {kJack};
    std::string log = openLogged(Error::None);
    EXPECT_EQ(log,
              "Audio: PulseAudio failed, trying next... (not available)\n"
              "Audio: ALSA failed, trying next... (not available)\n"
              "Audio: API=JACK, sample_rate=44100, buffer=256 frames (5.8ms), latency=768 frames (17.4ms), "
              "duplex=true\n");
}

TEST_F(AudioStart, FallsBackToDefaultsThenOutputOnly) {
    device.apis = {kAlsa};
    device.devices[kAlsa] = {{"Card", 2, 2}};
    device.duplex = false;
    writeSettings(R"({"sample_rate":48000,"buffer_size":512})");
    std::string log = openLogged(Error::None);
    EXPECT_EQ(log,
              "Audio: PulseAudio failed, trying next... (not available)\n"
              "Audio: ALSA failed, trying next... (Duplex is not supported)\n"
              "Audio: JACK failed, trying next... (not available)\n"
              "Audio init with saved settings failed, trying defaults...\n"
              "Audio: PulseAudio failed, trying next... (not available)\n"
              "Audio: ALSA failed, trying next... (Duplex is not supported)\n"
              "Audio: JACK failed, trying next... (not available)\n"
              "Duplex audio failed, trying output-only...\n"
              "Audio: PulseAudio failed, trying next... (not available)\n"
              "Audio: API=ALSA, sample_rate=44100, buffer=256 frames (5.8ms), latency=768 frames (17.4ms), "
              "duplex=false\n");
    ASSERT_EQ(device.opened.size(), 1u);
    EXPECT_FALSE(device.opened[0].has_in);
    EXPECT_EQ(block_size, 256u);
    EXPECT_EQ(sample_rate, 44100.0f);
    EXPECT_FALSE(activeStreamConfig.duplex);
    EXPECT_TRUE(audioDevice().fell_back);  // the Settings dialog shows the file then
}

// Start-up says it runs on other settings than the file's (the Settings
// dialog then shows the file's) only when a settings file was read and its
// settings did not open: with no file there is nothing of its to show.
TEST_F(AudioStart, OnlyAFilesSettingsThatDidNotOpenCountAsFallenBackFrom) {
    struct Case {
        const char* name;
        const char* file;  // null: no file
        bool duplex;       // false: the saved and default settings fail, output-only opens
        bool frozen;       // the sound server does not answer: no stream at all
        bool fell_back;
    };
    const Case cases[] = {
        {"a file that opens", R"({"channels":2})", true, false, false},
        {"a file that fails", R"({"sample_rate":48000})", false, false, true},
        {"no file, the defaults open", nullptr, true, false, false},
        {"no file, output-only opens", nullptr, false, false, false},
        {"a file, the server frozen", R"({"sample_rate":48000})", true, true, true},
        {"no file, the server frozen", nullptr, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeAudioStream();
        device = FakeDevice{};
        if (c.frozen) device.create_error[kPulse] = kPulseNoAnswer;
        else device.apis = {kAlsa};
        device.duplex = c.duplex;
        std::filesystem::remove(settings);
        if (c.file) writeSettings(c.file);
        openLogged(Error::None);
        EXPECT_EQ(audioDevice().running, !c.frozen);
        EXPECT_EQ(audioDevice().fell_back, c.fell_back);
    }
}

// A settings file may name another system's back-end: its round says why it
// did not open before the defaults are tried.
TEST_F(AudioStart, AnotherSystemsBackEndIsSaidUnavailable) {
    device.apis = {kPulse};
    writeSettings(R"({"audio_api":"wasapi"})");
    const std::string log = openLogged(Error::None);
    EXPECT_TRUE(log.starts_with("Audio: WASAPI failed, trying next... (not available on this system)\n"
                                "Audio init with saved settings failed, trying defaults...\n"))
        << log;
}

TEST_F(AudioStart, NoDeviceAtAll) {
    std::string log = openLogged(Error::AudioInitFailed);
    EXPECT_NE(log.find("Audio init with saved settings failed, trying defaults...\n"), std::string::npos);
    EXPECT_NE(log.find("Duplex audio failed, trying output-only...\n"), std::string::npos);
    EXPECT_TRUE(log.ends_with("Audio: JACK failed, trying next... (not available)\n")) << log;
    EXPECT_FALSE(audioDevice().running);
}

// A back-end whose sound server takes the connection and never answers (ALSA's
// "default" device goes through the server's plugin): whether it waits in its
// create, its device list or its open, start-up gives it up after
// kServerAnswerNs, tries the next, and passes it over in its later rounds.
// The attempt that comes back at last closes and destroys what it made; its
// stream is never started.
TEST_F(AudioStart, ABackEndThatNeverAnswersIsGivenUpOnceAndItsLateStreamNeverStarts) {
    const std::string wait = std::to_string(kServerAnswerNs / 1'000'000'000);
    const std::string expected =
        "Audio: PulseAudio failed, trying next... (not available)\n"
        "Audio: ALSA failed, trying next... (the sound server did not answer within " + wait + " s)\n"
        "info: Audio: output device \"Card\" not found on JACK, using the default device\n"
        "Audio: JACK failed, trying next... (no input device)\n"
        "Audio init with saved settings failed, trying defaults...\n"
        "Audio: PulseAudio failed, trying next... (not available)\n"
        "Audio: ALSA failed, trying next... (passed over: the sound server did not answer)\n"
        "Audio: JACK failed, trying next... (no input device)\n"
        "Duplex audio failed, trying output-only...\n"
        "Audio: PulseAudio failed, trying next... (not available)\n"
        "Audio: ALSA failed, trying next... (passed over: the sound server did not answer)\n"
        "Audio: API=JACK, sample_rate=44100, buffer=256 frames (5.8ms), latency=768 frames (17.4ms), "
        "duplex=false\n";
    writeSettings(R"({"output_device":"Card"})");
    // Where it waits, and the creates asked of it by then: the named devices'
    // lookup has its own handle.
    const struct {
        FakeDevice::Hang at;
        int creates;
    } cases[] = {{FakeDevice::Hang::Create, 1}, {FakeDevice::Hang::Listing, 1}, {FakeDevice::Hang::Open, 2}};
    for (const auto [at, creates] : cases) {
        SCOPED_TRACE(static_cast<int>(at));
        closeAudioStream();
        device = FakeDevice{};
        device.apis = {kAlsa, kJack};
        device.devices[kAlsa] = {{"Card", 2, 2}};
        device.devices[kJack] = {{"Out", 2, 0}};  // no input: only output-only opens
        device.default_out = device.default_in = 0;
        device.hang = at;
        device.hang_api = kAlsa;
        std::promise<void> answer;
        device.release = answer.get_future().share();
        hung_creates.store(0);
        hung_destroys.store(0);
        EXPECT_EQ(openLogged(Error::None), expected);
        EXPECT_EQ(hung_creates.load(), creates) << "not asked again";
        EXPECT_EQ(device.started, std::vector<int>{kJack});
        closeAudioStream();
        answer.set_value();  // the server answers at last
        // Its lookup's handle and its stream's.
        ASSERT_TRUE(pollUntil([] { return hung_destroys.load() == 2; })) << "the late attempt gives back its handles";
        ASSERT_TRUE(pollUntil([] { return offThreadCallsRunning.load() == 0; })) << "and ends";
        EXPECT_EQ(live_handles.load(), 0);
        ASSERT_FALSE(device.opened.empty());
        EXPECT_EQ(device.opened.back().api, kAlsa) << "it opened its stream late";
        EXPECT_FALSE(device.open) << "and closed it";
        EXPECT_EQ(device.started, std::vector<int>{kJack});
    }
}

// Nothing opened, and a sound server did not answer: start-up goes on without
// sound at the default configuration and says so once; the stand-in runs the
// graph, so every edit is still carried out, until the shut-down.
// A PulseAudio server that takes the connection and leaves its questions
// unanswered costs its wait once, as a back-end given up on does.
TEST_F(AudioStart, APulseAudioServerThatLeavesItsQuestionsUnansweredIsPassedOverLater) {
    device.apis = {kJack};
    device.devices[kJack] = {{"Out", 2, 0}};  // no input: only output-only opens
    device.default_out = device.default_in = 0;
    device.create_error[kPulse] = kPulseNoAnswer;
    EXPECT_EQ(openLogged(Error::None),
              "Audio: PulseAudio failed, trying next... (the sound server did not answer within 1 s)\n"
              "Audio: ALSA failed, trying next... (not available)\n"
              "Audio: JACK failed, trying next... (no input device)\n"
              "Audio init with saved settings failed, trying defaults...\n"
              "Audio: PulseAudio failed, trying next... (passed over: the sound server did not answer)\n"
              "Audio: ALSA failed, trying next... (not available)\n"
              "Audio: JACK failed, trying next... (no input device)\n"
              "Duplex audio failed, trying output-only...\n"
              "Audio: PulseAudio failed, trying next... (passed over: the sound server did not answer)\n"
              "Audio: ALSA failed, trying next... (not available)\n"
              "Audio: API=JACK, sample_rate=44100, buffer=256 frames (5.8ms), latency=768 frames (17.4ms), "
              "duplex=false\n");
}

TEST_F(AudioStart, WithNoBackEndOpenAndAServerThatDoesNotAnswerStartUpGoesOnWithoutSound) {
    device.apis = {kAlsa};
    device.hang = FakeDevice::Hang::Listing;
    device.hang_api = kAlsa;
    std::promise<void> answer;
    device.release = answer.get_future().share();
    writeSettings(R"({"sample_rate":48000,"buffer_size":512})");
    const std::string log = openLogged(Error::None);
    EXPECT_TRUE(log.ends_with("Audio: JACK failed, trying next... (not available)\n"
                              "warning: Audio: ALSA did not open in time; no sound until the next start, "
                              "edits and saves go on\n"))
        << log;
    EXPECT_FALSE(audioDevice().running);
    EXPECT_EQ(block_size, defaultStreamConfig.buffer_frames);
    EXPECT_EQ(sample_rate, float(defaultStreamConfig.sample_rate));
    renders.store(0);
    startRendering(countingRender);
    EXPECT_TRUE(standInRunning());
    EXPECT_TRUE(pollUntil([] { return renders.load() >= 3; })) << "the stand-in runs the graph";
    closeAudioStream();
    EXPECT_FALSE(standInRunning());
    const int after = renders.load();
    answer.set_value();
    ASSERT_TRUE(pollUntil([] { return live_handles.load() == 0; }));
    EXPECT_TRUE(device.started.empty());
    EXPECT_EQ(renders.load(), after);
}

// The warning of a start-up that goes on without sound says what was given
// up: a PulseAudio server that leaves its questions unanswered is a sound
// server that does not answer; a back-end that ran out of time while the
// server answered PulseAudio (with a reason of its own) is only that.
TEST_F(AudioStart, GoingOnWithoutSoundSaysWhatDidNotAnswer) {
    const std::string tail = "; no sound until the next start, edits and saves go on\n";
    const struct {
        const char* pulse_answer;
        bool alsa_hangs;
        std::string warning;
    } cases[] = {
        {kPulseNoAnswer, false, "warning: Audio: the sound server does not answer" + tail},
        {kPulseNoAnswer, true, "warning: Audio: the sound server does not answer" + tail},
        {"the sound server has no sink", true, "warning: Audio: ALSA did not open in time" + tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning + (c.alsa_hangs ? " ALSA hangs" : ""));
        closeAudioStream();
        device = FakeDevice{};
        device.create_error[kPulse] = c.pulse_answer;
        std::promise<void> answer;
        if (c.alsa_hangs) {
            device.apis = {kAlsa};
            device.hang = FakeDevice::Hang::Open;
            device.hang_api = kAlsa;
            device.release = answer.get_future().share();
        }
        const std::string log = openLogged(Error::None);
        EXPECT_TRUE(log.ends_with(c.warning)) << log;
        EXPECT_TRUE(audioDevice().without_sound);
        closeAudioStream();
        answer.set_value();
        ASSERT_TRUE(pollUntil([] { return offThreadCallsRunning.load() == 0; }));
    }
}

// A server that answers every call, each slowly (a JACK server on a busy
// machine, asked anew for every device listed): its back-end is given the
// time its calls take together, well beyond what one call may take.
TEST_F(AudioStart, ALiveServerThatAnswersSlowlyIsWaitedFor) {
    device.apis = {kJack};
    device.slow_api = kJack;
    device.slow = std::chrono::nanoseconds(kServerAnswerNs * 2 / 5);  // create, listing, open: more in all
    const auto start = std::chrono::steady_clock::now();
    const std::string log = openLogged(Error::None);
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::nanoseconds(kServerAnswerNs));
    EXPECT_EQ(device.started, std::vector<int>{kJack}) << log;
    EXPECT_EQ(log.find("did not answer"), std::string::npos) << log;
}

// A quit signal while start-up waits for a back-end ends the wait at once:
// nothing opened, nothing said, no stand-in; the attempt's late stream is
// closed when its server answers.
TEST_F(AudioStart, AQuitEndsTheWaitForABackEnd) {
    device.apis = {kAlsa, kJack};
    device.hang = FakeDevice::Hang::Open;
    device.hang_api = kAlsa;
    std::promise<void> answer;
    device.release = answer.get_future().share();
    hung_creates.store(0);
    std::atomic<bool> quit{false};
    std::thread signal([&] {
        pollUntil([] { return hung_creates.load() > 0; });
        quit.store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(openAudioDevice(settings.c_str(), &quit), Error::None);
    const std::string log = ::testing::internal::GetCapturedStderr();
    const auto took = std::chrono::steady_clock::now() - start;
    signal.join();
    EXPECT_LT(took, std::chrono::nanoseconds(kServerAnswerNs)) << log;
    EXPECT_EQ(log, "Audio: PulseAudio failed, trying next... (not available)\n");
    EXPECT_FALSE(audioDevice().running);
    EXPECT_FALSE(audioDevice().without_sound);
    EXPECT_TRUE(device.started.empty());
    answer.set_value();
}

// Every fallback line says why the back-end did not open.
TEST_F(AudioStart, EachFallbackLineGivesTheReason) {
    struct Case {
        const char* name;
        std::function<void(FakeDevice&)> setup;
        std::string line;  // what follows "Audio: PulseAudio failed, trying next..."
        bool named_input = false;  // the request names device 0 for input
    };
    const Case cases[] = {
        {"not in this build", [](FakeDevice& d) { d.not_built = {kPulse}; }, " (not built in)"},
        {"no handle", [](FakeDevice&) {}, " (not available)"},
        {"no device with inputs",
         [](FakeDevice& d) {
             d.apis.push_back(kPulse);
             d.devices[kPulse] = {{"Speakers", 2, 0}};
             d.default_out = 0;
             d.default_in = 0;  // no input channels there, and no other device has any
         },
         " (no input device)"},
        {"the library's text",
         [](FakeDevice& d) {
             d.apis.push_back(kPulse);
             d.devices[kPulse] = {{"Speakers", 2, 0}, {"Mic", 0, 2}};
         },
         " (Device does not support input)", true},
        {"nothing listed",
         [](FakeDevice& d) {
             d.apis.push_back(kPulse);
             d.devices[kAlsa] = {{"Card", 2, 2}};
             d.open_needs_device = true;
         },
         " (no device)"},
        {"only monitors",
         [](FakeDevice& d) {
             d.apis.push_back(kPulse);
             d.devices[kPulse] = {{"Monitor of Speakers", 0, 2}};
             d.default_out = 0;
         },
         " (no output device)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeAudioStream();
        device = FakeDevice{};
        device.apis = {kAlsa};
        c.setup(device);
        AudioStreamConfig config = defaultStreamConfig;
        config.has_input_device = c.named_input;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(startAudio(config), Error::None);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(log.starts_with("Audio: PulseAudio failed, trying next..." + c.line + "\n")) << log;
        EXPECT_NE(log.find("Audio: API=ALSA"), std::string::npos) << log;
    }
}

// Devices that share a name, as two identical interfaces or two null sinks
// of one description give them. A saved name takes the first device of that
// name with channels on its side; with none named, the library's default,
// or the first device with channels there when the default has none (a
// sound server that flags no default makes the library answer device 0).
TEST_F(AudioStart, RepeatedDeviceNamesStillOpen) {
    using Devices = std::vector<AudioDeviceInfo>;
    struct Case {
        const char* name;
        Devices devices;
        uint32_t default_out, default_in;
        std::string names;  // the device keys of the settings file
        uint32_t out, in;
    };
    const Case cases[] = {
        {"default is a monitor", {{"Monitor of Same", 0, 2}, {"Same", 2, 0}}, 0, 0, "", 1, 0},
        {"default is a sink", {{"Same", 2, 0}, {"Monitor of Same", 0, 2}}, 0, 0, "", 0, 1},
        {"two sinks, none flagged", {{"Same", 2, 0}, {"Same", 2, 0}, {"Mic", 0, 2}}, 0, 0, "", 0, 2},
        {"the default stands", {{"Same", 2, 2}, {"Same", 2, 2}}, 1, 1, "", 1, 1},
        {"a name matching two", {{"Same", 2, 0}, {"Same", 2, 0}, {"Mic", 0, 2}}, 1, 2,
         R"(,"output_device":"Same")", 0, 2},
        {"the first of that name with outputs", {{"Same", 0, 2}, {"Same", 2, 0}}, 0, 0,
         R"(,"output_device":"Same","input_device":"Same")", 1, 0},
        {"an input named like two outputs", {{"Same", 2, 0}, {"Same", 2, 0}, {"Same", 0, 2}}, 0, 0,
         R"(,"input_device":"Same")", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeAudioStream();
        device = FakeDevice{};
        device.apis = {kPulse, kAlsa};
        device.devices[kPulse] = c.devices;
        device.default_out = c.default_out;
        device.default_in = c.default_in;
        writeSettings(R"({"audio_api":"pulse")" + c.names + "}");
        const std::string log = openLogged(Error::None);
        ASSERT_EQ(device.opened.size(), 1u) << log;
        EXPECT_EQ(device.opened[0].api, kPulse);
        EXPECT_EQ(device.opened[0].out.device, c.out);
        EXPECT_EQ(device.opened[0].in.device, c.in);
        EXPECT_EQ(log.find("failed"), std::string::npos) << log;
    }
}

// A stream that opens and does not start is said with the library's reason,
// and no line says it runs.
TEST_F(AudioStart, AStreamThatWillNotStart) {
    device.apis = {kPulse};
    device.start = false;
    std::string log = openLogged(Error::StreamStartFailed);
    EXPECT_EQ(device.opened.size(), 3u);  // each configuration opened once
    EXPECT_EQ(device.destroyed, 3);
    EXPECT_FALSE(audioDevice().running);
    const std::string failed = "Audio: PulseAudio failed to start its stream (Stream would not start)\n";
    EXPECT_EQ(log, failed + "Audio init with saved settings failed, trying defaults...\n" + failed +
                       "Duplex audio failed, trying output-only...\n" + failed);
}

TEST_F(AudioStart, OutOfRangeSettingsAreClamped) {
    device.apis = {kPulse};
    writeSettings(R"({"buffer_size":8192,"channels":40})");
    std::string log = openLogged(Error::None);
    ASSERT_EQ(device.opened.size(), 1u);
    EXPECT_EQ(device.opened[0].frames, 1024u);
    EXPECT_EQ(device.opened[0].out.channels, 16u);
    EXPECT_NE(log.find("warning: Audio settings: buffer_size 8192 is outside 64-1024, using 1024\n"),
              std::string::npos);
    EXPECT_EQ(block_size, 1024u);
}

TEST_F(AudioStart, AnUnreadableFileMeansTheDefaults) {
    device.apis = {kPulse};
    writeSettings(R"({"channels":4,"channels":4})");
    openLogged(Error::None);
    ASSERT_EQ(device.opened.size(), 1u);
    EXPECT_EQ(device.opened[0].out.channels, 2u);
}

TEST_F(AudioStart, ClosingStopsTheCallbacks) {
    device.apis = {kPulse};
    openLogged(Error::None);
    AudioCallbackContext& ctx = audioCallbackContext();
    float out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // No render function yet: silence.
    EXPECT_EQ(audioStreamCallback(out, nullptr, 4, 0, 0, &ctx), 0);
    for (float v : out) EXPECT_EQ(v, 0.0f);
    closeAudioStream();
    EXPECT_EQ(device.stopped, 1);
    EXPECT_EQ(device.closed, 1);
    EXPECT_EQ(device.destroyed, 1);
    EXPECT_FALSE(audioDevice().running);
    out[0] = 1;
    EXPECT_EQ(audioStreamCallback(out, nullptr, 4, 0, 0, &ctx), 0);
    EXPECT_EQ(out[0], 1.0f);  // untouched
    closeAudioStream();       // nothing more happens
    EXPECT_EQ(device.destroyed, 1);
}

// Between the end of `running` and the stop the callback plays silence; it
// never asks the library to stop, which the library would do on its own
// thread, where a failure cannot be caught.
TEST_F(AudioStart, TheCallbackNeverAsksTheLibraryToStop) {
    device.apis = {kPulse};
    openLogged(Error::None);
    AudioCallbackContext& ctx = audioCallbackContext();
    ctx.render.store([](float* out, size_t count, const float*, size_t, size_t) { std::fill_n(out, count, 0.5f); });
    float out[8] = {};
    EXPECT_EQ(audioStreamCallback(out, nullptr, 4, 0, 0, &ctx), 0);
    EXPECT_EQ(out[7], 0.5f);
    ctx.running.store(false);
    EXPECT_EQ(audioStreamCallback(out, nullptr, 4, 0, 0, &ctx), 0);
    for (float v : out) EXPECT_EQ(v, 0.0f);
}

std::string watched() {
    ::testing::internal::CaptureStderr();
    watchAudioStream();
    return ::testing::internal::GetCapturedStderr();
}

// The device going away under the stream: the library stops it itself, or
// keeps calling back as fast as it can with nothing taking the audio. The
// GUI thread says so once, stops a stream the library still runs, and the
// shut-down closes it without stopping it again.
TEST_F(AudioStart, AStreamThatStopsOnItsOwnIsReportedOnceAndClosed) {
    const std::string line =
        "warning: Audio: the stream stopped on its own (its device or sound server is gone); no sound until it comes "
        "back or the next start\n";
    const struct Case {
        const char* name;
        bool library_stops;   // else the callbacks come unpaced
        int stops_by_watch;   // stop requests the report makes
    } cases[] = {{"the library stopped it", true, 0}, {"callbacks faster than the device", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeAudioStream();
        device = FakeDevice{};
        device.apis = {kPulse};
        openLogged(Error::None);
        float out[2 * 1024];
        // Less than a measuring window, however fast: nothing to say.
        for (int i = 0; i < 10; ++i) audioStreamCallback(out, nullptr, 1024, 0, 0, &audioCallbackContext());
        EXPECT_EQ(watched(), "");
        if (c.library_stops)
            device.playing = false;
        else
            for (int i = 0; i < 100; ++i) audioStreamCallback(out, nullptr, 1024, 0, 0, &audioCallbackContext());
        EXPECT_EQ(watched(), line);
        EXPECT_EQ(device.stopped, c.stops_by_watch);
        EXPECT_EQ(watched(), "");
        closeAudioStream();
        EXPECT_EQ(device.stopped, c.stops_by_watch);
        EXPECT_EQ(device.closed, 1);
        EXPECT_EQ(device.destroyed, 1);
    }
}

// A device that takes the audio at its pace is never taken for gone: a
// measuring window's worth of callbacks in real time, at the lowest rate and
// the longest buffer so that the window is few callbacks.
TEST_F(AudioStart, ADeviceAtItsPaceIsNotReported) {
    device.apis = {kPulse};
    writeSettings(R"({"sample_rate":8000,"buffer_size":1024})");
    openLogged(Error::None);
    ASSERT_EQ(activeStreamConfig.sample_rate, 8000u);
    float out[2 * 1024];
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i <= 16; ++i) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(128'000 * i));
        audioStreamCallback(out, nullptr, 1024, 0, 0, &audioCallbackContext());
    }
    EXPECT_EQ(watched(), "");
    EXPECT_EQ(device.stopped, 0);
    // No more callbacks come: the stand-in's thread is no more, not stuck.
    device.playing = false;
}

const std::string kStoppedLine =
    "warning: Audio: the stream stopped on its own (its device or sound server is gone); no sound until it comes "
    "back or the next start\n";
const std::string kBackLine = "info: Audio: the stream plays again\n";

std::string closed() {
    ::testing::internal::CaptureStderr();
    closeAudioStream();
    return ::testing::internal::GetCapturedStderr();
}

// A stream's callbacks: `n` of them, as the library's thread makes them.
void callBack(int n) {
    float out[8];
    for (int i = 0; i < n; ++i) audioStreamCallback(out, nullptr, 4, 0, 0, &audioCallbackContext());
}

// About a second's worth at the default 256 frames and 44100 Hz: the stream
// is then under way.
constexpr int kUnderWay = 44100 / 256;

std::string watchedAt(int64_t now) {
    ::testing::internal::CaptureStderr();
    watchAudioStream(now);
    return ::testing::internal::GetCapturedStderr();
}

// The sound server dying can leave the library's thread waiting for good
// inside the server's client library: the callbacks just stop. The GUI
// thread says so once the callbacks of a stream under way have paused for
// the stall limit, and the shut-down leaves the stream alone: the library's
// stop and close would wait for that thread for ever. A stream still
// starting may pause longer (the server's first input can take a second).
TEST_F(AudioStart, AStreamWhoseCallbacksStopIsReportedOnceAndLeftAlone) {
    device.apis = {kPulse};
    openLogged(Error::None);
    // The watch's times are its caller's, here far ahead of the clock: the
    // quit's own wait is bounded all the same, however long the machine has
    // been up.
    const int64_t t0 = monotonicNs() + 1'000'000'000'000;
    callBack(1);
    EXPECT_EQ(watchedAt(t0), "");
    EXPECT_EQ(watchedAt(t0 + 5 * kStreamStallNs), "") << "still starting";
    callBack(kUnderWay);
    const int64_t t1 = t0 + 6 * kStreamStallNs;
    EXPECT_EQ(watchedAt(t1), "");
    callBack(1);
    EXPECT_EQ(watchedAt(t1 + kStreamStallNs - 1), "") << "it moved: the wait starts again";
    EXPECT_EQ(watchedAt(t1 + 2 * kStreamStallNs - 2), "");
    EXPECT_EQ(watchedAt(t1 + 2 * kStreamStallNs - 1), kStoppedLine);
    EXPECT_EQ(watchedAt(t1 + 5 * kStreamStallNs), "");
    EXPECT_EQ(closed(), "");
    EXPECT_EQ(device.stopped + device.closed + device.destroyed, 0);
    EXPECT_FALSE(audioDevice().running);
}

// A render function that counts its calls, fills its buffer with 0.5 and
// fails the test if two threads are ever inside it at once.
std::atomic<int> renders{0};
std::atomic<bool> inside{false};
std::atomic<bool> overlapped{false};
void countingRender(float* out, size_t count, const float*, size_t, size_t) {
    if (inside.exchange(true)) overlapped.store(true);
    std::fill_n(out, count, 0.5f);
    renders.fetch_add(1);
    inside.store(false);
}

AudioCallbackContext& AudioStart::openCounting() {
    device.apis = {kPulse};
    openLogged(Error::None);
    renders.store(0);
    overlapped.store(false);
    AudioCallbackContext& ctx = audioCallbackContext();
    ctx.render.store(countingRender);
    return ctx;
}

// A stream whose callbacks pause (its sound server frozen, the machine
// stalled): once it is said to have stopped, a thread of the program's own
// runs the graph, so edits are still carried out, and the stream's callback
// stays out of it. When the callbacks come back at the device's pace, the
// graph is theirs again and one line says so; callbacks as fast as they can
// come are no device and do not count. The shut-down then stops and closes
// the stream as any other.
TEST_F(AudioStart, AStreamThatPausesIsStoodInForUntilItCallsBackAtItsPace) {
    AudioCallbackContext& ctx = openCounting();
    callBack(kUnderWay);
    ASSERT_EQ(renders.load(), kUnderWay);
    const int64_t t0 = monotonicNs();
    EXPECT_EQ(watchedAt(t0), "");
    EXPECT_FALSE(standInRunning());
    EXPECT_EQ(watchedAt(t0 + kStreamStallNs), kStoppedLine);
    EXPECT_TRUE(standInRunning());
    EXPECT_TRUE(pollUntil([] { return renders.load() >= kUnderWay + 3; })) << "the stand-in runs the graph";
    // The stream's callback meanwhile plays silence.
    float out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    audioStreamCallback(out, nullptr, 4, 0, 0, &ctx);
    for (float v : out) EXPECT_EQ(v, 0.0f);

    // Callbacks with no pace (a library whose device is gone) are no return.
    const int64_t t1 = t0 + 2 * kStreamStallNs;
    EXPECT_EQ(watchedAt(t1), "");
    callBack(5000);
    EXPECT_EQ(watchedAt(t1 + kStreamBackNs), "");
    EXPECT_TRUE(standInRunning());
    // At the pace of 256-frame buffers at 44100 Hz: about 43 in kStreamBackNs,
    // counted from the last judgement.
    const int64_t t2 = t1 + kStreamBackNs;
    callBack(40);
    EXPECT_EQ(watchedAt(t2 + kStreamBackNs - 1), "") << "not yet judged";
    EXPECT_EQ(watchedAt(t2 + kStreamBackNs), kBackLine);
    EXPECT_FALSE(standInRunning());
    const int before = renders.load();
    audioStreamCallback(out, nullptr, 4, 0, 0, &ctx);
    EXPECT_EQ(out[7], 0.5f);
    EXPECT_EQ(renders.load(), before + 1);
    EXPECT_FALSE(overlapped.load());

    // A second pause is said again.
    const int64_t t3 = t2 + kStreamBackNs + 1;
    EXPECT_EQ(watchedAt(t3), "");
    EXPECT_EQ(watchedAt(t3 + kStreamStallNs), kStoppedLine);
    callBack(1);
    EXPECT_EQ(closed(), "");
    EXPECT_FALSE(standInRunning());
    EXPECT_EQ(device.stopped, 1);
    EXPECT_EQ(device.closed, 1);
    EXPECT_EQ(device.destroyed, 1);
}

const std::string kGoneLine =
    "warning: Audio: the stream's device is gone (it takes the audio faster than it plays); the stream is stopped, "
    "no sound until the next start\n";

// A sound server frozen for long renders the time it missed at once when it
// goes on, and asks for the stream's buffers as fast as they come until it
// has caught up: a second or two of audio in a few milliseconds, wherever
// the pace check's windows begin and end. That is no device gone: the
// stream is not stopped (it was, and stayed corked on a live server, with
// no line) and plays again once at its pace. Callbacks that race on past
// the time missed are no device, and since the stream had been said to
// stop until it comes back, the watch says that it will not. Real time, at
// 8000 Hz and 1024 frames: a measuring window is 16 callbacks, 2 s.
TEST_F(AudioStart, AServerMakingUpAFreezeAtOnceIsNoDeviceGone) {
    using namespace std::chrono;
    constexpr auto kBuffer = 128ms;
    const struct Case {
        const char* name;
        int paced_before;  // callbacks at the stream's pace before the freeze
        bool races_on;     // after the time missed, callbacks as fast as they can come
    } cases[] = {{"frozen within a window", 8, false},
                 {"frozen as a window ends", 16, false},
                 {"frozen, then no device behind the stream", 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioCallbackContext& ctx = openCountingAt8000();
        float out[2 * 1024];
        auto callBackAt = [&](steady_clock::time_point at) {
            std::this_thread::sleep_until(at);
            audioStreamCallback(out, nullptr, 1024, 0, 0, &ctx);
        };
        // Callbacks at the stream's pace, the GUI thread watching between
        // them; what it said.
        auto paced = [&](int n) {
            std::string said;
            for (int i = 0; i < n; ++i) {
                callBackAt(steady_clock::now() + kBuffer);
                said += watched();
            }
            return said;
        };
        EXPECT_EQ(paced(c.paced_before), "");
        const auto frozen_at = steady_clock::now();
        std::this_thread::sleep_until(frozen_at + 2500ms);
        EXPECT_EQ(watched(), kStoppedLine);
        const auto missed = duration_cast<milliseconds>(steady_clock::now() - frozen_at);
        for (int i = 0; i < missed / kBuffer; ++i) audioStreamCallback(out, nullptr, 1024, 0, 0, &ctx);
        if (c.races_on) {
            for (int i = 0; i < 100; ++i) audioStreamCallback(out, nullptr, 1024, 0, 0, &ctx);
            EXPECT_EQ(watched(), kGoneLine);
            EXPECT_EQ(device.stopped, 1);
            EXPECT_EQ(watched(), "");
        } else {
            EXPECT_EQ(paced(16), kBackLine);
            EXPECT_EQ(device.stopped, 0) << "the stream was stopped";
            EXPECT_FALSE(standInRunning());
        }
        // A stream that plays calls back as it is closed.
        audioStreamCallback(out, nullptr, 1024, 0, 0, &ctx);
        EXPECT_EQ(closed(), "");
        EXPECT_EQ(device.stopped, 1);
        EXPECT_EQ(device.closed, 1);
    }
}

// A server frozen a second time while it makes up the first freeze owes
// both: the rest of its burst pays the first debt as well as the second, and
// is no device gone. Every callback here is one a living server asks for
// (the audio taken equals the time passed): 8 at the pace, a 5 s freeze,
// half of what is owed at once, a freeze of more than a window's audio, the
// rest at once, then the pace again.
TEST_F(AudioStart, AServerFrozenAgainWhileItMakesUpIsNoDeviceGone) {
    using namespace std::chrono;
    constexpr auto kBuffer = 128ms;
    AudioCallbackContext& ctx = openCountingAt8000();
    float out[2 * 1024];
    int64_t calls = 0;
    const auto first = steady_clock::now();
    auto callBack = [&] {
        audioStreamCallback(out, nullptr, 1024, 0, 0, &ctx);
        ++calls;
    };
    // The buffers the server still owes: the time passed less the audio taken.
    auto owed = [&] { return static_cast<int64_t>((steady_clock::now() - first) / kBuffer) - calls; };
    auto paced = [&](int n) {
        std::string said;
        const auto from = steady_clock::now();
        for (int i = 0; i < n; ++i) {
            std::this_thread::sleep_until(from + (i + 1) * kBuffer);
            callBack();
            said += watched();
        }
        return said;
    };
    std::string said = paced(8);
    std::this_thread::sleep_for(5000ms);
    said += watched();
    for (int64_t i = owed() / 2; i > 0; --i) callBack();
    std::this_thread::sleep_for(2600ms);
    said += watched();
    for (int64_t i = owed(); i > 0; --i) callBack();
    said += watched();
    said += paced(24);
    EXPECT_EQ(said.find(kGoneLine), std::string::npos) << said;
    EXPECT_EQ(device.stopped, 0) << "the stream was stopped on a living server; lines: " << said;
    EXPECT_NE(said.find(kBackLine), std::string::npos) << said;
    callBack();
    EXPECT_EQ(closed(), "");
}

// The graph never has two threads in it: the stream's callback, coming back
// on its own thread while the stand-in runs and as the GUI thread hands the
// graph back and forth, takes it only when the stand-in is out.
TEST_F(AudioStart, TheStandInAndTheCallbackNeverRunTheGraphTogether) {
    AudioCallbackContext& ctx = openCounting();
    std::atomic<bool> done{false};
    std::thread callbacks([&] {
        float out[2 * 64];
        while (!done.load()) audioStreamCallback(out, nullptr, 64, 0, 0, &ctx);
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(startStandIn(ctx, 64, 192000, 2));
        stopStandIn();
    }
    done.store(true);
    callbacks.join();
    EXPECT_FALSE(overlapped.load());
    EXPECT_GT(renders.load(), 0);
}

// The sound server dying in the stream's first moments: its callbacks stop
// after a few calls, before a second's worth. Said within the stall limit;
// a stream still waiting for its first callback is not, however long it
// takes, nor one whose first input is late.
TEST_F(AudioStart, AStreamThatStopsInItsFirstMomentsIsSaid) {
    device.apis = {kPulse};
    openLogged(Error::None);
    const int64_t t0 = monotonicNs();
    EXPECT_EQ(watchedAt(t0), "");
    EXPECT_EQ(watchedAt(t0 + 3 * kStreamStallNs / 2), "") << "no callback yet";
    callBack(1);
    EXPECT_EQ(watchedAt(t0 + 3 * kStreamStallNs / 2), "");
    EXPECT_EQ(watchedAt(t0 + 4 * kStreamStallNs), "") << "the first input is late";
    callBack(29);
    const int64_t t1 = t0 + 5 * kStreamStallNs;
    EXPECT_EQ(watchedAt(t1), "");
    EXPECT_EQ(watchedAt(t1 + kStreamStallNs), kStoppedLine);
}

// A sound server frozen as the stream starts: its callbacks stop after the
// first, before the stream is under way, as they do while a live server
// takes its time over the first input. The server itself tells the two
// apart: one that answers the watch's requests is only slow, and its stream
// is left to start however long it takes; one that leaves a request waiting
// for kPulseAnswerNs is frozen, and its stream is said to have stopped and
// is stood in for, so edits go on. When the server goes on, callbacks at
// the stream's pace give the graph back.
TEST_F(AudioStart, AServerThatStopsAnsweringAsTheStreamStartsIsSaid) {
    AudioCallbackContext& ctx = openCounting();
    int64_t t = monotonicNs();
    callBack(1);
    EXPECT_EQ(watchedAt(t), "");
    // The first input is late, the server answers each request in turn.
    for (int i = 0; i < 20; ++i) {
        t += kPulsePingNs;
        device.requests = {i % 2 == 0, device.requests.answered + (i % 2)};
        EXPECT_EQ(watchedAt(t), "") << "a server that answers, at " << i;
    }
    // A request that waits a moment short of the limit, then answered.
    device.requests.waiting = true;
    EXPECT_EQ(watchedAt(t), "");
    EXPECT_EQ(watchedAt(t + kPulseAnswerNs - 1), "");
    t += kPulseAnswerNs;
    device.requests = {false, device.requests.answered + 1};
    EXPECT_EQ(watchedAt(t), "");
    // A request left waiting while the callbacks move: the stream plays.
    device.requests.waiting = true;
    EXPECT_EQ(watchedAt(t + kPulseAnswerNs / 2), "");
    callBack(1);
    EXPECT_EQ(watchedAt(t + kPulseAnswerNs), "");
    EXPECT_EQ(watchedAt(t + 3 * kPulseAnswerNs / 2), "") << "the callbacks moved";
    t += 2 * kPulseAnswerNs;
    device.requests = {false, device.requests.answered + 1};
    EXPECT_EQ(watchedAt(t), "");
    ASSERT_LT(ctx.callbacks.load(), 3u) << "the stream is still starting";
    EXPECT_FALSE(standInRunning());

    // Frozen: the next request is never answered.
    t += kPulsePingNs;
    device.requests.waiting = true;
    EXPECT_EQ(watchedAt(t), "");
    EXPECT_EQ(watchedAt(t + kPulseAnswerNs - 1), "");
    EXPECT_EQ(watchedAt(t + kPulseAnswerNs), kStoppedLine);
    EXPECT_TRUE(standInRunning());
    const int before = renders.load();
    EXPECT_TRUE(pollUntil([&] { return renders.load() >= before + 3; })) << "the stand-in runs the graph";
    EXPECT_EQ(watchedAt(t + 10 * kPulseAnswerNs), "");

    // The server goes on: its requests answered, the callbacks at their pace.
    t += 11 * kPulseAnswerNs;
    device.requests = {false, device.requests.answered + 1};
    callBack(1);
    EXPECT_EQ(watchedAt(t), "");
    callBack(40);
    EXPECT_EQ(watchedAt(t + kStreamBackNs), kBackLine);
    EXPECT_FALSE(standInRunning());
    EXPECT_FALSE(overlapped.load());
    callBack(1);
    EXPECT_EQ(closed(), "");
    EXPECT_EQ(device.stopped, 1);
    EXPECT_EQ(device.closed, 1);
    EXPECT_EQ(device.destroyed, 1);
}

// A sound server whose connection has closed is said at once, whatever the
// callbacks did, and at shut-down a stream whose callbacks have not moved
// since is left alone after a short wait: its thread may be stuck in the
// server's client library.
TEST_F(AudioStart, AServerThatIsGoneIsSaidAtOnceAndItsStreamLeftAlone) {
    device.apis = {kPulse};
    openLogged(Error::None);
    callBack(1);
    EXPECT_EQ(watched(), "");
    device.server_gone = true;
    EXPECT_EQ(watched(), kStoppedLine);
    EXPECT_TRUE(standInRunning());
    EXPECT_EQ(closed(), "");
    EXPECT_EQ(device.stopped + device.closed + device.destroyed, 0);
    EXPECT_FALSE(standInRunning());
}

// A quit before the GUI thread has seen the callbacks stop: the shut-down
// finds it out itself within the stall limit, says it, and leaves the stream
// alone.
TEST_F(AudioStart, AQuitNeverWaitsForCallbacksThatHaveStopped) {
    device.apis = {kPulse};
    openLogged(Error::None);
    callBack(kUnderWay);
    // Seen moving half the stall limit ago, never since.
    ASSERT_EQ(watchedAt(monotonicNs() - kStreamStallNs / 2), "");
    EXPECT_EQ(closed(), kStoppedLine);
    EXPECT_EQ(device.stopped + device.closed + device.destroyed, 0);
    EXPECT_FALSE(audioDevice().running);
}

// A stop that never returns (the library waiting for its stuck thread, or for
// a stream's first input) is given up: the quit goes on. It says nothing:
// the wait tells nothing of the device.
TEST_F(AudioStart, AStopThatNeverReturnsIsGivenUp) {
    device.apis = {kPulse};
    openLogged(Error::None);
    callBack(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    stop_release = &released;
    EXPECT_EQ(closed(), "");
    EXPECT_FALSE(audioDevice().running);
    // The stop comes back at last; the library's call then ends as it would.
    destroys.store(0);
    release.set_value();
    ASSERT_TRUE(pollUntilDestroyed());
    stop_release = nullptr;
    EXPECT_EQ(device.stopped, 1);
    EXPECT_EQ(device.closed, 1);
}

// Runs one stream callback on a thread of its own, as the library's thread
// would, scheduled real-time at `priority` when that is above 0. False when
// the system refuses such a thread.
bool callbackOnThread(int priority) {
    bool ran = false;
    std::thread([&] {
        if (priority > 0) {
            sched_param p{};
            p.sched_priority = priority;
            if (pthread_setschedparam(pthread_self(), SCHED_RR, &p) != 0) return;
        }
        float out[8];
        audioStreamCallback(out, nullptr, 4, 0, 0, &audioCallbackContext());
        ran = true;
    }).join();
    return ran;
}

std::string reported() {
    ::testing::internal::CaptureStderr();
    reportAudioScheduling();
    return ::testing::internal::GetCapturedStderr();
}

// The stream asks for real-time scheduling of its thread; an open that fails
// for it is tried again without, and the start goes on. The first callback
// finds out what its thread got, and the GUI thread says so in one line.
TEST_F(AudioStart, AsksForRealTimeSchedulingAndSaysOnceWhetherItWasGranted) {
    const std::string normal = "), the audio thread runs at normal priority\n";
    const struct Case {
        const char* name;
        bool library_takes_it;  // an open with the request works
        int thread_priority;    // what the callback's thread runs at, 0 normal
        std::string line;       // the line, or its start when `line_end` is given
        std::string line_end;
    } cases[] = {
        {"granted", true, 10, "info: Audio: real-time scheduling granted (priority 10)\n", ""},
        {"refused by the system", true, 0, "info: Audio: real-time scheduling not granted (", normal},
        {"refused by the library", false, 0,
         "info: Audio: real-time scheduling not granted (the stream would not open with it" + normal, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeAudioStream();
        device = FakeDevice{};
        device.apis = {kPulse};
        device.realtime = c.library_takes_it;
        const std::string log = openLogged(Error::None);
        EXPECT_EQ(log,
                  "Audio: API=PulseAudio, sample_rate=44100, buffer=256 frames (5.8ms), latency=768 frames (17.4ms), "
                  "duplex=true\n");
        ASSERT_EQ(device.opened.size(), 1u);
        EXPECT_EQ(device.opened[0].priority, c.library_takes_it ? kAudioThreadPriority : 0);
        EXPECT_EQ(device.destroyed, 0);  // the retry keeps the handle
        EXPECT_EQ(reported(), "") << "nothing is known before the first callback";
        if (!callbackOnThread(c.thread_priority)) {
            std::printf("[   NOTE   ] %s: no real-time thread allowed here\n", c.name);
            continue;
        }
        const std::string line = reported();
        if (c.line_end.empty()) {
            EXPECT_EQ(line, c.line);
        } else {
            EXPECT_TRUE(line.starts_with(c.line) && line.ends_with(c.line_end)) << line;
            EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        }
        callbackOnThread(0);
        EXPECT_EQ(reported(), "") << "said once";
    }
}

// A thread with a name that watches its own scheduling.
struct NamedThread {
    std::atomic<bool> stop{false};
    std::atomic<int> policy{-1}, priority{-1};
    std::thread t;
    explicit NamedThread(const char* name) {
        t = std::thread([this, name] {
            pthread_setname_np(pthread_self(), name);
            while (!stop.load()) {
                // The kernel's answer: glibc's own call keeps the first one.
                sched_param p{};
                sched_getparam(0, &p);
                priority.store(p.sched_priority);
                policy.store(sched_getscheduler(0));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        seen();
    }
    ~NamedThread() {
        stop.store(true);
        t.join();
    }
    // Its policy and priority, as it sees them after looking again.
    std::pair<int, int> seen() {
        policy.store(-1);
        for (int i = 0; i < 5000 && policy.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return {policy.load(), priority.load()};
    }
};

// The PulseAudio client library wakes the audio thread from a mainloop
// thread of its own at every buffer; once the audio thread is real-time that
// thread is made so too, and no other thread of the process is. Not granted,
// nothing is raised.
TEST_F(AudioStart, TheSoundServersClientThreadFollowsTheAudioThread) {
    for (const int priority : {0, kAudioThreadPriority}) {
        SCOPED_TRACE(priority);
        closeAudioStream();
        device = FakeDevice{};
        device.apis = {kPulse};
        NamedThread mainloop("threaded-ml"), other("other");
        openLogged(Error::None);
        if (!callbackOnThread(priority)) {
            std::printf("[   NOTE   ] no real-time thread allowed here\n");
            continue;
        }
        reported();
        EXPECT_EQ(mainloop.seen(), std::pair(priority ? SCHED_RR : SCHED_OTHER, priority));
        EXPECT_EQ(other.seen(), std::pair(SCHED_OTHER, 0));
        EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER) << "the GUI thread stays as it was";
    }
}

// Against a real sound server with a null sink (started by scripts/test.sh).
TEST(AudioDeviceOnPulse, OpensDuplexAndRunsTheCallback) {
    if (!std::getenv("VT_TEST_PULSE")) GTEST_SKIP() << "VT_TEST_PULSE is not set";
    static std::atomic<int> calls{0};
    static std::atomic<size_t> last_frames{0};
    // The program sends the library's own messages nowhere; its lines are
    // the program's alone.
    silenceAudioLibraryMessages();
    ::testing::internal::CaptureStderr();
    Error e = openAudioDevice("/nonexistent/settings.json");
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(e, Error::None) << log;
    EXPECT_EQ(log,
              "Audio: API=PulseAudio, sample_rate=44100, buffer=256 frames (5.8ms), latency=768 frames (17.4ms), "
              "duplex=true\n");
    audioCallbackContext().render.store([](float* out, size_t out_count, const float*, size_t, size_t frames) {
        if (out) std::fill_n(out, out_count, 0.0f);
        last_frames = frames;
        calls++;
    });
    for (int i = 0; i < 200 && calls < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The library's thread is real-time exactly when this process may make
    // such a thread.
    const bool may = test::mayCreateRealtimeThread(kAudioThreadPriority);
    EXPECT_EQ(audioCallbackContext().thread_priority.load(), may ? kAudioThreadPriority : 0);
    EXPECT_TRUE(reported().starts_with(may ? "info: Audio: real-time scheduling granted"
                                           : "info: Audio: real-time scheduling not granted"));
    // The client library's mainloop threads, found by the name it gives
    // them, follow the audio thread.
    int mainloops = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name != "threaded-ml") continue;
        ++mainloops;
        EXPECT_EQ(sched_getscheduler(std::stoi(task.path().filename().string())), may ? SCHED_RR : SCHED_OTHER);
    }
    EXPECT_GE(mainloops, 1);
    ::testing::internal::CaptureStderr();
    closeAudioStream();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_GE(calls.load(), 5);
    EXPECT_GT(last_frames.load(), 0u);
    EXPECT_FALSE(audioDevice().running);
}

}  // namespace
}  // namespace vt
