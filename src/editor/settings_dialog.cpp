#include "editor/settings_dialog.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string_view>

#include "editor/editor_state.h"
#include "render/ui_draw.h"
#include "render/ui_input.h"
#include "render/widgets.h"

namespace vt {

namespace {

const AudioDeviceProbe* g_probe = nullptr;

constexpr float kBoxW = 450, kBoxH = 530;
constexpr uint32_t kOverlayLayer = 13;  // layer 270
constexpr uint32_t kDialogLayer = 14;   // layer 290
constexpr Rgba8 kOverlay{0, 0, 0, 80};
constexpr Rgba8 kDialogFill{45, 43, 42, 255};

constexpr uint32_t kSettingsSampleRates[7] = {22050, 44100, 48000, 88200, 96000, 176400, 192000};
constexpr uint32_t kSettingsBufferSizes[5] = {64, 128, 256, 512, 1024};
// The texts shown are the values written.
constexpr const char* kSampleRateTexts[7] = {"22050", "44100", "48000", "88200", "96000", "176400", "192000"};
constexpr const char* kBufferSizeTexts[5] = {"64", "128", "256", "512", "1024"};
constexpr const char* kChannelTexts[8] = {"2", "4", "6", "8", "10", "12", "14", "16"};

constexpr const char* kSavedMessage = "Settings saved - restart to apply";
constexpr const char* kFailedMessage = "Failed to save settings";
// The "Current:" line after a start that went on without sound.
constexpr const char* kNoStreamLine = "Current: no audio stream runs; no sound until the next start";
// Under the "Current:" line when the stream runs on other settings than the
// file's.
constexpr const char* kShowingFileNote = "The saved settings did not open; the fields show them";
// While the device lists have not come.
constexpr const char* kListingNote = "Listing the devices...";
// How long a listing a silent sound server left short waits before the next
// try, while the dialog is open, and how often at most the tries start: a
// try that the server refused at once (a frozen server whose queue of
// connections is full, or one that has gone) waits out the rest of the
// second, one that waited the library's limit for it goes again soon. So the
// server is asked about once a second and the lists come soon after it
// answers again.
constexpr float kRelistSeconds = 0.25f;
constexpr float kListingPeriodSeconds = 1.0f;
// A sound server gone is asked again only now and then: the devices come
// should one run again.
constexpr float kGoneRelistSeconds = 5.0f;
constexpr const char* kNoAnswerNote = "The sound server does not answer; the devices come when it does";
constexpr const char* kGoneNote = "The sound server is gone; its devices come when it runs again";

// Gives the library instance back however the listing ends.
struct Instance {
    const AudioDeviceProbe& probe;
    void* handle = nullptr;
    ~Instance() {
        if (handle) probe.close(handle);
    }
};

SoundServerState serverState() {
    return g_probe && g_probe->server_state ? g_probe->server_state() : SoundServerState::Unwatched;
}

uint64_t serverChanges() { return g_probe && g_probe->server_changes ? g_probe->server_changes() : 0; }

std::span<const AudioApi> probeBackends() {
    if (!g_probe || !g_probe->backends) return {};
    return g_probe->backends();
}

bool streamRuns() { return g_probe && g_probe->stream_running && g_probe->stream_running(); }

// The back-end of the running stream ("auto" names none: the one that
// opened says); "auto" for no stream or none known.
AudioApi runningBackend() {
    if (!streamRuns()) return AudioApi::Auto;
    const AudioApi opened = g_probe->running_backend ? g_probe->running_backend() : AudioApi::Auto;
    return opened != AudioApi::Auto ? opened : activeStreamConfig.api;
}

void* openInstance(const AudioDeviceProbe& p, AudioApi api) { return p.open ? p.open(api) : nullptr; }

// The devices of one instance on back-end `api` with channels on the wanted
// side that a stream can open, at most 32; "Default" when none has any.
void listDevices(const AudioDeviceProbe& p, AudioApi api, void* h, bool outputs, std::vector<AudioDeviceEntry>& list) {
    const uint32_t count = p.device_count ? p.device_count(h) : 0;
    for (uint32_t i = 0; i < count && list.size() < kMaxListedDevices; ++i) {
        AudioDeviceInfo info;
        if (!p.device_info || !p.device_info(h, i, &info)) continue;
        if ((outputs ? info.output_channels : info.input_channels) == 0) continue;
        if (p.openable && !p.openable(api, info)) continue;
        AudioDeviceEntry entry{.index = i, .listed = true};
        try {
            entry.name = info.name.empty() ? "Unknown Device" : info.name;
        } catch (const std::bad_alloc&) {
            entry.name = "Unknown";  // short enough to need no allocation
        }
        list.push_back(std::move(entry));
    }
    if (list.empty()) list.push_back({"Default", 0});
}

// The lists from the first back-end of `tried` that can be used; only an
// output "Default" when none can. `silent` is the back-end whose server
// left an earlier listing unanswered: its failing in any way still counts
// as no answer, since a frozen server's queue of connections fills up with
// those given up and it then refuses the next ones. Runs off the GUI
// thread: it reads only what it is given.
AudioDeviceLists buildLists(const AudioDeviceProbe& p, const std::vector<AudioApi>& tried, AudioApi silent) {
    AudioDeviceLists lists;
    try {
        Instance out{p};
        AudioApi api = AudioApi::Auto;
        for (AudioApi a : tried) {
            if ((out.handle = openInstance(p, a))) {
                api = lists.opened = a;
                break;
            }
            // A back-end passed over because its server did not answer may
            // have other devices than the one that opened (ALSA's "default"
            // leads to the same server): such lists are kept only until it
            // answers.
            if (!lists.unanswered() && (a == silent || (p.open_unanswered && p.open_unanswered()))) lists.silent = a;
        }
        if (!out.handle) {
            lists.outputs.push_back({"Default", 0});
            // A server that does not answer may have inputs too.
            if (lists.unanswered()) lists.inputs.push_back({"Default", 0});
            return lists;
        }
        listDevices(p, api, out.handle, true, lists.outputs);

        Instance in{p, openInstance(p, api)};
        if (in.handle) listDevices(p, api, in.handle, false, lists.inputs);
        else lists.inputs.push_back({"Default", 0});
    } catch (const std::bad_alloc&) {
        lists = {};
        lists.outputs.push_back({"Default", 0});
    }
    return lists;
}

// Starts the listing: the running stream's back-end when it names one, else
// the first that can be used in the order "auto" tries them. Until it
// answers each list holds "Default" alone, or what a listing a silent
// server left short gave.
void startListing(SettingsDialog& d) {
    d.listing_time = 0;
    d.server_changes = serverChanges();
    d.apis.assign(1, AudioApi::Auto);
    for (AudioApi a : probeBackends()) d.apis.push_back(a);
    if (!d.unanswered) {
        d.outputs.assign(1, {"Default", 0});
        d.inputs.assign(1, {"Default", 0});
    }
    if (!g_probe) {
        d.inputs.clear();
        d.lists_built = true;
        return;
    }
    std::vector<AudioApi> tried;
    if (const AudioApi runs = runningBackend(); runs != AudioApi::Auto) tried.push_back(runs);
    else tried.assign(d.apis.begin() + 1, d.apis.end());
    const AudioDeviceProbe* probe = g_probe;
    const AudioApi silent = d.unanswered ? d.silent : AudioApi::Auto;
    d.listing = callOffThread<AudioDeviceLists>(
        [probe, tried, silent] { return buildLists(*probe, tried, silent); });
}

// Whether the lists are to be made (again) now: not while a listing runs,
// nor while the watched server is silent after a listing passed it over (a
// listing would only wait on it too, and take a place in its queue).
bool mayList(const SettingsDialog& d) {
    return !d.lists_built && !d.listing && !(d.unanswered && serverState() == SoundServerState::Silent);
}

// Lists made before the watched server changed (froze, or went) may not be
// what it gives now: made again, as soon as they may be.
void relistAfterAChange(SettingsDialog& d) {
    if (!d.lists_built || serverChanges() == d.server_changes) return;
    d.lists_built = false;
    d.relist_in = 0;
}

// The position of `value` in `table`, or `keep` when it is not there.
template <class T, size_t N>
int32_t positionIn(const T (&table)[N], T value, int32_t keep) {
    const auto* at = std::find(std::begin(table), std::end(table), value);
    return at == std::end(table) ? keep : static_cast<int32_t>(at - std::begin(table));
}

int32_t devicePosition(const std::vector<AudioDeviceEntry>& list, bool named, uint32_t device, int32_t keep) {
    if (!named) return 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].index == device) return static_cast<int32_t>(i);
    return keep;
}

