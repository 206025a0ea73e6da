// The Settings dialog driven headless: a stand-in for the audio library and
// the settings writer, scripted clicks and keys, and what the frame drew.
#include "editor/settings_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editor/settings_dialog_test_support.h"
#include "render/ui_draw.h"

namespace vt::test {
namespace {

// The audio library as the dialog sees it: which back-ends exist, which can
// be opened and their devices, whether a stream runs, and what was saved.
struct FakeAudio {
    std::vector<AudioApi> backends = {AudioApi::Pulse, AudioApi::Alsa, AudioApi::Jack};
    std::map<AudioApi, std::vector<AudioDeviceInfo>> devices;  // back-ends that open
    bool running = false;
    AudioApi backend = AudioApi::Auto;  // the one the stream opened on; "auto": unknown
    bool fell_back = false;  // start-up could not open the saved settings
    Error save_result = Error::None;
    std::vector<AudioSettings> saved;
    std::vector<AudioApi> opened;
    int closed = 0;
    // A sound server that does not answer: each open waits for `release`.
    bool hang = false;
    std::shared_future<void> release;
    // Opens of a back-end that give nothing, their library having given up
    // on a sound server that left its questions unanswered.
    std::map<AudioApi, int> unanswered_opens;
    // Back-ends whose opens give nothing, saying no more (a refused connection).
    std::set<AudioApi> refusing;
    // A frozen sound server behind PulseAudio and ALSA's "default": an open
    // of either takes a place in its queue of connections while one is free
    // (PulseAudio's library gives up on it, its own limit passed, and the
    // place stays taken; ALSA's waits for `thaw`), and is refused once the
    // queue is full.
    struct {
        bool on = false;
        int places = 0;
        std::shared_future<void> thaw;
    } frozen;
    // The running stream's sound server as the program's watch sees it, and
    // how many times it has changed.
    SoundServerState server = SoundServerState::Unwatched;
    uint64_t changes = 0;
};
FakeAudio* fake = nullptr;
std::mutex fake_m;  // `opened` and `closed`: the listings' threads and the test's

struct FakeHandle {
    AudioApi api;
};

thread_local bool open_unanswered = false;

const AudioDeviceProbe kFakeProbe{
    .backends = [] { return std::span<const AudioApi>(fake->backends); },
    .open = [](AudioApi api) -> void* {
        open_unanswered = false;
        if (fake->hang) fake->release.wait();
        std::unique_lock lock(fake_m);
        fake->opened.push_back(api);
        if (fake->frozen.on && api != AudioApi::Jack) {
            if (fake->frozen.places == 0) return nullptr;
            --fake->frozen.places;
            open_unanswered = api == AudioApi::Pulse;
            if (open_unanswered) return nullptr;
            const std::shared_future<void> thaw = fake->frozen.thaw;
            lock.unlock();
            thaw.wait();
            lock.lock();
        }
        if (fake->unanswered_opens[api] > 0) {
            --fake->unanswered_opens[api];
            open_unanswered = true;
            return nullptr;
        }
        return fake->devices.contains(api) && !fake->refusing.contains(api) ? new FakeHandle{api} : nullptr;
    },
    .open_unanswered = [] { return open_unanswered; },
    .device_count = [](void* h) { return static_cast<uint32_t>(fake->devices[static_cast<FakeHandle*>(h)->api].size()); },
    .device_info =
        [](void* h, uint32_t i, AudioDeviceInfo* out) {
            *out = fake->devices[static_cast<FakeHandle*>(h)->api].at(i);
            return true;
        },
    .close =
        [](void* h) {
            std::lock_guard lock(fake_m);
            ++fake->closed;
            delete static_cast<FakeHandle*>(h);
        },
    .stream_running = [] { return fake->running; },
    .fell_back = [] { return fake->fell_back; },
    .running_backend = [] { return fake->backend; },
    .save =
        [](const AudioSettings& s) {
            fake->saved.push_back(s);
            return fake->save_result;
        },
    .answer_limit_s = 2,
    .server_state =
        [] {
            std::lock_guard lock(fake_m);
            return fake->server;
        },
    .server_changes =
        [] {
            std::lock_guard lock(fake_m);
            return fake->changes;
        },
};

struct SettingsDialogTest : SettingsDialogFixture {
    FakeAudio audio;

    void SetUp() override {
        SettingsDialogFixture::SetUp();
        fake = &audio;
        setAudioDeviceProbe(&kFakeProbe);
    }
    void TearDown() override {
        SettingsDialogFixture::TearDown();
        // No listing may reach the fake once it is gone.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (offThreadCallsRunning.load() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(offThreadCallsRunning.load(), 0) << "a listing still runs";
        fake = nullptr;
    }
    // Frames until `done` holds, within a deadline.
    bool stepUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < until) step();
        return done();
    }
    // The watched server now answers, is silent or is gone.
    void serverBecomes(SoundServerState state) {
        std::lock_guard lock(fake_m);
        if (state != audio.server) ++audio.changes;
        audio.server = state;
    }
    // Opens of a back-end so far.
    long asked(AudioApi api) {
        std::lock_guard lock(fake_m);
        return std::count(audio.opened.begin(), audio.opened.end(), api);
    }

    // The frame's text command for a text, if drawn.
    std::optional<DrawCommand> textCommand(const std::string& text) {
        for (const DrawCommand& c : pushedOfKind(DrawKind::Text))
            if (textOf(c) == text) return c;
        return std::nullopt;
    }
    // The thin bar drawn on an open list (layer 350), and the list's own
    // extent in draw space (its top and bottom rows: y grows downward).
    std::optional<DrawCommand> scrollMark() {
        std::optional<DrawCommand> found;
        for (const DrawCommand& c : pushed())
            if (c.layer == 350.0f && c.kind == DrawKind::FilledRect && c.rect.w <= 4) {
                EXPECT_FALSE(found) << "one mark";
                found = c;
            }
        return found;
    }
    std::pair<float, float> listExtent() {
        for (const DrawCommand& c : pushed())
            if (c.layer == 350.0f && c.kind == DrawKind::FilledRoundRect)
                return {c.round_rect.y, c.round_rect.y + c.round_rect.h};
        return {0, 0};
    }
    std::vector<std::string> names(const std::vector<AudioDeviceEntry>& list) {
        std::vector<std::string> out;
        for (const AudioDeviceEntry& d : list) out.push_back(d.name + "#" + std::to_string(d.index));
        return out;
    }
};

