#pragma once
// The Settings dialog's view of the audio library: the back-ends built in,
// device lists through the library table in use, the running stream and the
// settings writer. Start-up hands it to the editor.
#include "editor/settings_dialog.h"

namespace vt {

const AudioDeviceProbe& audioDeviceProbe();

}  // namespace vt
