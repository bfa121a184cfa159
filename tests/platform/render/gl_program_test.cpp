// Shader programs kept between runs, and ImGui's lists drawn with the cached UI program, on a GL
// context of each kind (3.3 core, ES 3.0) on the private Xvfb, read back pixel by pixel: a program is
// compiled once and loaded after, drawing the same; a damaged or foreign file is compiled again and
// rewritten; a shader that does not build keeps nothing; and the UI renderer draws its rectangles where
// ImGui put them, clipped, and leaves the frame's draw state as it found it. Skipped without a display.
#include <gtest/gtest.h>

#include <imgui.h>

#include <epoxy/gl.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/paths.hpp"
#include "platform/render/gl_context.hpp"
#include "platform/render/gl_imgui.hpp"
#include "platform/render/gl_program.hpp"
#include "support/engine_fixture.hpp"
#include "support/temp_folder.hpp"
#include "virtual_display.hpp"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// Neither shader source has a #version line: the same text is used on both context kinds, and es_
// is passed to linkGlProgram with it. Location 0 here must match the attribute index that fill()
// enables.
constexpr const char* kVertex = R"(layout(location = 0) in vec2 a_position;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); }
)";
constexpr const char* kFragment = R"(uniform vec4 u_color;
layout(location = 0) out vec4 o_color;
void main() { o_color = u_color; }
)";

// Each test gets its own context, a 32 x 32 frame and a fresh cache folder. The cache directory is
// static state of GlProgramCache, so SetUp points it at that folder and TearDown has to point it
// back.
class GlProgramTest : public testing_support::EngineTest, public ::testing::WithParamInterface<GlApi> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Read by the leak check hook in gl_renderer_test.cpp. It is set before the display is
        // tried, so a test that is then skipped still counts.
        testing_support::systemGraphicsUsed = true;
        std::string why;
        if (testing_support::VirtualDisplay::ensure(&why).empty())
            GTEST_SKIP() << "No display server for the drawing tests: " << why;
        // GTEST_SKIP returns from SetUp at once, yet TearDown still runs, so TearDown has to cope
        // with a null surface and frame and an empty dir_.
        surface_ = GlSurface::open(GetParam(), {kSize, kSize}, &why);
        if (!surface_) GTEST_SKIP() << "No GL context of this kind on the virtual display: " << why;
        es_ = surface_->es();
        frame_ = GlFrame::create({kSize, kSize});
        ASSERT_TRUE(frame_);
        // A folder of its own lets the tests count files: whatever kept() finds was put there by
        // this test.
        dir_ = testing_support::makeTempFolder("dz-programs-");
        GlProgramCache::setDirectory(dir_.string());
    }
    void TearDown() override {
        // Restored before the folder is deleted, so that later tests in this process do not keep
        // programs in a folder that is gone.
        GlProgramCache::setDirectory((fs::path(Paths::cacheDir()) / "shaders").string());
        // The frame is released while the context it was created in still exists.
        frame_.reset();
        surface_.reset();
        std::error_code ec;
        // The error_code overload reports failure without throwing, so the base TearDown below is
        // still reached.
        fs::remove_all(dir_, ec);
        EngineTest::TearDown();
    }
    // Directory order is unspecified, so callers take element 0 only after asserting that there is
    // exactly one file.
    std::vector<fs::path> kept() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir_))
            out.push_back(e.path());
        return out;
    }
    // A full-frame triangle pair in `program`'s colour; the frame's pixels, bottom row first.
    std::vector<uint8_t> fill(unsigned program, glm::vec4 color) {
        // Two triangles of three x, y pairs each, spanning -1 to 1 in clip space, so each pixel of
        // the frame takes the program's colour.
        const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
        GLuint vao = 0, vbo = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, frame_->framebuffer());
        glViewport(0, 0, kSize, kSize);
        // Cleared to opaque black first, so a program that draws nothing shows up as black and not
        // as the previous call's picture.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        // glUniform4f acts on the program in use, so it has to follow glUseProgram.
        glUniform4f(glGetUniformLocation(program, "u_color"), color.r, color.g, color.b, color.a);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        EXPECT_EQ(takeGlErrors(), "");
        return frame_->readPixels();
    }

    static constexpr int kSize = 32;
    std::unique_ptr<GlSurface> surface_;
    std::unique_ptr<GlFrame> frame_;
    fs::path dir_;
    bool es_ = false;
};

