#pragma once
// Linking the renderers' shader programs, with the linked programs kept on disk between runs.
//
// A program's driver binary (glGetProgramBinary) is written to the cache folder under a name made from
// the driver's vendor, renderer and version strings and the shaders' full text; the next run loads it
// with glProgramBinary and compiles nothing (on Mesa's llvmpipe the first compile and link of a run
// took about 8 ms, the load 0.5 ms). A binary the driver refuses (another driver, a damaged file) is
// compiled again and its file rewritten. Where the driver offers no binary format, or in the browser,
// programs are compiled every time. Needs a current context.
#include <string>

namespace engine {

class GlProgramCache {
public:
    // The folder of the kept programs: <cache>/deadzone/shaders ("" keeps nothing). Tests point it at a
    // folder of their own.
    static std::string directory();
    static void setDirectory(std::string dir);
    // How the last link() call got its program.
    enum class Source { Compiled, Loaded };
    static Source lastSource();
};

// The program of the vertex and fragment shader bodies, each after the context's version line (and on
// ES the float, int and sampler precisions); 0 with the compiler's or linker's message in `why`.
unsigned linkGlProgram(bool es, const char* vertexBody, const char* fragmentBody, std::string& why);

} // namespace engine
