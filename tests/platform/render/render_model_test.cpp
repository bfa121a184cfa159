// Mesh renderers batched for the renderer, lights in range, line renderer points.
#include <gtest/gtest.h>

#include "platform/render/render.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

// Builds small scenes on the engine fixture and checks the lists the renderer draws from. Objects
// are made through the usual component calls, then the static lists of mesh renderers, batches,
// lights and lines are read back, so a test sees how a setter or an enable switch changes
// membership. Those lists are shared by the whole process, and the exact counts expected here rely
// on each test starting with an empty world.
class RenderModel : public testing_support::EngineTest {
protected:
    MeshRenderer& renderer(PrimitiveType shape, glm::vec4 color = glm::vec4(1)) {
        GameObject& go = GameObject::Create("Obj");
        go.AddComponent<MeshFilter>().setMesh(shape);
        auto& r = go.AddComponent<MeshRenderer>();
        r.setColor(color);
        return r;
    }
    // Searches by pointer and gives the index of the batch holding the renderer. SIZE_MAX means it
    // is in no batch, which is how the tests recognise a hidden one.
    static size_t batchOf(const MeshRenderer* r) {
        const auto& b = MeshRenderer::batches();
        for (size_t i = 0; i < b.size(); ++i)
            for (auto* x : b[i].renderers)
                if (x == r) return i;
        return SIZE_MAX;
    }
    static size_t batchedCount() {
        size_t n = 0;
        for (const auto& b : MeshRenderer::batches())
            n += b.renderers.size();
        return n;
    }
};

} // namespace

TEST_F(RenderModel, RenderersAreBatchedByMeshAndMaterial) {
    const glm::vec4 green(0, 1, 0, 1), red(1, 0, 0, 1);
    std::vector<MeshRenderer*> zombies;
    for (int i = 0; i < 200; ++i)
        zombies.push_back(&renderer(PrimitiveType::Capsule, green));
    MeshRenderer& crate = renderer(PrimitiveType::Cube, green);
    MeshRenderer& redCrate = renderer(PrimitiveType::Cube, red);
    GameObject::Create("NoMesh").AddComponent<MeshRenderer>();
    // 200 capsules, two crates and the bare renderer make 203. The bare one is listed here but
    // left out of the batches, hence 202 further down.
    EXPECT_EQ(MeshRenderer::all().size(), 203u);
    ASSERT_EQ(MeshRenderer::batches().size(), 3u) << "200 zombies are one batch";
    EXPECT_EQ(MeshRenderer::batches()[0].renderers.size(), 200u);
    EXPECT_EQ(MeshRenderer::batches()[0].mesh, primitiveMesh(PrimitiveType::Capsule).get());
    EXPECT_NE(batchOf(&crate), batchOf(&redCrate));
    EXPECT_EQ(batchedCount(), 202u) << "a renderer without a mesh draws nothing";

    // Leaving and joining: switched off (the finish point hides), deactivated, destroyed.
    zombies[5]->setEnabled(false);
    zombies[6]->gameObject().SetActive(false);
    Destroy(&zombies[7]->gameObject());
    // The frame runs before the counts are read. Three of the 203 renderers are gone, leaving 200,
    // and all three were capsules, so the first batch falls from 200 to 197.
    frames(1);
    EXPECT_EQ(MeshRenderer::all().size(), 200u);
    EXPECT_EQ(MeshRenderer::batches()[0].renderers.size(), 197u);
    EXPECT_EQ(batchOf(zombies[5]), SIZE_MAX);
    zombies[5]->setEnabled(true);
    EXPECT_EQ(batchOf(zombies[5]), 0u);

    // A new colour or mesh moves the renderer to another batch.
    redCrate.setColor(green);
    // Both crates are now green cubes, so mesh and material match and they share a batch.
    EXPECT_EQ(batchOf(&redCrate), batchOf(&crate));
    crate.gameObject().GetComponent<MeshFilter>()->setMesh(PrimitiveType::Capsule);
    EXPECT_EQ(batchOf(&crate), 0u);
    // The crate joined the green capsules, which leaves the former red crate alone in the cube
    // batch: two batches in all.
    EXPECT_EQ(MeshRenderer::batches().size(), 2u);
    // Unchanged membership: the same batches, not rebuilt.
    const RenderBatch* first = MeshRenderer::batches().data();
    frames(3);
    EXPECT_EQ(MeshRenderer::batches().data(), first);
}

