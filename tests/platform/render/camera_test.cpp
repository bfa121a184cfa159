// Cameras: screen points and rays at several screen shapes, the matrices, culling, and which camera is
// the main one.
#include <gtest/gtest.h>

#include "platform/render/render.hpp"
#include "platform/services/application.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

class Cameras : public testing_support::EngineTest {
protected:
    Camera& makeCamera(const std::string& name = "Camera", const std::string& tag = "MainCamera") {
        GameObject& go = GameObject::Create(name);
        go.tag = tag;
        return go.AddComponent<Camera>();
    }
};

void expectNear(const glm::vec3& got, const glm::vec3& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Distance from a point to a ray's line, in front of its origin.
float distanceToRay(const Ray& r, const glm::vec3& p) {
    const float along = glm::dot(p - r.origin, r.direction);
    EXPECT_GT(along, 0.0f);
    return glm::length(p - r.GetPoint(along));
}

} // namespace

TEST_F(Cameras, ScreenRaysRoundTripThroughWorldToScreenAtEveryAspect) {
    struct Screen {
        int w, h;
    };
    const Screen screens[] = {{1280, 720}, {1024, 768}, {2560, 1080}, {720, 1280}};
    Camera& cam = makeCamera();
    cam.transform().setPosition({3, 8, -6});
    cam.transform().setEulerAngles({40, 20, 0}); // looking down and to the side
    const glm::vec3 worldPoints[] = {{3, 0, 2}, {6, 1, 4}, {0, -1, 10}, {4, 2, 0}};
    for (bool ortho : {false, true}) {
        cam.orthographic = ortho;
        for (const Screen& s : screens) {
            SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) +
                         (ortho ? " ortho" : " perspective"));
            Application::setScreenSize(s.w, s.h);
            EXPECT_FLOAT_EQ(cam.aspect(), static_cast<float>(s.w) / s.h);
            for (const glm::vec3& p : worldPoints) {
                // World to screen, then the ray through that pixel passes through the point...
                const glm::vec3 sp = cam.WorldToScreenPoint(p);
                const Ray ray = cam.ScreenPointToRay(sp);
                EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
                EXPECT_LT(distanceToRay(ray, p), 1e-3f);
                // ...and the screen point with its depth leads back to it.
                expectNear(cam.ScreenToWorldPoint(sp), p, 2e-3f);
                // z is the distance along the camera's forward axis.
                EXPECT_NEAR(sp.z, glm::dot(p - cam.transform().position(), cam.transform().forward()), 1e-3f);
            }
            // Pixel rays round-trip the other way too, corners included.
            for (glm::vec2 px : {glm::vec2(0, 0), glm::vec2(s.w, s.h), glm::vec2(s.w * 0.25f, s.h * 0.8f)}) {
                const Ray ray = cam.ScreenPointToRay({px, 0});
                const glm::vec3 back = cam.WorldToScreenPoint(ray.GetPoint(17.0f));
                EXPECT_NEAR(back.x, px.x, 0.05f);
                EXPECT_NEAR(back.y, px.y, 0.05f);
            }
        }
    }
}

TEST_F(Cameras, PixelOriginIsBottomLeftAndRightIsTheCamerasRight) {
    Application::setScreenSize(800, 600);
    Camera& cam = makeCamera();
    cam.transform().setPosition({0, 0, -10}); // looking along +Z at the origin
    const glm::vec3 centre = cam.WorldToScreenPoint({0, 0, 0});
    EXPECT_NEAR(centre.x, 400, 1e-3f);
    EXPECT_NEAR(centre.y, 300, 1e-3f);
    EXPECT_NEAR(centre.z, 10, 1e-4f);
    EXPECT_GT(cam.WorldToScreenPoint({1, 0, 0}).x, 400) << "+X is on the right";
    EXPECT_GT(cam.WorldToScreenPoint({0, 1, 0}).y, 300) << "+Y is up, pixel rows count from the bottom";
    EXPECT_LT(cam.WorldToScreenPoint({0, 0, -20}).z, 0) << "behind the camera";
    const Ray mid = cam.ScreenPointToRay({400, 300, 0});
    expectNear(mid.direction, {0, 0, 1}, 1e-5f);
    expectNear(mid.origin, {0, 0, -10 + cam.nearClipPlane}, 1e-5f);
    // The top edge of the screen is half the vertical field of view up.
    const Ray top = cam.ScreenPointToRay({400, 600, 0});
    EXPECT_NEAR(glm::degrees(std::atan2(top.direction.y, top.direction.z)), cam.fieldOfView / 2, 1e-3f);
}

