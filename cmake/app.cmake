# Everything above the core: the audio and MIDI devices (cmake/audio.cmake),
# the window and renderer (cmake/render.cmake) and the program itself.

foreach(part IN ITEMS audio render ui)
  if(EXISTS ${CMAKE_SOURCE_DIR}/cmake/${part}.cmake)
    include(cmake/${part}.cmake)
  endif()
endforeach()

if(EXISTS ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
  include(cmake/program.cmake)
endif()

find_package(benchmark QUIET)
file(GLOB VT_BENCH_SOURCES CONFIGURE_DEPENDS bench/*.cpp)
if(benchmark_FOUND AND VT_BENCH_SOURCES)
  add_executable(vantorel_bench ${VT_BENCH_SOURCES})
  # The gain-chain benchmark runs the audio callback's own render path.
  target_include_directories(vantorel_bench PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(vantorel_bench PRIVATE vantorel_audio benchmark::benchmark)
  # Patch saving and loading are measured through the editor's entry points;
  # the canvas-frame benchmark builds draw lists without a window.
  if(TARGET vantorel_ui)
    target_link_libraries(vantorel_bench PRIVATE vantorel_ui vantorel_render)
  endif()
  # The window benchmarks run the program's own frame loop.
  if(TARGET vantorel_app)
    target_link_libraries(vantorel_bench PRIVATE vantorel_app)
  endif()
  # The busy-machine audio benchmark runs the real program, under its own
  # display and sound server, with the end-to-end tests' harness and layout.
  if(TARGET vantorel AND TARGET GTest::gtest AND TARGET X11::X11)
    target_sources(vantorel_bench PRIVATE tests/app/startup/canvas_geometry.cpp)
    target_include_directories(vantorel_bench PRIVATE tests)
    target_link_libraries(vantorel_bench PRIVATE X11::X11 GTest::gtest)
    target_compile_definitions(vantorel_bench PRIVATE VANTOREL_BIN="$<TARGET_FILE:vantorel>")
    add_dependencies(vantorel_bench vantorel)
  endif()
endif()