TEST_F(SettingsDialogTest, ListsTheBackEndsAndTheDevicesTheLibraryReports) {
    // PulseAudio cannot be opened here, so the lists come from ALSA.
    audio.devices[AudioApi::Alsa] = {{"hw:Card A", 2, 2}, {"", 8, 0}, {"Mic", 0, 1}, {"Nothing", 0, 0}};
    openDialog();
    EXPECT_TRUE(dialog().open);
    EXPECT_EQ(names(dialog().outputs), (std::vector<std::string>{"hw:Card A#0", "Unknown Device#1"}));
    EXPECT_EQ(names(dialog().inputs), (std::vector<std::string>{"hw:Card A#0", "Mic#2"}));
    EXPECT_EQ(audio.opened, (std::vector<AudioApi>{AudioApi::Pulse, AudioApi::Alsa, AudioApi::Alsa}));
    EXPECT_EQ(audio.closed, 2);

    step();
    for (const char* label : {"Audio Settings", "Audio API", "Output Device", "Output Channels", "Input Device",
                              "Input Channels", "Sample Rate", "Buffer Size", "Apply", "Close", "Auto", "hw:Card A",
                              "44100", "256"})
        EXPECT_TRUE(drawn(label)) << label;

    // The back-end list: "Auto", then those this build has.
    clickAt(box().left + 295, box().top + 92 + 14);
    for (const char* label : {"PulseAudio", "ALSA", "JACK"}) EXPECT_TRUE(drawn(label)) << label;
    clickAt(box().left + 295, box().top + 92 + 14);  // closes the list
    clickAt(box().left + 295, box().top + 132 + 14);
    EXPECT_TRUE(drawn("Unknown Device"));

    // The lists are built once per run; a later opening only reselects.
    dialog().open = false;
    audio.devices[AudioApi::Pulse] = {{"Late", 2, 2}};
    openDialog();
    EXPECT_EQ(names(dialog().outputs), (std::vector<std::string>{"hw:Card A#0", "Unknown Device#1"}));
    EXPECT_EQ(audio.opened.size(), 3u);
}

constexpr const char* kListing = "Listing the devices...";
constexpr const char* kNoAnswer = "The sound server does not answer; the devices come when it does";

// Device lists that come late (a sound server slow or frozen): the dialog
// opens at once with "Default" and says it is listing; after the limit it
// says the server does not answer; when the lists come they fill in and the
// device fields point at the running stream's devices. A choice moved
// meanwhile stays moved, and "Apply" writes it alone.
TEST_F(SettingsDialogTest, ListsThatComeLateFillInAndKeepWhatTheUserMoved) {
    audio.devices[AudioApi::Alsa] = {{"Card A", 2, 2}, {"Card B", 2, 2}};
    audio.running = true;
    activeStreamConfig.api = AudioApi::Alsa;
    activeStreamConfig.has_output_device = true;
    activeStreamConfig.output_device = 1;
    std::promise<void> answer;
    audio.release = answer.get_future().share();
    audio.hang = true;
    listAudioDevices(e);
    EXPECT_TRUE(dialog().open);
    EXPECT_EQ(names(dialog().outputs), std::vector<std::string>{"Default#0"});
    EXPECT_EQ(names(dialog().inputs), std::vector<std::string>{"Default#0"});
    step();
    EXPECT_TRUE(drawn(kListing));
    EXPECT_FALSE(drawn(kNoAnswer));
    choose(292, 2);  // 48000, while the lists are not in
    for (int i = 0; i < 130 && !drawn(kNoAnswer); ++i) step();
    EXPECT_TRUE(drawn(kNoAnswer));
    EXPECT_FALSE(drawn(kListing));
    EXPECT_TRUE(dialog().open);

    answer.set_value();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!dialog().lists_built && std::chrono::steady_clock::now() < until) step();
    ASSERT_TRUE(dialog().lists_built);
    step();
    EXPECT_FALSE(drawn(kNoAnswer));
    EXPECT_EQ(names(dialog().outputs), (std::vector<std::string>{"Card A#0", "Card B#1"}));
    EXPECT_EQ(dialog().output_device, 1);
    EXPECT_TRUE(drawn("Card B"));
    EXPECT_EQ(dialog().sample_rate, 2);
    clickButton("Apply");
    ASSERT_EQ(audio.saved.size(), 1u);
    EXPECT_EQ(audio.saved[0].sample_rate, 48000u);
    EXPECT_EQ(audio.saved[0].output_device, "") << "not moved: the file's";
    choose(132, 0);
    clickButton("Apply");
    ASSERT_EQ(audio.saved.size(), 2u);
    EXPECT_EQ(audio.saved[1].output_device, "Card A");
}

// A library that gives up on a sound server that leaves its questions
// unanswered returns from the listing with nothing: the dialog says the
// server does not answer, tries again while it stays open, and the lists
// come once the server answers.
TEST_F(SettingsDialogTest, ListsFromAServerLeftUnansweredComeOnceItAnswers) {
    audio.devices[AudioApi::Pulse] = {{"Sink", 2, 2}};
    audio.running = true;
    activeStreamConfig.api = AudioApi::Pulse;
    audio.unanswered_opens[AudioApi::Pulse] = 2;
    listAudioDevices(e);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!drawn(kNoAnswer) && std::chrono::steady_clock::now() < until) step();
    EXPECT_TRUE(drawn(kNoAnswer));
    EXPECT_FALSE(dialog().lists_built);
    while (!dialog().lists_built && std::chrono::steady_clock::now() < until) step();
    ASSERT_TRUE(dialog().lists_built);
    step();
    EXPECT_FALSE(drawn(kNoAnswer));
    EXPECT_FALSE(drawn(kListing));
    EXPECT_EQ(names(dialog().outputs), std::vector<std::string>{"Sink#0"});
    std::lock_guard lock(fake_m);
    EXPECT_EQ(audio.opened.size(), 4u) << "two given nothing, then the output and the input lists";
}