int32_t channelPosition(uint32_t count, int32_t keep) {
    if (count < 2 || count > 16 || count % 2 != 0) return keep;
    return static_cast<int32_t>(count / 2 - 1);
}

// The first listed device of that name (a name several devices share is
// the first of them, as start-up opens it); 0 for none or one not listed.
int32_t namedPosition(const std::vector<AudioDeviceEntry>& list, const std::string& name) {
    for (size_t i = 0; i < list.size() && !name.empty(); ++i)
        if (list[i].listed && list[i].name == name) return static_cast<int32_t>(i);
    return 0;
}

void selectApi(SettingsDialog& d, AudioApi api) {
    for (size_t i = 0; i < d.apis.size(); ++i)
        if (d.apis[i] == api) d.audio_api = static_cast<int32_t>(i);
}

SettingsDialog::Selections selectionsOf(const SettingsDialog& d) {
    return {d.output_device, d.input_device,    d.sample_rate,   d.buffer_size,
            d.audio_api,     d.output_channels, d.input_channels};
}

void selectRunningConfiguration(SettingsDialog& d) {
    const AudioStreamConfig& c = activeStreamConfig;
    d.sample_rate = positionIn(kSettingsSampleRates, c.sample_rate, d.sample_rate);
    d.buffer_size = positionIn(kSettingsBufferSizes, c.buffer_frames, d.buffer_size);
    selectApi(d, c.api);
    d.output_channels = channelPosition(c.output_channels, d.output_channels);
    d.input_channels = channelPosition(c.input_channels, d.input_channels);
}

