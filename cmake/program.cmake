# The program: start-up, the frame loop and shut-down over every library.
file(GLOB VT_APP_SOURCES CONFIGURE_DEPENDS src/app/*.cpp)
list(FILTER VT_APP_SOURCES EXCLUDE REGEX "/(window|main)\\.cpp$")
add_library(vantorel_app STATIC ${VT_APP_SOURCES})
target_link_libraries(vantorel_app PUBLIC vantorel_ui vantorel_render vantorel_audio vantorel_core)
add_dependencies(vantorel_app vantorel_glad_sources)

add_executable(vantorel src/app/main.cpp)
target_link_libraries(vantorel PRIVATE vantorel_app)

if(NOT VT_TESTS)
  return()
endif()

# The program started for real under the test display and audio server.
find_package(X11 REQUIRED)
# The canvas test drives the window with X input events through xdotool; it
# finds where to point with the program's own layout code.
add_executable(vantorel_startup_tests tests/app/startup/startup_test.cpp tests/app/startup/canvas_e2e_test.cpp
  tests/app/startup/canvas_geometry.cpp ${PROJECT_SOURCE_DIR}/tests/node_types_registered.cpp
  tests/app/startup/markov_e2e_test.cpp tests/app/startup/markov_geometry.cpp
  tests/app/startup/piano_roll_e2e_test.cpp tests/app/startup/piano_roll_geometry.cpp
  tests/app/startup/scope_e2e_test.cpp
  tests/app/startup/step_seq_e2e_test.cpp tests/app/startup/step_seq_geometry.cpp
  tests/app/startup/plugin_panel_e2e_test.cpp tests/app/startup/plugin_panel_geometry.cpp
  tests/app/startup/portal_e2e_test.cpp)
target_include_directories(vantorel_startup_tests PRIVATE tests)
vt_test_flags(vantorel_startup_tests)
# libpulse: a test takes a sink away and back faster than pactl can.
target_link_libraries(vantorel_startup_tests PRIVATE vantorel_ui X11::X11 PkgConfig::PULSE GTest::gtest GTest::gtest_main)
target_sources(vantorel_startup_tests PRIVATE tests/app/startup/spectrum_e2e_test.cpp
  tests/app/startup/subpatch_e2e_test.cpp tests/app/startup/channels_and_notes_e2e_test.cpp
  tests/app/startup/quick_input_e2e_test.cpp tests/app/startup/dropdown_e2e_test.cpp
  tests/app/startup/typing_e2e_test.cpp tests/app/startup/sound_gone_e2e_test.cpp
  tests/app/startup/frozen_server_e2e_test.cpp tests/app/startup/held_up_start_e2e_test.cpp)
target_sources(vantorel_startup_tests PRIVATE tests/app/startup/long_text_e2e_test.cpp)
target_sources(vantorel_startup_tests PRIVATE tests/app/startup/held_keys_e2e_test.cpp)
target_compile_definitions(vantorel_startup_tests PRIVATE VANTOREL_BIN="$<TARGET_FILE:vantorel>")
add_dependencies(vantorel_startup_tests vantorel gain)
# The plugin panel test puts the test gain plugin into the program's folder.
target_compile_definitions(vantorel_startup_tests PRIVATE
  VT_TEST_PLUGIN_DIR="${PROJECT_BINARY_DIR}/tests/app/plugins/modules")
# A library whose initialiser sends SIGTERM, put ahead of the program's own by
# the test of a quit while they set up.
add_library(quit_while_loading MODULE tests/app/startup/quit_while_loading.c)
add_dependencies(vantorel_startup_tests quit_while_loading)
target_compile_definitions(vantorel_startup_tests PRIVATE VT_QUIT_WHILE_LOADING="$<TARGET_FILE:quit_while_loading>")
# Each test waits at most 90 s for the program (it runs beside whatever else
# the machine does); the limit covers a start, a wait and an end.
gtest_discover_tests(vantorel_startup_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES RUN_SERIAL TRUE TIMEOUT 300 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

file(GLOB VT_SHELL_TEST_SOURCES CONFIGURE_DEPENDS tests/app/shell/*.cpp)
vt_add_tests(vantorel_shell_tests SOURCES ${VT_SHELL_TEST_SOURCES} LIBS vantorel_app)