// A frozen sound server under a listing of every back-end: PulseAudio gives
// up on it, while ALSA opens and lists only its "default" (which leads to
// the same server). That is not the answer: the dialog says the server does
// not answer, keeps saying so when opened again, and asks again until the
// server answers; its devices then replace ALSA's, as in a dialog opened
// with the server up.
TEST_F(SettingsDialogTest, AListingOneBackEndLeftUnansweredIsAskedAgainUntilItAnswers) {
    audio.devices[AudioApi::Pulse] = {{"Null Output", 2, 2}};
    audio.devices[AudioApi::Alsa] = {{"default", 2, 2}};
    audio.unanswered_opens[AudioApi::Pulse] = 1'000'000;  // frozen
    auto pulseAsked = [&] { return asked(AudioApi::Pulse); };
    listAudioDevices(e);
    ASSERT_TRUE(stepUntil([&] { return names(dialog().outputs) == std::vector<std::string>{"default#0"}; }));
    step();
    EXPECT_TRUE(drawn(kNoAnswer));
    EXPECT_FALSE(dialog().lists_built);
    ASSERT_TRUE(stepUntil([&] { return pulseAsked() >= 3; })) << "asked again while the dialog is open";
    EXPECT_TRUE(drawn(kNoAnswer));

    // Closed and opened again while the server stays frozen.
    for (int i = 0; i < 2; ++i) {
        clickButton("Close");
        ASSERT_FALSE(dialog().open);
        const auto before = pulseAsked();
        listAudioDevices(e);
        step();
        EXPECT_TRUE(drawn(kNoAnswer)) << i;
        EXPECT_FALSE(drawn(kListing)) << i;
        ASSERT_TRUE(stepUntil([&] { return pulseAsked() > before && !dialog().listing; })) << i;
        step();
        EXPECT_TRUE(drawn(kNoAnswer)) << i;
        EXPECT_FALSE(dialog().lists_built) << i;
    }

    // A frozen server's queue of connections fills up with those given up,
    // and it then refuses the next ones: still not the answer.
    {
        std::lock_guard lock(fake_m);
        audio.unanswered_opens.clear();
        audio.refusing.insert(AudioApi::Pulse);
    }
    const auto refused = pulseAsked();
    ASSERT_TRUE(stepUntil([&] { return pulseAsked() >= refused + 2 && !dialog().listing; }));
    step();
    EXPECT_TRUE(drawn(kNoAnswer));
    EXPECT_FALSE(dialog().lists_built);
    {
        std::lock_guard lock(fake_m);
        audio.refusing.clear();  // the server answers
    }
    ASSERT_TRUE(stepUntil([&] { return dialog().lists_built; }));
    step();
    EXPECT_FALSE(drawn(kNoAnswer));
    EXPECT_FALSE(drawn(kListing));
    EXPECT_EQ(names(dialog().outputs), std::vector<std::string>{"Null Output#0"});
    EXPECT_EQ(names(dialog().inputs), std::vector<std::string>{"Null Output#0"});
    EXPECT_TRUE(drawn("Null Output"));
}

// A listing that does not answer: the dialog stays usable and "Apply"
// writes what was moved, with no device to choose. Closing the dialog leaves
// the listing to run, and opening it again waits for that one rather than
// starting another (which would only wait on the same server too), saying
// that the server does not answer once it has run past the limit, over the
// visits together. When it answers it gives its instances back and its
// lists come.
TEST_F(SettingsDialogTest, AListingThatDoesNotAnswerOutlivesTheDialogAndIsTakenWhenItOpensAgain) {
    audio.devices[AudioApi::Alsa] = {{"Card A", 2, 2}};
    std::promise<void> answer;
    audio.release = answer.get_future().share();
    audio.hang = true;
    listAudioDevices(e);
    step();
    choose(132, 0);  // the only entry, "Default": nothing to move
    choose(332, 3);  // 512
    clickButton("Apply");
    ASSERT_EQ(audio.saved.size(), 1u);
    EXPECT_EQ(audio.saved[0].buffer_size, 512u);
    EXPECT_EQ(audio.saved[0].output_device, "");
    clickButton("Close");
    EXPECT_FALSE(dialog().open);
    EXPECT_NE(dialog().listing, nullptr);
    EXPECT_FALSE(dialog().lists_built);

    listAudioDevices(e);
    step();
    EXPECT_EQ(offThreadCallsRunning.load(), 1) << "no listing of its own";
    EXPECT_TRUE(drawn(kListing)) << "not yet past the limit: not taken for silent";
    for (int i = 0; i < 130 && !drawn(kNoAnswer); ++i) step();
    ASSERT_TRUE(drawn(kNoAnswer));
    clickButton("Close");
    listAudioDevices(e);
    step();
    EXPECT_TRUE(drawn(kNoAnswer)) << "said again at once";
    EXPECT_FALSE(drawn(kListing));
    EXPECT_EQ(offThreadCallsRunning.load(), 1);
    answer.set_value();
    auto closed = [&] {
        std::lock_guard lock(fake_m);
        return audio.closed;
    };
    ASSERT_TRUE(stepUntil([&] { return closed() == 2 && dialog().lists_built; }));
    step();
    EXPECT_FALSE(drawn(kNoAnswer));
    EXPECT_EQ(names(dialog().outputs), std::vector<std::string>{"Card A#0"});
    EXPECT_EQ(audio.saved.size(), 1u);
}

// File > Settings opened and closed again and again during one freeze of the
// sound server, each visit shorter than the limit, with nothing watching the
// server: the visits ask it no more than one listing does, so its queue of
// connections does not fill up with them and refuse the next (which would
// pass for no server at all, and leave "Default" for good). The dialog says
// the server does not answer once the listing has run past the limit, and
// opened again after the server answers it lists the server's sink.
TEST_F(SettingsDialogTest, VisitsDuringAFreezeLeaveTheListsToComeOnceTheServerAnswers) {
    audio.devices[AudioApi::Pulse] = {{"Null Output", 2, 2}};
    audio.devices[AudioApi::Alsa] = {{"default", 2, 2}};
    audio.running = true;
    std::promise<void> thaw;
    audio.frozen = {.on = true, .places = 4, .thaw = thaw.get_future().share()};
    auto places = [&] {
        std::lock_guard lock(fake_m);
        return audio.frozen.places;
    };
    for (int visit = 1; visit <= 6; ++visit) {
        listAudioDevices(e);
        // The first listing waits on the server before the dialog closes.
        if (visit == 1) {
            ASSERT_TRUE(stepUntil([&] { return places() == 2; }));
        }
        for (int i = 0; i < 30; ++i) step();  // half a second
        if (visit >= 4) {
            EXPECT_TRUE(drawn(kNoAnswer)) << visit;
        }
        EXPECT_EQ(names(dialog().outputs), std::vector<std::string>{"Default#0"}) << visit;
        step({.keys = {kKeyEscape}});
        ASSERT_FALSE(dialog().open) << visit;
    }
    EXPECT_EQ(places(), 2) << "one listing's connections alone";
    {
        std::lock_guard lock(fake_m);
        audio.frozen.on = false;
    }
    thaw.set_value();
    listAudioDevices(e);
    ASSERT_TRUE(stepUntil([&] { return dialog().lists_built; }));
    EXPECT_EQ(names(dialog().outputs), std::vector<std::string>{"Null Output#0"});
    step();
    EXPECT_TRUE(drawn("Null Output"));
    EXPECT_FALSE(drawn(kNoAnswer));
    EXPECT_FALSE(drawn(kListing));
}