void selectSavedSettings(SettingsDialog& d, const AudioSettings& s) {
    d.sample_rate = positionIn(kSettingsSampleRates, s.sample_rate, d.sample_rate);
    d.buffer_size = positionIn(kSettingsBufferSizes, s.buffer_size, d.buffer_size);
    selectApi(d, s.api);
    d.output_channels = channelPosition(s.channels, d.output_channels);
    d.input_channels = channelPosition(s.input_channels, d.input_channels);
}

// The device fields: the file's names when the fields show the file, else
// the running stream's devices.
void selectDevices(SettingsDialog& d, const AudioSettings& file) {
    const AudioStreamConfig& c = activeStreamConfig;
    d.output_device = d.showing_file ? namedPosition(d.outputs, file.output_device)
                                     : devicePosition(d.outputs, c.has_output_device, c.output_device, d.output_device);
    d.input_device = d.showing_file ? namedPosition(d.inputs, file.input_device)
                                    : devicePosition(d.inputs, c.has_input_device, c.input_device, d.input_device);
}

bool listOpen(SettingsDialog& d) {
    for (int32_t* s : {&d.output_device, &d.input_device, &d.sample_rate, &d.buffer_size, &d.audio_api,
                       &d.output_channels, &d.input_channels})
        if (open_selector == s) return true;
    return false;
}

// A listing under way is left to run: opened again, the dialog waits for
// it, so however often it opens while a sound server does not answer, the
// server is asked once at a time.
void closeDialog(SettingsDialog& d) {
    d.open = false;
    open_selector = nullptr;
}

template <size_t N>
uint32_t valueAt(const uint32_t (&table)[N], int32_t i) {
    return table[std::clamp<int32_t>(i, 0, N - 1)];
}
uint32_t channelsAt(int32_t i) { return 2u * static_cast<uint32_t>(std::clamp(i, 0, 7) + 1); }