TEST_P(GlProgramTest, AProgramIsCompiledOnceThenLoadedAndDrawsTheSame) {
    GLint formats = 0;
    // A driver may report zero formats. No program binary could then be stored, and the Loaded
    // cases below could not hold.
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats == 0) GTEST_SKIP() << "this driver offers no program binaries";
    const glm::vec4 orange{1.0f, 0.5f, 0.0f, 1.0f};
    std::string why;

    const unsigned first = linkGlProgram(es_, kVertex, kFragment, why);
    ASSERT_NE(first, 0u) << why;
    // The folder is still empty here, so there is nothing to load.
    EXPECT_EQ(GlProgramCache::lastSource(), GlProgramCache::Source::Compiled);
    ASSERT_EQ(kept().size(), 1u);
    // This picture is the reference for the cases below. Its green is 0.5 * 255 = 127.5, which may
    // round to 127 or 128, hence the tolerance of 1.
    const std::vector<uint8_t> compiled = fill(first, orange);
    EXPECT_EQ(compiled[0], 255);
    EXPECT_NEAR(compiled[1], 128, 1);
    EXPECT_EQ(compiled[2], 0);

    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        GlProgramCache::Source expected;
    };
    // The order matters, as each case damages the file the one before left behind. The third does
    // no damage and expects Loaded, which holds only if the second wrote a whole file again after
    // its cut.
    const std::vector<Case> cases = {
        {"kept: loaded", [](const fs::path&) {}, GlProgramCache::Source::Loaded},
        {"cut short: compiled again", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); },
         GlProgramCache::Source::Compiled},
        {"rewritten after that: loaded", [](const fs::path&) {}, GlProgramCache::Source::Loaded},
        {"another driver's bytes: compiled again",
         [](const fs::path& f) {
             // Opening for both in and out keeps the existing contents, so just the bytes from 16
             // to 79 are replaced. A plain ofstream, as in the last case, empties the file first.
             std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
             io.seekp(16);
             const std::string junk(64, '\x5a');
             io.write(junk.data(), static_cast<std::streamsize>(junk.size()));
         },
         GlProgramCache::Source::Compiled},
        {"not ours at all: compiled again", [](const fs::path& f) { std::ofstream(f) << "hello"; },
         GlProgramCache::Source::Compiled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Guards the kept()[0] below, and shows that the previous round left one file and not a
        // second beside it.
        ASSERT_EQ(kept().size(), 1u);
        c.damage(kept()[0]);
        const unsigned p = linkGlProgram(es_, kVertex, kFragment, why);
        ASSERT_NE(p, 0u) << why;
        EXPECT_EQ(GlProgramCache::lastSource(), c.expected);
        // Compares the whole frame exactly, so a loaded program must also have a working u_color
        // and position input, not just a nonzero id.
        EXPECT_EQ(fill(p, orange), compiled);
        EXPECT_EQ(takeGlErrors(), "");
        glDeleteProgram(p);
    }
    glDeleteProgram(first);
    EXPECT_EQ(kept().size(), 1u) << "one file per program, rewritten in place";
}

TEST_P(GlProgramTest, WithoutAFolderOrWithABrokenShaderNothingIsKept) {
    std::string why;
    GlProgramCache::setDirectory("");
    // Two runs are needed: if the first had kept a copy anywhere, the second would report Loaded.
    for (int run = 0; run < 2; ++run) {
        const unsigned p = linkGlProgram(es_, kVertex, kFragment, why);
        ASSERT_NE(p, 0u) << why;
        EXPECT_EQ(GlProgramCache::lastSource(), GlProgramCache::Source::Compiled);
        glDeleteProgram(p);
    }
    GlProgramCache::setDirectory(dir_.string());
    // The vertex shader is the valid one, so the failure has to come from the undeclared name in
    // the fragment shader, and the message must name that stage.
    EXPECT_EQ(linkGlProgram(es_, kVertex, "void main() { nonsense; }\n", why), 0u);
    EXPECT_NE(why.find("fragment shader"), std::string::npos) << why;
    EXPECT_TRUE(kept().empty());
}