constexpr const char* kGone = "The sound server is gone; its devices come when it runs again";

// The running stream's sound server watched by the program. Frozen: the
// dialog says at once that it does not answer and, once a listing has
// passed it over, does not list again however long it stays open or often
// it opens (a listing would only wait on the server and take a place in its
// queue); once it answers, its devices come at once. Killed: the dialog says
// it is gone, asks again only now and then, and lists its devices when it
// runs again.
TEST_F(SettingsDialogTest, AWatchedServerIsNotAskedWhileSilentAndIsSaidToBeGoneWhenKilled) {
    audio.devices[AudioApi::Pulse] = {{"Null Output", 2, 2}};
    audio.devices[AudioApi::Alsa] = {{"default", 2, 2}};
    audio.running = true;
    audio.backend = AudioApi::Pulse;
    serverBecomes(SoundServerState::Silent);
    audio.unanswered_opens[AudioApi::Pulse] = 1'000'000;
    listAudioDevices(e);
    step();
    EXPECT_TRUE(drawn(kNoAnswer)) << "said at once";
    ASSERT_TRUE(stepUntil([&] { return !dialog().listing; }));
    EXPECT_EQ(names(dialog().outputs), std::vector<std::string>{"Default#0"});
    for (int visit = 0; visit < 3; ++visit) {
        for (int i = 0; i < 120; ++i) step();  // 2 s
        EXPECT_TRUE(drawn(kNoAnswer)) << visit;
        step({.keys = {kKeyEscape}});
        listAudioDevices(e);
    }
    EXPECT_EQ(asked(AudioApi::Pulse), 1);

    serverBecomes(SoundServerState::Answers);
    {
        std::lock_guard lock(fake_m);
        audio.unanswered_opens.clear();
    }
    int frames = 0;
    ASSERT_TRUE(stepUntil([&] { return ++frames, dialog().listing != nullptr; }));
    EXPECT_LE(frames, 30) << "asked within half a second";
    ASSERT_TRUE(stepUntil([&] { return dialog().lists_built; }));
    EXPECT_EQ(names(dialog().outputs), std::vector<std::string>{"Null Output#0"});

    // Killed: opened again, the dialog lists anew and says what is true.
    serverBecomes(SoundServerState::Gone);
    {
        std::lock_guard lock(fake_m);
        audio.refusing.insert(AudioApi::Pulse);
    }
    step({.keys = {kKeyEscape}});
    listAudioDevices(e);
    ASSERT_TRUE(stepUntil([&] { return !dialog().listing; }));
    step();
    EXPECT_TRUE(drawn(kGone));
    EXPECT_FALSE(drawn(kNoAnswer));
    EXPECT_EQ(names(dialog().outputs), std::vector<std::string>{"Default#0"});
    const long asked_gone = asked(AudioApi::Pulse);
    for (int i = 0; i < 180; ++i) step();  // 3 s
    EXPECT_LE(asked(AudioApi::Pulse), asked_gone + 1) << "now and then, not several times a second";
    EXPECT_TRUE(drawn(kGone));
    {
        std::lock_guard lock(fake_m);
        audio.refusing.clear();  // a server runs again
    }
    ASSERT_TRUE(stepUntil([&] { return dialog().lists_built; }));
    step();
    EXPECT_EQ(names(dialog().outputs), std::vector<std::string>{"Null Output#0"});
    EXPECT_FALSE(drawn(kGone));
}

// The stream on ALSA, whose "default" device plays through the watched
// server. A listing that waited on the server while it was frozen comes
// back with nothing (the server's client library gave up on it meanwhile):
// not kept, whether it started before the freeze and came back once the
// server answered again with the dialog open, or started during the freeze
// and came back then, the dialog closed, to be taken at the next opening
// once the server answers. The next listing gives "default".
TEST_F(SettingsDialogTest, AListingThatRanWhileTheServerWasSilentIsNotKept) {
    audio.running = true;
    audio.backend = AudioApi::Alsa;
    for (const bool started_frozen : {false, true}) {
        e.settings_dialog = SettingsDialog{};
        serverBecomes(started_frozen ? SoundServerState::Silent : SoundServerState::Answers);
        std::promise<void> answer;
        {
            std::lock_guard lock(fake_m);
            audio.devices[AudioApi::Alsa] = {};
            audio.release = answer.get_future().share();
            audio.hang = true;
        }
        listAudioDevices(e);
        step();
        serverBecomes(SoundServerState::Silent);
        step();
        EXPECT_TRUE(drawn(kNoAnswer)) << "said at once; started frozen: " << started_frozen;
        if (started_frozen) {
            step({.keys = {kKeyEscape}});
            answer.set_value();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!answeredYet(*dialog().listing) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            serverBecomes(SoundServerState::Answers);
            listAudioDevices(e);
        } else {
            serverBecomes(SoundServerState::Answers);
            answer.set_value();
        }
        ASSERT_TRUE(stepUntil([&] { return !dialog().listing; })) << started_frozen;
        EXPECT_FALSE(dialog().lists_built) << started_frozen;
        {
            std::lock_guard lock(fake_m);
            audio.devices[AudioApi::Alsa] = {{"default", 2, 2}};
        }
        ASSERT_TRUE(stepUntil([&] { return dialog().lists_built; })) << started_frozen;
        step();
        EXPECT_EQ(names(dialog().outputs), std::vector<std::string>{"default#0"}) << started_frozen;
        EXPECT_FALSE(drawn(kNoAnswer)) << started_frozen;
        EXPECT_FALSE(drawn(kListing)) << started_frozen;
    }
}

