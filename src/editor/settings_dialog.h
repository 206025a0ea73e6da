#pragma once

namespace vt { void listAudioDevices(); }
