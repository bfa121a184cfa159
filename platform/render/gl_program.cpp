/*
 * Turns a pair of shader bodies into a linked program, taking it from a disk cache when it can.
 * linkGlProgram() derives a file name from the driver and the source text and tries the stored
 * binary; if that yields nothing it compiles, links and stores the result for the next run. Cache
 * trouble is never reported as an error: an unreadable or refused file leads to a compile, and a
 * failed write leaves the program usable. The folder override and the source of the latest program
 * are process-wide statics without a lock, so calls belong on one thread.
 */
#include "platform/render/gl_program.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/core/paths.hpp"
#include "platform/data/refusals.hpp"
#include "platform/render/gl_context.hpp"

namespace engine {

namespace {

namespace fs = std::filesystem;

// Three states matter: no value means the default folder, an empty string switches the cache off,
// and other text is the folder to use.
std::optional<std::string>& directoryOverride() {
    static std::optional<std::string> dir;
    return dir;
}

GlProgramCache::Source& lastSourceRef() {
    static GlProgramCache::Source s = GlProgramCache::Source::Compiled;
    return s;
}

// Fetches the log of a program or a shader. The length may be 0, so the buffer holds at least one
// character. The length GL reports includes the terminator, which the loop strips together with
// trailing newlines.
std::string infoLog(GLuint id, bool program) {
    GLint len = 0;
    program ? glGetProgramiv(id, GL_INFO_LOG_LENGTH, &len) : glGetShaderiv(id, GL_INFO_LOG_LENGTH, &len);
    std::string log(static_cast<size_t>(std::max(len, 1)), '\0');
    program ? glGetProgramInfoLog(id, len, nullptr, log.data())
            : glGetShaderInfoLog(id, len, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n'))
        log.pop_back();
    return log;
}

// Returns 0 and fills `why` on failure, with nothing left to delete. GL joins the two strings
// itself, so `head` must end in a newline or the body would run into its last line.
GLuint compile(GLenum kind, const std::string& head, const char* body, std::string& why) {
    const char* parts[2] = {head.c_str(), body};
    const GLuint id = glCreateShader(kind);
    glShaderSource(id, 2, parts, nullptr);
    glCompileShader(id);
    GLint ok = 0;
    glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        why =
            std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + infoLog(id, false);
        glDeleteShader(id);
        return 0;
    }
    return id;
}

#ifndef __EMSCRIPTEN__
constexpr char kMagic[8] = {'D', 'Z', 'P', 'R', 'O', 'G', '0', '1'};

// glGetString may return null, which std::string cannot be built from, so the cache key gets an
// empty text instead.
const char* glString(GLenum name) {
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
}

// The file for this driver and these shaders; "" when nothing is kept.
std::string cacheFile(const std::string& head, const char* vs, const char* fs) {
    const std::string dir = GlProgramCache::directory();
    if (dir.empty()) return {};
    // The driver strings are part of the key because a binary fits just the driver that made it,
    // so a driver update leads to a different file. A hash of 0x1a2b gives the name
    // 0000000000001a2b.bin.
    std::string key = std::string(glString(GL_VENDOR)) + '\n' + glString(GL_RENDERER) + '\n' +
                      glString(GL_VERSION) + '\n' + head + '\n' + vs + '\n' + fs;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.bin", static_cast<unsigned long long>(contentHash(key)));
    return (fs::path(dir) / name).string();
}

bool binariesOffered() {
    // Starts at zero, so a query that writes nothing counts as no formats and the cache stays off.
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    return formats > 0;
}

// The kept program, when there is one the driver takes.
GLuint loadKept(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    char magic[sizeof kMagic] = {};
    uint32_t format = 0;
    // The file holds the 8 marker bytes, a 4-byte binary format, then the binary up to the end. A
    // missing, short or foreign file fails one of these tests and counts as not kept.
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 ||
        !in.read(reinterpret_cast<char*>(&format), sizeof format))
        return 0;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.empty()) return 0;
    const GLuint p = glCreateProgram();
    glProgramBinary(p, format, bytes.data(), static_cast<GLsizei>(bytes.size()));
    GLint ok = 0;
    // Link status is the verdict on the binary: a driver may refuse one it wrote itself, for
    // example after an update.
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        while (glGetError() != GL_NO_ERROR) {
        } // a refused binary may raise GL_INVALID_ENUM; it is not the caller's error
        return 0;
    }
    return p;
}

// Writes the program's binary beside the others, whole or not at all (a temporary file renamed).
void keep(GLuint program, const std::string& file) {
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return;
    std::vector<char> bytes(static_cast<size_t>(length));
    GLenum format = 0;
    glGetProgramBinary(program, length, nullptr, &format, bytes.data());
    // Without a complete binary nothing is written, and the program stays usable.
    if (glGetError() != GL_NO_ERROR) return;
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
    const std::string temp = file + ".tmp";
    {
        // The inner scope closes the stream before the rename, which needs the data flushed and,
        // on some systems, the file closed.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        const auto f = static_cast<uint32_t>(format);
        out.write(kMagic, sizeof kMagic);
        out.write(reinterpret_cast<const char*>(&f), sizeof f);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            out.close();
            fs::remove(temp, ec);
            return;
        }
    }
    // Readers see either the old file or the complete new one. The error-code overloads keep a
    // full or read-only disk from throwing out of a link.
    fs::rename(temp, file, ec);
    if (ec) fs::remove(temp, ec);
}
#endif

} // namespace

std::string GlProgramCache::directory() {
    if (directoryOverride()) return *directoryOverride();
    return (fs::path(Paths::cacheDir()) / "shaders").string();
}

void GlProgramCache::setDirectory(std::string dir) {
    directoryOverride() = std::move(dir);
}

GlProgramCache::Source GlProgramCache::lastSource() {
    return lastSourceRef();
}

unsigned linkGlProgram(bool es, const char* vs, const char* fs, std::string& why) {
    // GLSL ES has no default precision for floats in fragment shaders or for these sampler types,
    // so shaders shared with desktop GL would not compile without these lines.
    const std::string head = std::string(glslVersionLine(es)) + "\n" +
                             (es ? "precision highp float;\nprecision highp int;\n"
                                   "precision highp sampler2DShadow;\nprecision highp sampler2DArray;\n"
                                 : "");
    // Set before the attempt, so a link that fails also reads as Compiled and not as the result of
    // an earlier call.
    lastSourceRef() = GlProgramCache::Source::Compiled;
#ifndef __EMSCRIPTEN__
    const std::string file = binariesOffered() ? cacheFile(head, vs, fs) : std::string();
    if (!file.empty())
        if (const GLuint p = loadKept(file)) {
            lastSourceRef() = GlProgramCache::Source::Loaded;
            return p;
        }
#endif
    const GLuint v = compile(GL_VERTEX_SHADER, head, vs, why);
    if (!v) return 0;
    const GLuint f = compile(GL_FRAGMENT_SHADER, head, fs, why);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
#ifndef __EMSCRIPTEN__
    // The hint applies to the next link, so it has to come before glLinkProgram.
    if (!file.empty()) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
#endif
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here and go away with the program, so this is
    // correct whether or not the link succeeded.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        why = "program: " + infoLog(p, true);
        glDeleteProgram(p);
        return 0;
    }
#ifndef __EMSCRIPTEN__
    if (!file.empty()) keep(p, file);
#endif
    return p;
}

} // namespace engine