// Lists made before the watched server froze: opened during the freeze, the
// dialog says at once that the server does not answer, and its fields, the
// input's too, show "Default" until it does. Killed with the dialog open,
// the server is said to be gone at once, and its devices are not offered.
TEST_F(SettingsDialogTest, ListsMadeBeforeTheServerFrozeAreMadeAgain) {
    audio.devices[AudioApi::Pulse] = {{"Null Output", 2, 2}};
    audio.running = true;
    audio.backend = AudioApi::Pulse;
    serverBecomes(SoundServerState::Answers);
    openDialog();
    step({.keys = {kKeyEscape}});
    ASSERT_FALSE(dialog().open);
    const long listed = asked(AudioApi::Pulse);

    serverBecomes(SoundServerState::Silent);
    {
        std::lock_guard lock(fake_m);
        audio.unanswered_opens[AudioApi::Pulse] = 1'000'000;
    }
    for (int visit = 0; visit < 2; ++visit) {
        listAudioDevices(e);
        step();
        EXPECT_TRUE(drawn(kNoAnswer)) << visit;
        EXPECT_FALSE(drawn("Null Output")) << visit;
        ASSERT_TRUE(stepUntil([&] { return !dialog().listing; })) << visit;
        step();
        EXPECT_TRUE(drawn(kNoAnswer)) << visit;
        EXPECT_EQ(names(dialog().outputs), std::vector<std::string>{"Default#0"}) << visit;
        EXPECT_EQ(names(dialog().inputs), std::vector<std::string>{"Default#0"}) << visit;
        EXPECT_TRUE(drawn("Input Device")) << visit;
        step({.keys = {kKeyEscape}});
    }
    EXPECT_EQ(asked(AudioApi::Pulse), listed + 1) << "not asked again while silent";

    listAudioDevices(e);
    serverBecomes(SoundServerState::Gone);
    {
        std::lock_guard lock(fake_m);
        audio.unanswered_opens.clear();
        audio.refusing.insert(AudioApi::Pulse);
    }
    step();
    EXPECT_TRUE(drawn(kGone)) << "said at once";
    ASSERT_TRUE(stepUntil([&] { return asked(AudioApi::Pulse) == listed + 2 && !dialog().listing; }));
    step();
    EXPECT_TRUE(drawn(kGone));
    EXPECT_FALSE(drawn("Null Output"));
}

// Listed again while the server does not answer, a device the user picked
// stays picked, found by its name in each new list, and "Apply" writes it.
TEST_F(SettingsDialogTest, ADevicePickedStaysPickedWhileTheListsComeAgain) {
    audio.devices[AudioApi::Alsa] = {{"default", 2, 2}, {"hw:Card", 2, 2}};
    audio.unanswered_opens[AudioApi::Pulse] = 1'000'000;
    listAudioDevices(e);
    ASSERT_TRUE(stepUntil([&] { return dialog().outputs.size() == 2 && !dialog().listing; }));
    choose(132, 1);
    choose(212, 1);
    ASSERT_EQ(dialog().output_device, 1);
    ASSERT_TRUE(stepUntil([&] { return !dialog().listing; }));
    audio.devices[AudioApi::Alsa] = {{"hw:Other", 2, 2}, {"default", 2, 2}, {"hw:Card", 2, 2}};
    const long before = asked(AudioApi::Pulse);
    ASSERT_TRUE(stepUntil([&] { return asked(AudioApi::Pulse) >= before + 2 && !dialog().listing; }));
    step();
    EXPECT_EQ(dialog().output_device, 2);
    EXPECT_EQ(dialog().input_device, 2);
    EXPECT_TRUE(drawn("hw:Card"));
    clickButton("Apply");
    ASSERT_EQ(audio.saved.size(), 1u);
    EXPECT_EQ(audio.saved[0].output_device, "hw:Card");
    EXPECT_EQ(audio.saved[0].input_device, "hw:Card");
}

TEST_F(SettingsDialogTest, WhichBackEndIsAskedAndWhatIsListedWithoutDevices) {
    struct Case {
        const char* name;
        bool running;
        AudioApi api;
        AudioApi backend;  // the one the running stream opened on
        std::vector<AudioApi> openable;  // each with no device at all
        std::vector<AudioApi> opened;
        std::vector<std::string> outputs, inputs;
    };
    const Case cases[] = {
        {"nothing opens", false, AudioApi::Auto, AudioApi::Auto, {}, {AudioApi::Pulse, AudioApi::Alsa, AudioApi::Jack},
         {"Default#0"}, {}},
        {"no device", false, AudioApi::Auto, AudioApi::Auto, {AudioApi::Pulse}, {AudioApi::Pulse, AudioApi::Pulse},
         {"Default#0"}, {"Default#0"}},
        // A stream running on a named back-end: only that one is asked.
        {"running on jack", true, AudioApi::Jack, AudioApi::Auto, {AudioApi::Pulse}, {AudioApi::Jack}, {"Default#0"},
         {}},
        // "auto" that opened JACK: JACK is asked, not the first that opens.
        {"auto on jack", true, AudioApi::Auto, AudioApi::Jack, {AudioApi::Alsa, AudioApi::Jack},
         {AudioApi::Jack, AudioApi::Jack}, {"Default#0"}, {"Default#0"}},
        // Not running: the configuration's back-end does not count.
        {"stopped", false, AudioApi::Jack, AudioApi::Auto, {AudioApi::Alsa},
         {AudioApi::Pulse, AudioApi::Alsa, AudioApi::Alsa}, {"Default#0"}, {"Default#0"}},
    };
    for (const Case& c : cases) {
        e.settings_dialog = SettingsDialog{};
        audio = FakeAudio{};
        audio.running = c.running;
        audio.backend = c.backend;
        activeStreamConfig.api = c.api;
        for (AudioApi a : c.openable) audio.devices[a] = {};
        openDialog();
        EXPECT_EQ(audio.opened, c.opened) << c.name;
        EXPECT_EQ(names(dialog().outputs), c.outputs) << c.name;
        EXPECT_EQ(names(dialog().inputs), c.inputs) << c.name;
        // Every instance made is given back.
        const auto made = std::count_if(c.opened.begin(), c.opened.end(),
                                        [&](AudioApi a) { return audio.devices.contains(a); });
        EXPECT_EQ(audio.closed, made) << c.name;
    }

    // No library at all: one "Default" output, and the input field is left out.
    e.settings_dialog = SettingsDialog{};
    setAudioDeviceProbe(nullptr);
    openDialog();
    EXPECT_EQ(names(dialog().outputs), (std::vector<std::string>{"Default#0"}));
    EXPECT_TRUE(dialog().inputs.empty());
    step();
    EXPECT_TRUE(drawn("Output Device"));
    EXPECT_TRUE(drawn("Default"));
    EXPECT_FALSE(drawn("Input Device"));
    EXPECT_TRUE(drawn("Input Channels"));
}

TEST_F(SettingsDialogTest, KeepsAtMostThirtyTwoDevices) {
    std::vector<AudioDeviceInfo> many;
    for (int i = 0; i < 40; ++i) many.push_back({"Device " + std::to_string(i), 2, 2});
    audio.devices[AudioApi::Pulse] = many;
    openDialog();
    ASSERT_EQ(dialog().outputs.size(), 32u);
    EXPECT_EQ(dialog().outputs.back().name, "Device 31");
    EXPECT_EQ(dialog().inputs.size(), 32u);
}

