#include "editor/settings_dialog.h"

namespace vt {
void listAudioDevices() {}
}  // namespace vt
