# Libraries of the windowed mode, gathered in one interface target, `dz_windowed_deps`.
#
# Debian's libimgui-dev ships libimgui.a and its headers, but the SDL2 back end only as an example
# source; it is compiled from there into `imgui_backends` (never copied into the tree). The drawing is
# our own (platform/render/gl_imgui.cpp), for its cached shader program.
# Set IMGUI_BACKENDS_DIR to use another folder holding imgui_impl_sdl.cpp.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_MIXER IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)

find_path(IMGUI_BACKENDS_DIR imgui_impl_sdl.cpp
  PATHS /usr/share/doc/libimgui-dev/examples/backends
  NO_DEFAULT_PATH REQUIRED)
find_file(IMGUI_IMPL_SDL_SOURCE imgui_impl_sdl.cpp PATHS ${IMGUI_BACKENDS_DIR} NO_DEFAULT_PATH REQUIRED)
find_path(IMGUI_BACKENDS_INCLUDE_DIR imgui_impl_sdl.h PATH_SUFFIXES imgui/backends REQUIRED)

# Dear ImGui itself: in the game's executable (the overlays draw with it), so the window module uses
# that one copy and links only the back ends.
add_library(dz_imgui INTERFACE)
target_link_libraries(dz_imgui INTERFACE PkgConfig::IMGUI)
# Its pkg-config file links stb's shared library; the static archive beside it spares the loader one.
find_library(DZ_STB_ARCHIVE libstb.a)
get_target_property(imgui_libs PkgConfig::IMGUI INTERFACE_LINK_LIBRARIES)
if(DZ_STB_ARCHIVE AND imgui_libs)
  list(TRANSFORM imgui_libs REPLACE "libstb\\.so$" "libstb.a")
  set_property(TARGET PkgConfig::IMGUI PROPERTY INTERFACE_LINK_LIBRARIES ${imgui_libs})
endif()

add_library(imgui_backends STATIC ${IMGUI_IMPL_SDL_SOURCE})
set_target_properties(imgui_backends PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(imgui_backends SYSTEM PUBLIC ${IMGUI_BACKENDS_INCLUDE_DIR} ${IMGUI_INCLUDE_DIRS})
target_link_libraries(imgui_backends PUBLIC PkgConfig::SDL2 ${CMAKE_DL_LIBS})
# A third-party source: its warnings are not ours to fix, and it is built without sanitizers.
target_compile_options(imgui_backends PRIVATE -w -fno-sanitize=all)

add_library(dz_windowed_deps INTERFACE)
target_link_libraries(dz_windowed_deps INTERFACE imgui_backends PkgConfig::SDL2 PkgConfig::EPOXY)
# SDL2_mixer: headers only. The library is loaded at the first sound (platform/audio/sdl_mixer_audio),
# so its codecs are not mapped at start-up and a headless run never loads them.
if(SDL2_MIXER_FOUND)
  target_include_directories(dz_windowed_deps SYSTEM INTERFACE ${SDL2_MIXER_INCLUDE_DIRS})
  target_compile_definitions(dz_windowed_deps INTERFACE DZ_HAVE_SDL_MIXER=1)
endif()