// One ImGui frame of a 32 x 32 display: a red rectangle, and a green one clipped to its left half.
void imguiFrame() {
    ImGuiIO& io = ImGui::GetIO();
    // ImGui needs the display size and a positive time step before NewFrame. The 32 must stay
    // equal to kSize, because the probes are looked up by that height.
    io.DisplaySize = ImVec2(32, 32);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    // The background list can be drawn to without opening a window, so the two rectangles are the
    // only shapes asked for.
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    dl->AddRectFilled(ImVec2(2, 2), ImVec2(12, 12), IM_COL32(255, 0, 0, 255));
    // The clip spans x 16 to 24 while the rectangle spans 16 to 32, so its right half, 24 to 32,
    // must vanish.
    dl->PushClipRect(ImVec2(16, 0), ImVec2(24, 32));
    dl->AddRectFilled(ImVec2(16, 16), ImVec2(32, 28), IM_COL32(0, 255, 0, 255));
    dl->PopClipRect();
    ImGui::Render();
}

TEST_P(GlProgramTest, TheUiRendererDrawsImGuisListsAndPutsTheDrawStateBack) {
    ImGui::CreateContext();
    // Stops ImGui from writing its settings file during the test.
    ImGui::GetIO().IniFilename = nullptr;
    std::string why;
    std::unique_ptr<GlImGuiRenderer> ui = GlImGuiRenderer::create(es_, &why);
    ASSERT_TRUE(ui) << why;
    EXPECT_NE(ImGui::GetIO().Fonts->TexID, nullptr);

    // The frame's state before: a program of its own, a viewport, no blending and no scissor.
    const unsigned own = linkGlProgram(es_, kVertex, kFragment, why);
    ASSERT_NE(own, 0u) << why;
    glBindFramebuffer(GL_FRAMEBUFFER, frame_->framebuffer());
    // An odd small viewport serves two checks: it must be back afterwards, and the renderer must
    // set its own meanwhile, or the rectangles would not land where the probes look.
    glViewport(3, 4, 5, 6);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(own);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    imguiFrame();
    ui->render(ImGui::GetDrawData());
    EXPECT_EQ(takeGlErrors(), "");

    // The state is queried before the test unbinds anything itself, so these values are what
    // render() left.
    GLint program = 0, viewport[4] = {};
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(static_cast<unsigned>(program), own);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{3, 4, 5, 6}));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    const std::vector<uint8_t> px = frame_->readPixels();
    // ImGui's y runs down from the top; the frame's rows run up from the bottom.
    const auto at = [&](int x, int y) {
        // Flips the row: for (6, 6) it is 32 - 1 - 6 = 25, so the index is (25 * 32 + 6) * 4 =
        // 3224.
        const size_t i = (static_cast<size_t>(kSize - 1 - y) * kSize + x) * 4;
        return std::vector<int>{px[i], px[i + 1], px[i + 2]};
    };
    struct Probe {
        int x, y;
        std::vector<int> rgb;
    };
    // The points also catch a picture drawn upside down: the red square would then cover rows 20
    // to 29, and (6, 6) would be black.
    const std::vector<Probe> probes = {
        {6, 6, {255, 0, 0}},   // inside the red one
        {14, 6, {0, 0, 0}},    // beside it
        {18, 20, {0, 255, 0}}, // the green one, inside its clip
        {28, 20, {0, 0, 0}},   // the green one, clipped away
        {18, 30, {0, 0, 0}},   // below it
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(at(p.x, p.y), p.rgb);
    }
    glDeleteProgram(own);
    // The renderer was created against this ImGui context, so it goes first, and while the GL
    // context is still open.
    ui.reset();
    ImGui::DestroyContext();
}

INSTANTIATE_TEST_SUITE_P(Apis, GlProgramTest, ::testing::Values(GlApi::Core33, GlApi::ES30),
                         [](const ::testing::TestParamInfo<GlApi>& info) {
                             // The name becomes part of the test's name, where gtest accepts only
                             // letters, digits and underscores.
                             return std::string(info.param == GlApi::ES30 ? "ES30" : "Core33");
                         });

} // namespace
