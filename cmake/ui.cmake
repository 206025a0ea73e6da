# The editor, node panels and inspector.
file(GLOB_RECURSE VT_UI_SOURCES CONFIGURE_DEPENDS src/editor/*.cpp src/panels/*.cpp src/inspector/*.cpp)
add_library(vantorel_ui STATIC ${VT_UI_SOURCES})
# The inspector's spectra: FFTW's single-precision real-input transforms.
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
target_link_libraries(vantorel_ui PUBLIC vantorel_core PRIVATE PkgConfig::FFTW3F)
if(TARGET vantorel_render)
  target_link_libraries(vantorel_ui PUBLIC vantorel_render)
endif()

file(GLOB_RECURSE VT_UI_TEST_SOURCES CONFIGURE_DEPENDS tests/editor/*.cpp tests/panels/*.cpp tests/inspector/*.cpp)
if(VT_TESTS AND VT_UI_TEST_SOURCES)
  vt_add_tests(vantorel_ui_tests SOURCES ${VT_UI_TEST_SOURCES} LIBS vantorel_ui)
endif()