TEST_F(Cameras, ClipSpaceAndFrustumAgreeWithTheClipPlanes) {
    Application::setScreenSize(1280, 720);
    Camera& cam = makeCamera();
    cam.nearClipPlane = 1;
    cam.farClipPlane = 50;
    auto ndcDepth = [&](float z) {
        const glm::vec4 c = cam.viewProjectionMatrix() * glm::vec4(0, 0, z, 1);
        return c.z / c.w;
    };
    EXPECT_NEAR(ndcDepth(1), -1, 1e-4f);
    EXPECT_NEAR(ndcDepth(50), 1, 1e-4f);
    const Frustum f = cam.frustum();
    EXPECT_TRUE(f.contains({0, 0, 10}));
    EXPECT_FALSE(f.contains({0, 0, -1}));
    EXPECT_FALSE(f.contains({0, 0, 60}));
    EXPECT_TRUE(f.intersects(Bounds::fromCenterSize({0, 0, 0.5f}, glm::vec3(1.2f))))
        << "straddles the near plane";
    EXPECT_FALSE(f.intersects(Bounds::fromCenterSize({0, 0, -5}, glm::vec3(1))));
    EXPECT_FALSE(f.intersects(Bounds::fromCenterSize({100, 0, 20}, glm::vec3(1))));
    EXPECT_TRUE(f.intersects(Bounds::fromCenterSize({0, 0, 20}, glm::vec3(1))));
    // A far plane set before the near one is kept just beyond it instead of folding the projection.
    cam.farClipPlane = 0.5f;
    const glm::mat4 p = cam.projectionMatrix();
    EXPECT_TRUE(std::isfinite(p[2][2]) && std::isfinite(p[3][2]));
}

TEST_F(Cameras, MainIsTheFirstEnabledCameraTaggedOrFlagged) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera& minimap = makeCamera("MiniMapCam", "Untagged");
    EXPECT_EQ(Camera::main(), nullptr) << "an untagged camera is not the main one";
    Camera& first = makeCamera("First");
    Camera& second = makeCamera("Second");
    EXPECT_EQ(Camera::main(), &first);
    first.setEnabled(false);
    EXPECT_EQ(Camera::main(), &second);
    first.setEnabled(true); // re-enabled: now after the second one
    EXPECT_EQ(Camera::main(), &second);
    second.gameObject().SetActive(false);
    EXPECT_EQ(Camera::main(), &first);
    minimap.isMain = true;
    EXPECT_EQ(Camera::main(), &minimap) << "flagged main, and enabled before the others";
    Destroy(&minimap.gameObject());
    frames(1);
    EXPECT_EQ(Camera::main(), &first);
    EXPECT_EQ(Camera::allCameras().size(), 1u);
    // Drawing order follows depth.
    Camera& overlay = makeCamera("Overlay", "Untagged");
    overlay.depth = 5;
    first.depth = 1;
    Camera& under = makeCamera("Under", "Untagged");
    under.depth = -1;
    const auto& order = Camera::drawOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], &under);
    EXPECT_EQ(order[2], &overlay);
}

TEST_F(Cameras, FrontFacesReachTheScreenClockwise) {
    // The renderer's front-face setting rests on this: outward-wound triangles facing the camera
    // project clockwise (the view shows +X on the right while looking along +Z).
    Application::setScreenSize(1280, 720);
    Camera& cam = makeCamera();
    cam.transform().setPosition({0.3f, 0.8f, -6});
    cam.transform().LookAt({0, 0, 0});
    const Mesh cube = createPrimitive(PrimitiveType::Cube);
    const glm::mat4 vp = cam.viewProjectionMatrix();
    const glm::vec3 eye = cam.transform().position();
    int facing = 0;
    for (size_t t = 0; t < cube.indices.size(); t += 3) {
        glm::vec2 s[3];
        glm::vec3 w[3];
        for (int k = 0; k < 3; ++k) {
            w[k] = cube.positions[cube.indices[t + k]];
            const glm::vec4 c = vp * glm::vec4(w[k], 1);
            s[k] = glm::vec2(c) / c.w;
        }
        const float signedArea =
            (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
        const bool towardsCamera = glm::dot(glm::cross(w[1] - w[0], w[2] - w[0]), eye - w[0]) > 0;
        if (towardsCamera) ++facing;
        EXPECT_EQ(signedArea < 0, towardsCamera) << "triangle " << t / 3;
    }
    EXPECT_GT(facing, 0);
}
