#pragma once
// The PulseAudio back-end of the audio library table, spoken to through the
// server's client library: the audio library's own reads names the server
// may leave out (a crash when a sink goes while it lists) and its failed
// open can wait for good. Here every field the server gives is checked, the
// devices come from one answer of the server, and no call waits on the
// server past a limit.
#include "app/audio/stream.h"

namespace vt {

// Handles are the back-end's own. `create` asks the server for its devices
// (null when it has nothing to play to or does not answer within
// kPulseAnswerNs, the reason then in `error(nullptr)`); `device_count` asks
// anew, and the device details and defaults read that last answer. The
// stream calls back with whole buffers of the frames asked for, from the
// client library's mainloop thread (real-time where asked and granted);
// `open`, `stop`, `close` and `destroy` return within kPulseAnswerNs
// whatever the server does.
const AudioLibrary& pulseStreamLibrary();

}  // namespace vt
