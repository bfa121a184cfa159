// Skinned meshes drawn by the forward renderer into off-screen frames under a private Xvfb, on an
// OpenGL 3.3 core and an OpenGL ES 3.0 context, and read back: a bent two-joint column skinned on the
// GPU covers the same pixels, in the same vertex colours, as the same column skinned on the CPU
// (skinnedPosition) and drawn as a plain mesh. Skipped, with the reason, without a display server.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/frame_readback.hpp"

using namespace engine;
using testing_support::FrameReadback;

namespace {

// A square column 2 m tall on two joints ("Lower" at its foot, "Upper" half way up), its vertices
// blended between them around the middle; red at the foot, green at the top.
std::shared_ptr<Mesh> column() {
    auto m = std::make_shared<Mesh>();
    m->name = "Column";
    const int rings = 9;
    for (int r = 0; r < rings; ++r) {
        const float y = 2.0f * static_cast<float>(r) / (rings - 1);
        for (int s = 0; s < 4; ++s) {
            const float a = glm::radians(45.0f + 90.0f * static_cast<float>(s));
            m->positions.push_back({0.3f * std::cos(a), y, 0.3f * std::sin(a)});
            const float w = glm::clamp((y - 0.75f) / 0.5f, 0.0f, 1.0f);
            m->joints.push_back({0, 1, 0, 0});
            m->weights.push_back({1.0f - w, w, 0, 0});
            m->colors.push_back({1.0f - y / 2.0f, y / 2.0f, 0.2f, 1.0f});
        }
    }
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < 4; ++s) {
            const uint32_t a = static_cast<uint32_t>(r * 4 + s),
                           b = static_cast<uint32_t>(r * 4 + (s + 1) % 4);
            m->indices.insert(m->indices.end(), {a, a + 4, b + 4, a, b + 4, b});
            m->indices.insert(m->indices.end(),
                              {a, b + 4, a + 4, a, b, b + 4}); // both sides: no winding doubt
        }
    m->recalculateNormals();
    m->skin.joints = {"Lower", "Upper"};
    m->skin.inverseBind = {glm::mat4(1.0f), glm::translate(glm::mat4(1.0f), glm::vec3(0, -1, 0))};
    m->recalculateBounds();
    return m;
}

} // namespace

TEST_P(FrameReadback, GpuSkinningMatchesTheCpuReference) {
    const glm::ivec2 size{200, 200};
    RenderSettings::current().ambientLight = glm::vec3(1.0f); // flat: only coverage and colour count
    lookAt({0, 1.2f, -6}, {0, 1.2f, 0});
    const std::shared_ptr<const Mesh> mesh = column();
    ASSERT_TRUE(mesh->validate()) << "the test mesh itself";
    GameObject& figure = GameObject::Create("Figure");
    figure.transform().setPosition({0.3f, -0.2f, 0.5f});
    figure.transform().setRotation(glm::quat(glm::radians(glm::vec3(0, 25, 0))));
    GameObject& skin = GameObject::Create("Skin", &figure);
    skin.AddComponent<MeshFilter>().setMesh(MeshRef{mesh, "column"});
    MeshRenderer& skinned = skin.AddComponent<MeshRenderer>();
    GameObject& lower = GameObject::Create("Lower", &figure);
    GameObject& upper = GameObject::Create("Upper", &lower);
    upper.transform().setLocalPosition({0, 1, 0});

    const std::vector<uint8_t> bind = draw(size);
    EXPECT_GT(covered(bind), 1500) << "the column is in view";
    save(bind, "skinning_bind_pose");

    lower.transform().setLocalRotation(glm::quat(glm::radians(glm::vec3(0, 0, -10))));
    upper.transform().setLocalRotation(glm::quat(glm::radians(glm::vec3(20, 0, 55))));
    const std::vector<uint8_t> bent = draw(size);
    save(bent, "skinning_bent");
    EXPECT_GT(differing(bind, bent, 40), 800) << "the joints bend the column on screen";

    // The same pose on the CPU: joint world pose times inverse bind, in the space of the renderer's object.
    const glm::mat4 toSkin = glm::inverse(skin.transform().localToWorldMatrix());
    std::vector<glm::mat4> jointMatrices{
        toSkin * lower.transform().localToWorldMatrix() * mesh->skin.inverseBind[0],
        toSkin * upper.transform().localToWorldMatrix() * mesh->skin.inverseBind[1]};
    auto posed = std::make_shared<Mesh>(*mesh);
    for (size_t i = 0; i < posed->positions.size(); ++i)
        posed->positions[i] = skinnedPosition(*mesh, i, jointMatrices);
    posed->skin = {};
    posed->joints.clear();
    posed->weights.clear();
    posed->recalculateNormals();
    posed->recalculateBounds();
    skinned.setEnabled(false);
    GameObject& reference = GameObject::Create("Reference", &figure);
    reference.AddComponent<MeshFilter>().setMesh(MeshRef{posed, "posed"});
    reference.AddComponent<MeshRenderer>();
    const std::vector<uint8_t> cpu = draw(size);
    save(cpu, "skinning_cpu_reference");
    EXPECT_GT(covered(cpu), 1500);
    EXPECT_LT(differing(bent, cpu, 24), 40) << "GPU and CPU skinning agree but for edge pixels";
}

INSTANTIATE_TEST_SUITE_P(Contexts, FrameReadback, ::testing::Values(GlApi::Core33, GlApi::ES30),
                         testing_support::glApiName);
