# The browser build (emscripten): the libraries that scripts/build-web-deps built for WebAssembly from
# Debian's source packages, and the header-only ones from their Debian packages, under the same target
# names the desktop build uses, so the rest of the tree is the same for both.
#
#   bash scripts/build-web-deps && cmake --preset web && cmake --build --preset web
set(DZ_WEB_DEPS_FILE "$ENV{HOME}/.cache/deadzone-web/web-deps.cmake" CACHE FILEPATH
    "The list of library prefixes written by scripts/build-web-deps")
# The same folder the script picks: DZ_WEB_DEPS_CACHE, else under XDG_CACHE_HOME.
if(DEFINED ENV{DZ_WEB_DEPS_CACHE})
  set(DZ_WEB_DEPS_FILE "$ENV{DZ_WEB_DEPS_CACHE}/web-deps.cmake")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(DZ_WEB_DEPS_FILE "$ENV{XDG_CACHE_HOME}/deadzone-web/web-deps.cmake")
endif()
if(NOT EXISTS "${DZ_WEB_DEPS_FILE}")
  message(FATAL_ERROR "No ${DZ_WEB_DEPS_FILE}: run `bash scripts/build-web-deps` first")
endif()
include("${DZ_WEB_DEPS_FILE}")

# dz_web_library(<target> <include subfolder or "."> <lib names...>): an imported target for libraries
# found in one of the prefixes.
function(dz_web_library target incsub)
  set(libs)
  foreach(name ${ARGN})
    set(found "")
    foreach(prefix ${DZ_WEB_PREFIXES})
      if(NOT found AND EXISTS "${prefix}/lib/lib${name}.a")
        set(found "${prefix}/lib/lib${name}.a")
        set(inc "${prefix}/include/${incsub}")
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "lib${name}.a is not in the web libraries: run `bash scripts/build-web-deps`")
    endif()
    list(APPEND libs "${found}")
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs}"
                                             INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${inc}"
                                             INTERFACE_INCLUDE_DIRECTORIES "${inc}")
endfunction()

# Header-only libraries from the host's Debian packages, seen through a folder holding only them (the
# host's /usr/include as a whole would shadow emscripten's C library).
set(DZ_WEB_HEADERS "${CMAKE_BINARY_DIR}/web-headers")
file(MAKE_DIRECTORY "${DZ_WEB_HEADERS}")
foreach(entry nlohmann glm stb CLI tiny_gltf.h)
  find_path(dir_${entry} ${entry} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  if(NOT EXISTS "${DZ_WEB_HEADERS}/${entry}")
    file(CREATE_LINK "${dir_${entry}}/${entry}" "${DZ_WEB_HEADERS}/${entry}" SYMBOLIC)
  endif()
endforeach()
foreach(t nlohmann_json::nlohmann_json glm::glm CLI11::CLI11)
  add_library(${t} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${t} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${DZ_WEB_HEADERS}"
                                        INTERFACE_INCLUDE_DIRECTORIES "${DZ_WEB_HEADERS}")
endforeach()
set(STB_INCLUDE_DIR "${DZ_WEB_HEADERS}/stb")
set(TINYGLTF_INCLUDE_DIR "${DZ_WEB_HEADERS}")

dz_web_library(SQLite::SQLite3 . sqlite3)
dz_web_library(PkgConfig::PUGIXML . pugixml)
dz_web_library(ZLIB::ZLIB . z)
dz_web_library(PkgConfig::BULLET bullet BulletDynamics BulletCollision LinearMath)
dz_web_library(dz_recast . DetourCrowd Detour Recast)
dz_web_library(dz_web_sdl SDL2 SDL2)
dz_web_library(dz_web_mixer SDL2 SDL2_mixer)
dz_web_library(dz_web_imgui imgui imgui)
# No libcurl in the browser: platform/net downloads through the browser's fetch there.
add_library(CURL::libcurl INTERFACE IMPORTED GLOBAL)

# The window shell's libraries; OpenGL is WebGL 2 through emscripten's GLES 3.0 headers, reached
# through a small stand-in for the epoxy header the desktop build includes.
add_library(dz_windowed_deps INTERFACE)
target_link_libraries(dz_windowed_deps INTERFACE dz_web_imgui dz_web_mixer dz_web_sdl)
add_library(dz_imgui INTERFACE)
target_link_libraries(dz_imgui INTERFACE dz_web_imgui)
target_include_directories(dz_windowed_deps SYSTEM INTERFACE "${CMAKE_CURRENT_LIST_DIR}/web/include")
target_compile_definitions(dz_windowed_deps INTERFACE DZ_HAVE_SDL_MIXER=1)

# Stand-ins for what the packaged toolchain lacks (<coroutine>), before the system headers.
include_directories(BEFORE SYSTEM "${CMAKE_CURRENT_LIST_DIR}/web/include")
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/web/include/dz_web_compat.hpp>"
  $<$<COMPILE_LANGUAGE:CXX>:-Wno-deprecated-experimental-coroutine>)

# Threads (the simulated ad networks run a worker; two are started with the page) need shared memory: every object is
# built with atomics, and the page is served cross-origin isolated (feed-server --web).
add_compile_options(-pthread -fwasm-exceptions)
add_link_options(-pthread -fwasm-exceptions -sPTHREAD_POOL_SIZE=2 -sMIN_WEBGL_VERSION=2
  -sMAX_WEBGL_VERSION=2 -sINITIAL_MEMORY=268435456 -sENVIRONMENT=web,worker
  -sEXPORTED_RUNTIME_METHODS=['FS','callMain','ccall'] -lidbfs.js -sFETCH=1
  # SDL2's Web Audio code calls these library functions (autoResumeAudioContext starts the sound on
  # the player's first touch, click or key).
  # (named in a file: a "$" does not survive the build tool's quoting).
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_CURRENT_LIST_DIR}/web/library_funcs.json")
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
