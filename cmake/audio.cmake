# The audio device, its callbacks and the MIDI input devices.
pkg_check_modules(RTAUDIO REQUIRED IMPORTED_TARGET rtaudio)
pkg_check_modules(RTMIDI REQUIRED IMPORTED_TARGET rtmidi)
# The ALSA library: its message handler, and the MIDI system check.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
# The PulseAudio client library: the PulseAudio back-end of the stream, and
# the server's connection watched.
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)

file(GLOB_RECURSE VT_AUDIO_SOURCES CONFIGURE_DEPENDS src/app/audio/*.cpp)
add_library(vantorel_audio STATIC ${VT_AUDIO_SOURCES})
target_link_libraries(vantorel_audio PUBLIC vantorel_core PRIVATE PkgConfig::RTAUDIO PkgConfig::RTMIDI PkgConfig::ALSA
  PkgConfig::PULSE)

file(GLOB_RECURSE VT_AUDIO_TEST_SOURCES CONFIGURE_DEPENDS tests/app/audio/*.cpp)
if(VT_TESTS AND VT_AUDIO_TEST_SOURCES)
  vt_add_tests(vantorel_audio_tests SOURCES ${VT_AUDIO_TEST_SOURCES} LIBS vantorel_audio PkgConfig::PULSE)
endif()