TEST_F(RenderModel, WorldBoundsFollowTheTransform) {
    MeshRenderer& r = renderer(PrimitiveType::Cube);
    r.transform().setPosition({4, 1, 0});
    r.transform().setLocalScale({2, 1, 1});
    const Bounds b = r.worldBounds();
    // A unit cube scaled by 2 along x reaches 1 either side of x = 4, so 3 to 5. Its height is
    // unscaled: 1 + 0.5 = 1.5.
    EXPECT_NEAR(b.min.x, 3, 1e-5f);
    EXPECT_NEAR(b.max.x, 5, 1e-5f);
    EXPECT_NEAR(b.max.y, 1.5f, 1e-5f);
    EXPECT_TRUE(GameObject::Create("Bare").AddComponent<MeshRenderer>().worldBounds().isEmpty());
}

TEST_F(RenderModel, LightsReachWhatIsInRangeAndCone) {
    GameObject& go = GameObject::Create("GunLight");
    auto& light = go.AddComponent<Light>();
    light.range = 5;
    // With a range of 5 from the origin, this box starts at z = 3.5 and is reached, while the far
    // one starts at 7.5 and is not.
    const Bounds near = Bounds::fromCenterSize({0, 0, 4}, glm::vec3(1));
    const Bounds far = Bounds::fromCenterSize({0, 0, 8}, glm::vec3(1));
    const Bounds behind = Bounds::fromCenterSize({0, 0, -4}, glm::vec3(1));
    EXPECT_TRUE(light.reaches(near));
    EXPECT_FALSE(light.reaches(far));
    EXPECT_TRUE(light.reaches(behind)) << "a point light shines every way";
    light.type = LightType::Spot;
    light.spotAngle = 40;
    EXPECT_TRUE(light.reaches(near));
    EXPECT_FALSE(light.reaches(behind));
    // The box is about 3.2 away, well within the range of 5, but some 72 degrees off the forward
    // axis. The refusal therefore comes from the cone and not from the distance.
    EXPECT_FALSE(light.reaches(Bounds::fromCenterSize({3, 0, 1}, glm::vec3(0.2f)))) << "outside the cone";
    light.type = LightType::Directional;
    // The same box was out of range for the point light, so a directional light must ignore range.
    EXPECT_TRUE(light.reaches(far));
    // The gun switches its lights off and on every shot.
    EXPECT_EQ(Light::all().size(), 1u);
    light.setEnabled(false);
    EXPECT_TRUE(Light::all().empty());
    light.setEnabled(true);
    EXPECT_EQ(Light::all().size(), 1u);
}

TEST_F(RenderModel, LineRendererPoints) {
    GameObject& gun = GameObject::Create("Gun");
    auto& line = gun.AddComponent<LineRenderer>();
    EXPECT_EQ(line.positionCount(), 2);
    line.SetPosition(0, {1, 2, 3});
    line.SetPosition(1, {1, 2, 103});
    EXPECT_EQ(line.GetPosition(1), glm::vec3(1, 2, 103));
    line.SetPosition(2, {9, 9, 9});
    EXPECT_TRUE(log->contains("LineRenderer.SetPosition: index 2 out of bounds (2 points) on 'Gun'"));
    EXPECT_EQ(line.positionCount(), 2);
    line.setPositionCount(4);
    EXPECT_EQ(line.GetPosition(3), glm::vec3(0));
    EXPECT_EQ(line.GetPosition(0), glm::vec3(1, 2, 3)) << "growing keeps the points";
    // Counts are clamped at both ends: a negative one becomes 0 and an oversized one stops at
    // kMaxPositions.
    line.setPositionCount(-3);
    EXPECT_EQ(line.positionCount(), 0);
    line.setPositionCount(1 << 20);
    EXPECT_EQ(line.positionCount(), LineRenderer::kMaxPositions);
    // Local points follow the object.
    line.setPositionCount(1);
    line.SetPosition(0, {0, 0, 1});
    line.useWorldSpace = false;
    gun.transform().setPosition({5, 0, 0});
    // The local point (0, 0, 1) on an object at (5, 0, 0) lands at (5, 0, 1).
    EXPECT_NEAR(line.worldPosition(0).x, 5, 1e-6f);
    EXPECT_NEAR(line.worldPosition(0).z, 1, 1e-6f);
    // Hidden between shots.
    EXPECT_EQ(LineRenderer::all().size(), 1u);
    line.setEnabled(false);
    EXPECT_TRUE(LineRenderer::all().empty());
}
