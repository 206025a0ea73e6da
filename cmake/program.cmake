# The program: start-up, the frame loop and shut-down over every library.
file(GLOB VT_APP_SOURCES CONFIGURE_DEPENDS src/app/*.cpp)
list(FILTER VT_APP_SOURCES EXCLUDE REGEX "/(window|main)\\.cpp$")
add_library(vantorel_app STATIC ${VT_APP_SOURCES})
target_link_libraries(vantorel_app PUBLIC vantorel_ui vantorel_render vantorel_audio vantorel_core)
add_dependencies(vantorel_app vantorel_glad_sources)

add_executable(vantorel src/app/main.cpp)
target_link_libraries(vantorel PRIVATE vantorel_app)