// The name "Apply" writes for a device field the user moved.
std::string deviceChoice(const std::vector<AudioDeviceEntry>& list, int32_t selected) {
    if (selected < 0 || static_cast<size_t>(selected) >= list.size() || !list[selected].listed) return {};
    return list[selected].name;
}

// The device a field the user moved points at, by name (none when it was
// not moved), and the field pointed at it again in new lists that hold it.
std::string movedChoice(const std::vector<AudioDeviceEntry>& list, int32_t selected, int32_t at_open) {
    if (selected == at_open) return {};
    try {
        return deviceChoice(list, selected);
    } catch (const std::bad_alloc&) {
        return {};
    }
}
void keepChoice(const std::vector<AudioDeviceEntry>& list, const std::string& name, int32_t& selected) {
    for (size_t i = 0; i < list.size() && !name.empty(); ++i)
        if (list[i].listed && list[i].name == name) {
            selected = static_cast<int32_t>(i);
            return;
        }
}

// What the file holds with the fields the user moved since the dialog
// opened (or last saved) taken from their selections.
AudioSettings chosenSettings(const SettingsDialog& d, const AudioSettings& file) {
    const SettingsDialog::Selections& was = d.at_open;
    AudioSettings s = file;
    if (d.sample_rate != was.sample_rate) s.sample_rate = valueAt(kSettingsSampleRates, d.sample_rate);
    if (d.buffer_size != was.buffer_size) s.buffer_size = valueAt(kSettingsBufferSizes, d.buffer_size);
    if (d.output_channels != was.output_channels) s.channels = channelsAt(d.output_channels);
    if (d.input_channels != was.input_channels) s.input_channels = channelsAt(d.input_channels);
    if (d.audio_api != was.audio_api && d.audio_api >= 0 && static_cast<size_t>(d.audio_api) < d.apis.size())
        s.api = d.apis[d.audio_api];
    if (d.output_device != was.output_device) s.output_device = deviceChoice(d.outputs, d.output_device);
    if (d.input_device != was.input_device) s.input_device = deviceChoice(d.inputs, d.input_device);
    return s;
}

void apply(EditorState& e) {
    SettingsDialog& d = e.settings_dialog;
    bool saved = false;
    try {
        AudioSettings s = chosenSettings(d, e.settings);
        saved = g_probe && g_probe->save && ok(g_probe->save(s));
        // What the file holds now is what a later "Apply" keeps.
        if (saved) {
            e.settings = std::move(s);
            d.at_open = selectionsOf(d);
        }
    } catch (const std::bad_alloc&) {
        saved = false;
    }
    d.message = saved ? kSavedMessage : kFailedMessage;
    d.message_time = saved ? 5.0f : 4.0f;
}

// The UI y that puts the top of a text line of `size` at window row `row`.
float textRow(float row, float size) { return static_cast<float>(window_height) - row - 1.15f * size; }

// A drop-down over device names; an empty list leaves its slot empty.
void deviceField(const char* label, const std::vector<AudioDeviceEntry>& list, int32_t* selected, float x,
                 float y, ListSpan area) {
    if (list.empty()) return;
    const char* names[kMaxListedDevices];
    const size_t n = std::min(list.size(), kMaxListedDevices);
    for (size_t i = 0; i < n; ++i) names[i] = list[i].name.c_str();
    labelledValueField(label, std::span(names, n), selected, x, y, area);
}

}  // namespace

void closeSettingsDialog(EditorState& e) { closeDialog(e.settings_dialog); }

void setAudioDeviceProbe(const AudioDeviceProbe* probe) { g_probe = probe; }

void listAudioDevices(EditorState& e) {
    SettingsDialog& d = e.settings_dialog;
    d.open = true;
    relistAfterAChange(d);
    if (mayList(d)) {
        try {
            startListing(d);
        } catch (const std::bad_alloc&) {
            d.outputs.clear();
            d.inputs.clear();
            d.apis.clear();
            d.outputs.push_back({"Default", 0});
            d.lists_built = true;
        }
    }
    d.showing_file = g_probe && g_probe->fell_back && g_probe->fell_back();
    if (d.showing_file) selectSavedSettings(d, e.settings);
    else selectRunningConfiguration(d);
    selectDevices(d, e.settings);
    d.at_open = selectionsOf(d);
    takeDeviceLists(e);
}

