#pragma once
// The browser build's stand-in for <epoxy/gl.h>: WebGL 2 is OpenGL ES 3.0, whose functions emscripten
// links directly, so there is nothing to load; the two queries the context check makes are answered
// for that one API.
#include <GLES3/gl3.h>

inline bool epoxy_is_desktop_gl() {
    return false;
}
inline int epoxy_gl_version() {
    return 30;
}
