# The window and the renderer: window and OpenGL objects, draw list, frame
# flush, shape shader, glyph atlas, text measuring and the UI input state.

pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# Xlib is only used to ask for a dark title bar; without its headers the
# window simply keeps the theme's default.
pkg_check_modules(X11 QUIET IMPORTED_TARGET x11)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED)

# The OpenGL 3.3 core loader, generated at build time from the Khronos
# registry bundled with Debian's glad (no download: --reproducible).
find_program(VT_GLAD_EXECUTABLE glad REQUIRED)
set(VT_GLAD_DIR ${CMAKE_BINARY_DIR}/glad)
add_custom_command(
  OUTPUT ${VT_GLAD_DIR}/src/gl.c ${VT_GLAD_DIR}/include/glad/gl.h
         ${VT_GLAD_DIR}/include/KHR/khrplatform.h
  COMMAND ${VT_GLAD_EXECUTABLE} --api gl:core=3.3 --out-path ${VT_GLAD_DIR}
          --reproducible --quiet c
  COMMENT "Generating the OpenGL 3.3 core loader"
  VERBATIM)
add_custom_target(vantorel_glad_sources
  DEPENDS ${VT_GLAD_DIR}/src/gl.c ${VT_GLAD_DIR}/include/glad/gl.h)

# The two fonts and the two shader sources are linked into the binary
# (.incbin in src/render/assets.cpp); the object is rebuilt when one of them
# changes. The text face comes from Debian, the icon face from the npm package
# @mdi/font, which scripts/install-deps.sh fetches into assets/vendor.
set(VT_FONT_FILE /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
if(NOT EXISTS ${VT_FONT_FILE})
  message(FATAL_ERROR "${VT_FONT_FILE} is missing (Debian package fonts-dejavu-core)")
endif()
set(VT_ICON_FONT_FILE ${CMAKE_SOURCE_DIR}/assets/vendor/materialdesignicons-webfont.ttf)
if(NOT EXISTS ${VT_ICON_FONT_FILE})
  message(FATAL_ERROR "${VT_ICON_FONT_FILE} is missing: run scripts/install-deps.sh, "
    "which fetches the icon font (npm package @mdi/font) with npm")
endif()
set(VT_SHAPE_VERT ${CMAKE_SOURCE_DIR}/assets/shape.vert)
set(VT_SHAPE_FRAG ${CMAKE_SOURCE_DIR}/assets/shape.frag)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/render/assets.cpp PROPERTIES
  OBJECT_DEPENDS "${VT_FONT_FILE};${VT_ICON_FONT_FILE};${VT_SHAPE_VERT};${VT_SHAPE_FRAG}"
  COMPILE_DEFINITIONS
    "VT_FONT_FILE=\"${VT_FONT_FILE}\";VT_ICON_FONT_FILE=\"${VT_ICON_FONT_FILE}\";VT_SHAPE_VERT_FILE=\"${VT_SHAPE_VERT}\";VT_SHAPE_FRAG_FILE=\"${VT_SHAPE_FRAG}\"")

file(GLOB VT_RENDER_SOURCES CONFIGURE_DEPENDS src/render/*.cpp)
add_library(vantorel_render STATIC
  ${VT_RENDER_SOURCES} src/app/window.cpp ${VT_GLAD_DIR}/src/gl.c)
add_dependencies(vantorel_render vantorel_glad_sources)
target_include_directories(vantorel_render PUBLIC ${VT_GLAD_DIR}/include)
target_link_libraries(vantorel_render PUBLIC vantorel_core PkgConfig::GLFW
  PkgConfig::FREETYPE OpenGL::GL ${CMAKE_DL_LIBS})
if(X11_FOUND)
  target_link_libraries(vantorel_render PRIVATE PkgConfig::X11)
  target_compile_definitions(vantorel_render PRIVATE VT_HAVE_X11=1)
endif()

file(GLOB VT_RENDER_TEST_SOURCES CONFIGURE_DEPENDS tests/render/*.cpp)
if(VT_TESTS AND VT_RENDER_TEST_SOURCES)
  vt_add_tests(vantorel_render_tests SOURCES ${VT_RENDER_TEST_SOURCES}
    LIBS vantorel_render)
  # The tests include the generated loader header.
  add_dependencies(vantorel_render_tests vantorel_glad_sources)
  # The key tests send X events of their own to the window.
  if(X11_FOUND)
    target_link_libraries(vantorel_render_tests PRIVATE PkgConfig::X11)
    target_compile_definitions(vantorel_render_tests PRIVATE VT_HAVE_X11=1)
  endif()
endif()