bool takeDeviceLists(EditorState& e) {
    SettingsDialog& d = e.settings_dialog;
    if (!d.listing || !answeredYet(*d.listing)) return d.lists_built;
    AudioDeviceLists lists = std::move(d.listing->result);
    d.listing.reset();
    const std::string output = movedChoice(d.outputs, d.output_device, d.at_open.output_device);
    const std::string input = movedChoice(d.inputs, d.input_device, d.at_open.input_device);
    const bool listed = std::ranges::any_of(lists.outputs, &AudioDeviceEntry::listed);
    d.outputs = std::move(lists.outputs);
    d.inputs = std::move(lists.inputs);
    // A listing that ran while the watched server did not answer, in part
    // or whole, may have gone without its answers (ALSA's "default", which
    // plays through the same server, gives nothing once the server's client
    // library has given up on it): listed again once the server answers.
    const SoundServerState server = serverState();
    const bool lapsed = server == SoundServerState::Silent || serverChanges() != d.server_changes;
    d.unanswered = lists.unanswered() || lapsed;
    d.silent = lists.unanswered() ? lists.silent : runningBackend();
    // The running stream's server gone, lists its back-end did not open or
    // that hold none of its devices are not what it gave: asked again now
    // and then, in case one runs again.
    d.gone = server == SoundServerState::Gone && (lapsed || lists.opened != runningBackend() || !listed);
    d.lists_built = !d.unanswered && !d.gone;
    if (d.gone) d.relist_in = kGoneRelistSeconds;
    else if (d.unanswered) d.relist_in = std::max(kRelistSeconds, kListingPeriodSeconds - d.listing_time);
    // The device fields follow the running stream, each unless the user
    // moved it to a device the new list still holds; a choice moved
    // meanwhile in another field stays moved too.
    selectDevices(d, e.settings);
    d.at_open.output_device = d.output_device;
    d.at_open.input_device = d.input_device;
    keepChoice(d.outputs, output, d.output_device);
    keepChoice(d.inputs, input, d.input_device);
    return true;
}

void listAudioDevices() { listAudioDevices(g_editor ? *g_editor : editorState()); }

DialogBox settingsDialogBox(float window_w, float window_h) {
    const float left = (window_w - kBoxW) / 2;
    const float top = (window_h - kBoxH) / 2;
    return {left, top, left + kBoxW, top + kBoxH};
}

DialogBox settingsDialogBox() {
    return settingsDialogBox(static_cast<float>(window_width), static_cast<float>(window_height));
}

bool settingsDialogInput(EditorState& e) {
    SettingsDialog& d = e.settings_dialog;
    if (!d.open) return false;
    if (d.message_time > 0) d.message_time -= ui_input.frame_dt;
    if (!takeDeviceLists(e) && d.listing) d.listing_time += ui_input.frame_dt;
    relistAfterAChange(d);
    if (!d.lists_built && !d.listing) {
        // Held while the watched server is silent, and asked again soon once
        // it answers.
        if (!mayList(d)) d.relist_in = std::min(d.relist_in, kRelistSeconds);
        else if ((d.relist_in -= ui_input.frame_dt) <= 0) {
            try {
                startListing(d);
            } catch (const std::bad_alloc&) {
                d.relist_in = kRelistSeconds;
            }
        }
    }
    if (takeKey(kKeyEscape)) {
        // An open list is closed alone, so the choices not yet applied stay.
        if (listOpen(d)) open_selector = nullptr;
        else closeDialog(d);
    } else if (ui_input.click && !listOpen(d)) {
        const DialogBox b = settingsDialogBox();
        const float row = static_cast<float>(window_height) - ui_input.mouse_y;
        if (ui_input.mouse_x < b.left || ui_input.mouse_x > b.right || row < b.top || row > b.bottom) {
            closeDialog(d);
            takeClick();
        }
    }
    return d.open;
}

