# Everything above the core: media loading, the audio and MIDI devices, the
# renderer and the program itself. Each part is added once its sources exist.

# Media: samples, SoundFonts, plugin modules (headless, links no device).
file(GLOB VT_MEDIA_SOURCES CONFIGURE_DEPENDS src/app/media/*.cpp)
if(VT_MEDIA_SOURCES)
  pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
  pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
  add_library(vantorel_media STATIC ${VT_MEDIA_SOURCES})
  target_link_libraries(vantorel_media PUBLIC vantorel_core PkgConfig::SNDFILE PkgConfig::FLUIDSYNTH)
endif()

foreach(part IN ITEMS audio render)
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
  target_link_libraries(vantorel_bench PRIVATE vantorel_core benchmark::benchmark)
endif()