// In the smallest window a list of 32 devices cannot hang below its box: it
// stays between the top bar and the path bar, cut to the rows that fit, and
// the wheel over it brings the last device up to be picked.
TEST_F(SettingsDialogTest, ALongListStaysInTheWindowAndScrollsToItsLastDevice) {
    std::vector<AudioDeviceInfo> many;
    for (int i = 0; i < 32; ++i) many.push_back({"Device " + std::to_string(i), 2, 2});
    audio.devices[AudioApi::Pulse] = many;
    window_height = 600;
    openDialog();
    const float x = box().left + 170 + 125;
    clickAt(x, box().top + 212 + 14);  // Input Device
    ASSERT_EQ(open_selector, &dialog().input_device);
    auto listInWindow = [&](const char* when) {
        size_t shapes = 0;
        for (const DrawCommand& c : pushed()) {
            if (c.layer != 350.0f || c.kind != DrawKind::FilledRoundRect) continue;
            ++shapes;
            EXPECT_GE(c.round_rect.y, 35 - 0.01f) << when;
            EXPECT_LE(c.round_rect.y + c.round_rect.h, 600 - 35 + 0.01f) << when;
        }
        EXPECT_GT(shapes, 0u) << when;
    };
    listInWindow("opened");
    EXPECT_FALSE(drawn("Device 31"));
    // The list is cut: a thin bar on its right edge says there is more, at
    // its top while the first device shows and at its bottom once the last does.
    const auto [list_top, list_bottom] = listExtent();
    std::optional<DrawCommand> mark = scrollMark();
    ASSERT_TRUE(mark);
    EXPECT_NEAR(mark->rect.y, list_top, 0.01f);
    EXPECT_LT(mark->rect.h, (list_bottom - list_top) * 0.75f);
    EXPECT_GT(mark->rect.x, box().left + 170 + 240);

    pointAtUi(x, static_cast<float>(window_height) - (box().top + 212 + 14 + 56));
    step({.scroll = -40});  // towards the user
    listInWindow("scrolled");
    mark = scrollMark();
    ASSERT_TRUE(mark);
    EXPECT_NEAR(mark->rect.y + mark->rect.h, list_bottom, 0.01f);
    const std::optional<DrawCommand> last = textCommand("Device 31");
    ASSERT_TRUE(last);
    clickAt(x, last->text.y + 5);
    EXPECT_EQ(dialog().input_device, 31);
    EXPECT_EQ(open_selector, nullptr);
}

// A list that fits has no mark; a device name wider than the field is cut
// to it, in the box and in the open list, and does not run over the dialog.
TEST_F(SettingsDialogTest, AShortListHasNoMarkAndALongNameStaysInItsField) {
    const std::string long_name = "Device " + std::string(200, 'W');
    audio.devices[AudioApi::Pulse] = {{long_name, 2, 0}, {"Short", 2, 2}};  // an output only
    openDialog();
    step();
    clickAt(box().left + 295, box().top + 132 + 14);
    ASSERT_EQ(open_selector, &dialog().output_device);
    EXPECT_EQ(scrollMark(), std::nullopt);
    EXPECT_TRUE(drawn("Short"));
    const float left = box().left + 170, right = left + 250;
    size_t cut = 0;
    for (const DrawCommand& c : pushedOfKind(DrawKind::Text)) {
        const std::string t = textOf(c);
        if (!t.starts_with("Device W")) continue;
        ++cut;
        EXPECT_LT(t.size(), long_name.size());
        EXPECT_GE(c.text.x, left);
        EXPECT_LE(c.text.x + measure(t, 10).width, right);
    }
    EXPECT_EQ(cut, 2u) << "in the box and in the list";
}