void settingsDialogPass(EditorState& e) {
    SettingsDialog& d = e.settings_dialog;
    if (!d.open) return;
    const float W = static_cast<float>(window_width), H = static_cast<float>(window_height);
    const DialogBox b = settingsDialogBox();
    const float L = b.left, T = b.top, R = b.right;

    uiFilledRect(0, 0, W, H, kOverlay, kOverlayLayer);
    uiFilledRoundRect(L, H - b.bottom, kBoxW, kBoxH, 6, kDialogFill, kDialogLayer);
    uiRoundRectOutline(L, H - b.bottom, kBoxW, kBoxH, 6, 1, palette::kBorder, kDialogLayer);
    uiText("Audio Settings", L + 20, textRow(T + 18.9f, 14), 14, palette::kText, kDialogLayer);
    uiLine(L + 15, H - (T + 45), R - 15, H - (T + 45), 1, palette::kBorder, kDialogLayer);

    const AudioStreamConfig& c = activeStreamConfig;
    char current[96];
    std::string_view head = kNoStreamLine;
    if (streamRuns())
        head = formatOr(current, "Current:", "Current: %uHz / %u samples / %s", c.sample_rate, c.buffer_frames,
                        audioApiText(runningBackend()));
    uiText(head, L + 25, textRow(T + 60.5f, 10), 10, palette::kText, kDialogLayer);
    if (d.showing_file)
        uiText(kShowingFileNote, L + 25, textRow(T + 74.5f, 10), 10, palette::kAccent, kDialogLayer);

    // Each field by its place in the column; earlier fields run first, so
    // an open list takes a press before the boxes it covers.
    const float x = L + kSettingsFieldLeft;
    // Its lists stay between the top bar and the path bar, which take their
    // presses before the dialog does.
    const ListSpan area{35, H - 35};
    auto at = [&](int field) { return H - (T + kSettingsFieldTops[field]) - 28; };
    const char* apis[8];
    const size_t api_count = std::min<size_t>(d.apis.size(), 8);
    for (size_t i = 0; i < api_count; ++i) apis[i] = audioApiLabel(d.apis[i]);
    labelledValueField("Audio API", std::span(apis, api_count), &d.audio_api, x, at(0), area);
    deviceField("Output Device", d.outputs, &d.output_device, x, at(1), area);
    labelledValueField("Output Channels", kChannelTexts, &d.output_channels, x, at(2), area);
    deviceField("Input Device", d.inputs, &d.input_device, x, at(3), area);
    labelledValueField("Input Channels", kChannelTexts, &d.input_channels, x, at(4), area);
    labelledValueField("Sample Rate", kSampleRateTexts, &d.sample_rate, x, at(5), area);
    labelledValueField("Buffer Size", kBufferSizeTexts, &d.buffer_size, x, at(6), area);

    auto button = [&](const DialogButton& b) {
        return textButton(b.label, R - b.from_right, H - (T + b.top + b.h), b.w, b.h, palette::kPanel, kDialogLayer);
    };
    if (button(kSettingsButtons[0])) apply(e);
    if (button(kSettingsButtons[1])) closeDialog(d);

    if (d.message_time > 0)
        uiText(d.message, L + 25, textRow(T + 423.5f, 10), 10, palette::kAccent, kDialogLayer);
    if (const char* note = settingsListingNote(d))
        uiText(note, L + 25, textRow(T + 445.5f, 10), 10, palette::kText, kDialogLayer);
}

const char* settingsListingNote(const SettingsDialog& d) {
    if (d.gone || (!d.lists_built && serverState() == SoundServerState::Gone)) return kGoneNote;
    if (!d.listing && !d.unanswered) return nullptr;
    const bool silent = d.unanswered || serverState() == SoundServerState::Silent ||
                        (g_probe && d.listing_time >= g_probe->answer_limit_s);
    return silent ? kNoAnswerNote : kListingNote;
}

}  // namespace vt
