#pragma once
// The "Audio Settings" dialog: the running configuration, the back-ends and
// devices the audio library reports, and the choices "Apply" writes to the
// settings file for the next start.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/error.h"
#include "engine/off_thread.h"
#include "engine/stream_config.h"

namespace vt {

struct EditorState;

// What the dialog needs of the audio library and the running stream. The
// editor cannot reach the audio layer, so start-up hands it this table; until
// then (and in tests that want it) there are no devices and nothing to save.
struct AudioDeviceProbe {
    // The back-ends of this build, in the order "auto" tries them.
    std::span<const AudioApi> (*backends)() = nullptr;
    // A library instance on one back-end; null when it cannot be made.
    void* (*open)(AudioApi api) = nullptr;
    // Whether this thread's last open that gave nothing failed because a
    // sound server left its questions unanswered (the library gave up
    // waiting). Null: never says.
    bool (*open_unanswered)() = nullptr;
    uint32_t (*device_count)(void* h) = nullptr;
    // False when the library cannot describe the device at that position.
    bool (*device_info)(void* h, uint32_t index, AudioDeviceInfo* out) = nullptr;
    // Whether a stream can open a device the back-end lists; null: each can.
    bool (*openable)(AudioApi api, const AudioDeviceInfo& device) = nullptr;
    void (*close)(void* h) = nullptr;
    bool (*stream_running)() = nullptr;
    // Whether start-up could not open the saved settings and runs others.
    bool (*fell_back)() = nullptr;
    // The back-end the running stream opened on; null or "auto": unknown.
    AudioApi (*running_backend)() = nullptr;
    // Writes the settings file.
    Error (*save)(const AudioSettings& s) = nullptr;
    // How long the device listing (on a thread of its own: a sound server
    // that does not answer holds it for good) runs before the dialog says
    // the server does not answer.
    float answer_limit_s = 0;
    // The running stream's sound server as the program watches it, and how
    // many times it has been seen to change (to silent, gone, or answering
    // again) so far. Null: never watched.
    SoundServerState (*server_state)() = nullptr;
    uint64_t (*server_changes)() = nullptr;
};
// Null: no library (the lists hold only "Default").
void setAudioDeviceProbe(const AudioDeviceProbe* probe);

// A device as the lists keep it: its name and its enumeration position.
struct AudioDeviceEntry {
    std::string name;
    uint32_t index = 0;
    bool listed = false;  // reported by the library (not the "Default" stand-in)
};

inline constexpr size_t kMaxListedDevices = 32;

// The two device lists as a listing gives them.
struct AudioDeviceLists {
    std::vector<AudioDeviceEntry> outputs;
    std::vector<AudioDeviceEntry> inputs;
    // The (first) back-end passed over because its sound server gave no
    // answer in time, when one was: the lists are then another back-end's or
    // "Default", not what the server would give.
    AudioApi silent = AudioApi::Auto;
    bool unanswered() const { return silent != AudioApi::Auto; }
    AudioApi opened = AudioApi::Auto;  // the back-end listed; "auto": none
};

// The dialog's state in the editor record. The selections are indices into
// the fields' option lists; the device lists are built off the GUI thread
// the first time it opens, and show "Default" until they come.
struct SettingsDialog {
    bool open = false;
    bool lists_built = false;
    // The listing under way (null when none), and how long it has run while
    // the dialog was open. Closing the dialog leaves it to run.
    OffThreadCallPtr<AudioDeviceLists> listing;
    float listing_time = 0;
    // The watched server's changes when the listing under way, or the one
    // that made the lists, started.
    uint64_t server_changes = 0;
    // The last listing passed over a sound server that did not answer: the
    // dialog says so (opened again too) and, while it stays open, lists
    // again, so the server's devices come once it answers.
    bool unanswered = false;
    AudioApi silent = AudioApi::Auto;  // the back-end that did not answer
    // The running stream's sound server is gone and the lists are not its
    // devices: said, and listed again now and then.
    bool gone = false;
    float relist_in = 0;
    std::vector<AudioDeviceEntry> outputs;
    std::vector<AudioDeviceEntry> inputs;
    // "Auto" and then the back-ends of this build.
    std::vector<AudioApi> apis;
    int32_t output_device = 0;
    int32_t input_device = 0;
    int32_t sample_rate = 1;  // 44100
    int32_t buffer_size = 2;  // 256
    int32_t audio_api = 0;    // Auto
    int32_t output_channels = 0;  // 2
    int32_t input_channels = 0;   // 2
    // Where the seven fields stood when the dialog opened (or last saved):
    // "Apply" writes a choice the user moved, and keeps the file's own
    // otherwise (a saved device that is gone, a value no list offers, or
    // the running values shown where they differ from the file's).
    struct Selections {
        int32_t output_device, input_device, sample_rate, buffer_size, audio_api, output_channels, input_channels;
    };
    Selections at_open{0, 0, 1, 2, 0, 0, 0};
    // Start-up could not open the saved settings: the fields show the file.
    bool showing_file = false;
    const char* message = "";
    float message_time = 0;  // seconds left to show the message
};

// Opens the dialog (the File menu's "Settings") at once: starts listing the
// devices on first use and points the selections at the running
// configuration.
void listAudioDevices(EditorState& e);
// GUI thread, each frame of the open dialog: takes the device lists once the
// listing has answered, pointing the device fields at the running
// configuration. True when the lists are in.
bool takeDeviceLists(EditorState& e);
// The same for the process's editor.
void listAudioDevices();

// The box, in window pixels from the top-left corner.
struct DialogBox {
    float left, top, right, bottom;
};
DialogBox settingsDialogBox();
DialogBox settingsDialogBox(float window_w, float window_h);

// The dialog's buttons, 0 "Apply" and 1 "Close": left edge measured back
// from the box's right edge, top measured down from the box's top.
struct DialogButton {
    const char* label;
    float from_right, top, w, h;
};
// The tops of the seven fields' boxes, measured down from the box's top, in
// the order they run: "Audio API", "Output Device", "Output Channels",
// "Input Device", "Input Channels", "Sample Rate", "Buffer Size". Each box
// is 250 x 28 with its left edge 170 right of the box's.
inline constexpr float kSettingsFieldTops[7] = {92, 132, 172, 212, 252, 292, 332};
inline constexpr float kSettingsFieldLeft = 170;

inline constexpr DialogButton kSettingsButtons[2] = {{"Apply", 210, 380, 90, 30}, {"Close", 110, 380, 90, 30}};

// Canvas frame, first of the canvas's own steps: the message countdown,
// Escape (which closes an open list alone, else the dialog) and a click
// outside the box. True while the dialog is open, when
// the canvas handles nothing else this frame.
bool settingsDialogInput(EditorState& e);

// Closes the dialog and any list open in it, applying nothing.
void closeSettingsDialog(EditorState& e);

// Panel pass: draws the open dialog and runs its fields and buttons.
void settingsDialogPass(EditorState& e);

// The line under the buttons about the device lists: that they are being
// listed, or that the sound server does not answer; null for none.
const char* settingsListingNote(const SettingsDialog& d);

}  // namespace vt