TEST_F(SettingsDialogTest, ShowsAndSelectsTheRunningConfiguration) {
    audio.running = true;
    audio.devices[AudioApi::Pulse] = {{"One", 2, 2}, {"Two", 2, 2}};
    audio.devices[AudioApi::Alsa] = {{"One", 2, 2}, {"Two", 2, 2}};
    audio.devices[AudioApi::Jack] = {{"One", 2, 2}, {"Two", 2, 2}};
    struct Case {
        uint32_t rate, frames, out_channels, in_channels;
        AudioApi api;
        const char* line;
        int32_t want_rate, want_size, want_api, want_out, want_in;
    };
    // Each opening starts from the previous one's selections: values outside
    // the tables keep them.
    const Case cases[] = {
        {48000, 512, 2, 2, AudioApi::Pulse, "Current: 48000Hz / 512 samples / pulse", 2, 3, 1, 0, 0},
        {32000, 100, 3, 17, AudioApi::Alsa, "Current: 32000Hz / 100 samples / alsa", 2, 3, 2, 0, 0},
        {96000, 64, 16, 4, AudioApi::Jack, "Current: 96000Hz / 64 samples / jack", 4, 0, 3, 7, 1},
        {44100, 256, 2, 2, AudioApi::Auto, "Current: 44100Hz / 256 samples / auto", 1, 2, 0, 0, 0},
        {22050, 1024, 1, 2, AudioApi::Wasapi, "Current: 22050Hz / 1024 samples / wasapi", 0, 4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        activeStreamConfig.sample_rate = c.rate;
        activeStreamConfig.buffer_frames = c.frames;
        activeStreamConfig.output_channels = c.out_channels;
        activeStreamConfig.input_channels = c.in_channels;
        activeStreamConfig.api = c.api;
        openDialog();
        step();
        EXPECT_TRUE(drawn(c.line)) << c.line;
        EXPECT_EQ(dialog().sample_rate, c.want_rate) << c.line;
        EXPECT_EQ(dialog().buffer_size, c.want_size) << c.line;
        EXPECT_EQ(dialog().audio_api, c.want_api) << c.line;
        EXPECT_EQ(dialog().output_channels, c.want_out) << c.line;
        EXPECT_EQ(dialog().input_channels, c.want_in) << c.line;
    }
    EXPECT_TRUE(drawn("22050"));
    EXPECT_TRUE(drawn("1024"));

    // A named device is selected by its enumeration position.
    activeStreamConfig.has_output_device = true;
    activeStreamConfig.output_device = 1;
    activeStreamConfig.has_input_device = true;
    activeStreamConfig.input_device = 9;  // not listed: unchanged
    dialog().input_device = 1;
    openDialog();
    EXPECT_EQ(dialog().output_device, 1);
    EXPECT_EQ(dialog().input_device, 1);
    activeStreamConfig.has_input_device = false;
    openDialog();
    EXPECT_EQ(dialog().input_device, 0);
}

// A start that went on without sound runs no stream: the head says so
// rather than name the configuration no stream runs with, which the fields
// still offer.
TEST_F(SettingsDialogTest, WithNoStreamTheHeadSaysNothingRuns) {
    audio.devices[AudioApi::Alsa] = {{"Card", 2, 2}};
    openDialog();
    step();
    EXPECT_TRUE(drawn("Current: no audio stream runs; no sound until the next start"));
    for (const std::string& t : pushedTexts()) EXPECT_EQ(t.find("Hz /"), std::string::npos) << t;
    EXPECT_EQ(dialog().sample_rate, 1);  // 44100
    EXPECT_EQ(dialog().buffer_size, 2);  // 256
    EXPECT_TRUE(drawn("Card"));
}

TEST_F(SettingsDialogTest, ApplySavesTheChosenValuesAndSaysSoForFiveSeconds) {
    audio.devices[AudioApi::Pulse] = {{"One", 2, 2}};
    openDialog();
    step();
    choose(292, 4);  // Sample Rate 96000
    choose(332, 1);  // Buffer Size 128
    choose(172, 1);  // Output Channels 4
    choose(252, 0);  // Input Channels 2
    choose(92, 2);   // Audio API: ALSA, written by name
    EXPECT_EQ(dialog().audio_api, 2);
    ASSERT_TRUE(audio.saved.empty());

    clickButton("Apply");
    ASSERT_EQ(audio.saved.size(), 1u);
    const AudioSettings& s = audio.saved[0];
    EXPECT_EQ(s.sample_rate, 96000u);
    EXPECT_EQ(s.buffer_size, 128u);
    EXPECT_EQ(s.channels, 4u);
    EXPECT_EQ(s.input_channels, 2u);
    EXPECT_EQ(s.api, AudioApi::Alsa);
    EXPECT_TRUE(dialog().open);
    const auto m = textCommand("Settings saved - restart to apply");
    ASSERT_TRUE(m.has_value());
    EXPECT_TRUE(colourIs(*m, Rgba8{254, 128, 25, 255}));

    // 5 s of frames in all (the Apply frame's own reading included).
    for (int i = 0; i < 296; ++i) step();
    EXPECT_TRUE(drawn("Settings saved - restart to apply"));
    for (int i = 0; i < 8; ++i) step();
    EXPECT_FALSE(drawn("Settings saved - restart to apply"));
    EXPECT_TRUE(dialog().open);
}

// "Apply" writes the back-end and the devices the user picked, by name; a
// field left where it opened keeps what the file held, even a device the
// lists no longer show.
TEST_F(SettingsDialogTest, ApplyWritesPickedDevicesAndKeepsTheOthersAsSaved) {
    audio.devices[AudioApi::Pulse] = {{"One", 2, 2}, {"Two", 2, 2}};
    e.settings.api = AudioApi::Jack;
    e.settings.output_device = "Gone";
    e.settings.input_device = "Old Mic";
    openDialog();
    step();
    struct Pick {
        float field;  // the field's top in the box; 0: nothing picked
        int option;
        AudioApi api;
        std::string output, input;
    };
    const Pick picks[] = {
        {0, 0, AudioApi::Jack, "Gone", "Old Mic"},
        {132, 1, AudioApi::Jack, "Two", "Old Mic"},  // Output Device
        {92, 2, AudioApi::Alsa, "Two", "Old Mic"},   // Audio API
        {212, 1, AudioApi::Alsa, "Two", "Two"},      // Input Device
        {92, 0, AudioApi::Auto, "Two", "Two"},       // back to Auto: no key
    };
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.output + " / " + p.input);
        if (p.field > 0) choose(p.field, p.option);
        clickButton("Apply");
        ASSERT_FALSE(audio.saved.empty());
        const AudioSettings& s = audio.saved.back();
        EXPECT_EQ(s.api, p.api);
        EXPECT_EQ(s.output_device, p.output);
        EXPECT_EQ(s.input_device, p.input);
        EXPECT_EQ(e.settings.output_device, p.output);
    }
    // Reopened, the selections follow the running stream; unmoved, the file
    // keeps what was saved.
    step({.keys = {kKeyEscape}});
    openDialog();
    step();
    clickButton("Apply");
    EXPECT_EQ(audio.saved.back().output_device, "Two");
    EXPECT_EQ(audio.saved.back().input_device, "Two");
}

// When the saved settings did not open, the stream runs on others: the
// "Current:" line shows those, the fields what the file holds, and "Apply"
// writes only the fields the user moved, keeping the file's own values for
// the rest, even those no list offers.
TEST_F(SettingsDialogTest, AfterAFallbackTheFieldsShowTheFileAndApplyWritesOnlyWhatMoved) {
    audio.devices[AudioApi::Pulse] = {{"One", 2, 2}, {"Twin", 2, 0}, {"Twin", 2, 0}};
    audio.running = true;
    audio.fell_back = true;
    const AudioSettings file{.sample_rate = 32000,  // not among the rates offered
                             .buffer_size = 512,
                             .channels = 4,
                             .input_channels = 6,
                             .api = AudioApi::Pulse,
                             .output_device = "Twin",
                             .input_device = "Gone"};
    e.settings = file;
    openDialog();
    step();
    EXPECT_TRUE(drawn("Current: 44100Hz / 256 samples / auto"));
    EXPECT_TRUE(drawn("The saved settings did not open; the fields show them"));
    EXPECT_EQ(dialog().audio_api, 1);        // PulseAudio
    EXPECT_EQ(dialog().buffer_size, 3);      // 512
    EXPECT_EQ(dialog().sample_rate, 1);      // 44100 shown, 32000 kept
    EXPECT_EQ(dialog().output_channels, 1);  // 4
    EXPECT_EQ(dialog().input_channels, 2);   // 6
    EXPECT_EQ(dialog().output_device, 1);    // the first "Twin"
    EXPECT_EQ(dialog().input_device, 0);     // "Gone" is not listed

    struct Pick {
        const char* what;
        float field;  // the field's top in the box; 0: nothing picked
        int option;
        std::function<void(AudioSettings&)> change;  // what the file then holds
    };
    const Pick picks[] = {
        {"nothing", 0, 0, [](AudioSettings&) {}},
        {"buffer size", 332, 1, [](AudioSettings& s) { s.buffer_size = 128; }},
        {"output channels", 172, 2, [](AudioSettings& s) { s.channels = 6; }},
        {"output device", 132, 0, [](AudioSettings& s) { s.output_device = "One"; }},
    };
    AudioSettings want = file;
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.what);
        if (p.field > 0) choose(p.field, p.option);
        clickButton("Apply");
        ASSERT_FALSE(audio.saved.empty());
        p.change(want);
        const AudioSettings& s = audio.saved.back();
        EXPECT_EQ(s.sample_rate, want.sample_rate);
        EXPECT_EQ(s.buffer_size, want.buffer_size);
        EXPECT_EQ(s.channels, want.channels);
        EXPECT_EQ(s.input_channels, want.input_channels);
        EXPECT_EQ(s.api, want.api);
        EXPECT_EQ(s.output_device, want.output_device);
        EXPECT_EQ(s.input_device, want.input_device);
    }

    // Reopened, the fields show the file as it now stands.
    step({.keys = {kKeyEscape}});
    openDialog();
    EXPECT_EQ(dialog().buffer_size, 1);
    EXPECT_EQ(dialog().output_channels, 2);
    EXPECT_EQ(dialog().output_device, 0);

    // Without a fallback the fields follow the running stream.
    audio.fell_back = false;
    step({.keys = {kKeyEscape}});
    openDialog();
    step();
    EXPECT_EQ(dialog().buffer_size, 2);
    EXPECT_FALSE(drawn("The saved settings did not open; the fields show them"));
}

TEST_F(SettingsDialogTest, AFailedSaveSaysSoForFourSecondsAndTheCountdownWaitsWhileClosed) {
    audio.save_result = Error::AccessDenied;
    openDialog();
    step();
    clickButton("Apply");
    ASSERT_EQ(audio.saved.size(), 1u);
    EXPECT_TRUE(drawn("Failed to save settings"));
    for (int i = 0; i < 120; ++i) step();  // 2 s

    // Closed, the message waits; reopened, it runs out after the other 2 s.
    step({.keys = {kKeyEscape}});
    EXPECT_FALSE(dialog().open);
    for (int i = 0; i < 600; ++i) step();
    openDialog();
    step();
    EXPECT_TRUE(drawn("Failed to save settings"));
    for (int i = 0; i < 114; ++i) step();
    EXPECT_TRUE(drawn("Failed to save settings"));
    for (int i = 0; i < 8; ++i) step();
    EXPECT_FALSE(drawn("Failed to save settings"));

    // Without a writer there is nothing that could save.
    setAudioDeviceProbe(nullptr);
    clickButton("Apply");
    EXPECT_TRUE(drawn("Failed to save settings"));
}

TEST_F(SettingsDialogTest, EscapeCloseAndAClickOutsideCloseIt) {
    openDialog();
    step({.keys = {kKeyEscape}});
    EXPECT_FALSE(dialog().open);
    EXPECT_NE(input_snapshot.key_latch[kKeyEscape], 0);  // taken: nothing later sees it

    openDialog();
    step();
    clickButton("Close");
    EXPECT_FALSE(dialog().open);
    EXPECT_FALSE(drawn("Audio Settings"));

    // Inside the box a click keeps it open; on its edge too.
    openDialog();
    clickAt(box().left + 10, box().top + 10);
    clickAt(box().left, box().bottom);
    EXPECT_TRUE(dialog().open);
    clickAt(box().left - 1, box().top + 10);
    EXPECT_FALSE(dialog().open);

    // With a list open, a click outside closes only the list.
    openDialog();
    step();
    clickAt(box().left + 295, box().top + 292 + 14);
    ASSERT_EQ(open_selector, &dialog().sample_rate);
    clickAt(box().left - 20, box().top + 100);  // off the box and off the bars, which take their clicks first
    EXPECT_TRUE(dialog().open);
    EXPECT_EQ(open_selector, nullptr);
    EXPECT_EQ(dialog().sample_rate, 1);
    clickAt(box().left - 20, box().top + 100);
    EXPECT_FALSE(dialog().open);

    // Escape with a list open closes only the list: the choices not yet
    // applied stay, and the next Escape closes the dialog.
    openDialog();
    step();
    choose(292, 2);  // 48000
    clickAt(box().left + 295, box().top + 332 + 14);
    ASSERT_EQ(open_selector, &dialog().buffer_size);
    step({.keys = {kKeyEscape}});
    EXPECT_TRUE(dialog().open);
    EXPECT_EQ(open_selector, nullptr);
    EXPECT_NE(input_snapshot.key_latch[kKeyEscape], 0);
    EXPECT_EQ(dialog().sample_rate, 2);
    EXPECT_EQ(dialog().buffer_size, 2);
    EXPECT_TRUE(drawn("48000"));
    step();
    step({.keys = {kKeyEscape}});
    EXPECT_FALSE(dialog().open);
}

TEST_F(SettingsDialogTest, WhileOpenTheCanvasHandlesNothing) {
    // A box behind the dialog, under its label column where no field is.
    const NodeId id = add(NodeType::Gain, 35, 30);
    const float x = 10.0f * 35 + 1, y = 10.0f * 30 + 1;
    const float ux = (x + canvas_pan_x) * canvas_zoom, row = window_height - (y + canvas_pan_y) * canvas_zoom;
    ASSERT_GT(ux, box().left);
    ASSERT_LT(ux, box().left + 160);
    ASSERT_GT(row, box().top);
    ASSERT_LT(row, box().bottom);
    clickAt(ux, row);
    ASSERT_TRUE(e.selection.contains(id)) << "the point is on the box";

    openDialog();
    e.selection.clear();
    clickAt(ux, row);
    EXPECT_TRUE(e.selection.empty());
    e.selection = {id};
    const uint8_t paused = wg.g().paused;
    step({.keys = {kKeyDelete}});
    step({.keys = {kKeySpace}});
    step({.scroll = 1});
    step({.keys = {kKeyLeftControl}});
    step({.keys = {kKeyLeftControl, kKeyEqual}});
    EXPECT_TRUE(e.gui_nodes.contains(id));
    EXPECT_EQ(wg.g().paused, paused);
    EXPECT_EQ(canvas_zoom, 2.0f);
    EXPECT_TRUE(dialog().open);

    // A click outside closes it and goes no further.
    const NodeId outside = add(NodeType::Gain, 5, 10);
    pointAt(10.0f * 5 + 1, 10.0f * 10 + 1);
    e.selection.clear();
    step({.left = true});
    step();
    EXPECT_FALSE(dialog().open);
    EXPECT_FALSE(e.selection.contains(outside));
}

}  // namespace
}  // namespace vt::test
