// Transforms: Euler conventions, parents that scale and rotate, re-parenting, the cached world matrix,
// change counters and listeners, and transform references in scene files.
#include <gtest/gtest.h>

#include "platform/core/game_object.hpp"
#include "platform/data/registry.hpp"
#include "platform/data/scene_loader.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

class Transforms : public testing_support::EngineTest {};

// Compares each axis within 1e-4. The text in what identifies the case, because a failure is
// reported at these lines and not at the caller's.
void expectNear(const glm::vec3& got, const glm::vec3& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

TEST_F(Transforms, EulerAnglesToForwardAndUp) {
    // Sine and cosine of 45 degrees, about 0.7071.
    const float h = std::sqrt(0.5f);
    struct Case {
        glm::vec3 euler, forward, up;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 90, 0}, {1, 0, 0}, {0, 1, 0}},   // yaw right
        {{0, 180, 0}, {0, 0, -1}, {0, 1, 0}}, // facing back
        {{0, -90, 0}, {-1, 0, 0}, {0, 1, 0}},
        {{90, 0, 0}, {0, -1, 0}, {0, 0, 1}},  // pitch 90 looks straight down
        {{-90, 0, 0}, {0, 1, 0}, {0, 0, -1}}, // and -90 straight up
        {{90, 90, 0}, {0, -1, 0}, {1, 0, 0}}, // down, with the top of the head turned by the yaw
        {{0, 0, 90}, {0, 0, 1}, {-1, 0, 0}},  // roll leaves forward alone
        {{45, 90, 0}, {h, -h, 0}, {h, h, 0}}, // pitch first, then yaw
        {{0, 450, 0}, {1, 0, 0}, {0, 1, 0}},  // angles wrap
    };
    // Example for {45, 90, 0}: the pitch tips forward to (0, -h, h), then the yaw turns +Z to +X,
    // giving (h, -h, 0). Up goes from (0, h, h) to (h, h, 0) in the same way.
    for (const auto& c : cases) {
        GameObject& go = GameObject::Create("E");
        go.transform().setEulerAngles(c.euler);
        const std::string what = "euler " + std::to_string(c.euler.x) + "," + std::to_string(c.euler.y) +
                                 "," + std::to_string(c.euler.z);
        // Forward and up together fix a rotation. Forward alone would miss roll, as the {0, 0, 90}
        // row shows.
        expectNear(go.transform().forward(), c.forward, what + " forward");
        expectNear(go.transform().up(), c.up, what + " up");
        // The angles read back describe the same rotation (pitch 90 has many spellings).
        Transform& back = GameObject::Create("B").transform();
        back.setEulerAngles(go.transform().eulerAngles());
        expectNear(back.forward(), c.forward, what + " read back forward");
        expectNear(back.up(), c.up, what + " read back up");
    }
}

TEST_F(Transforms, ScaledAndRotatedParents) {
    GameObject& root = GameObject::Create("Root");
    root.transform().setPosition({1, 0, 0});
    root.transform().setEulerAngles({0, 90, 0});
    root.transform().setLocalScale({2, 2, 2});
    GameObject& mid = GameObject::Create("Mid", &root);
    mid.transform().setLocalPosition({0, 0, 1}); // 2 m along the root's forward (+X in the world)
    mid.transform().setLocalScale({1, 3, 1});
    GameObject& leaf = GameObject::Create("Leaf", &mid);
    leaf.transform().setLocalPosition({0, 1, 0}); // 6 m up: scaled by both parents

    // The root's scale of 2 stretches the local offset of 1, and its yaw turns it to +X: 1 + 2 =
    // 3.
    expectNear(mid.transform().position(), {3, 0, 0}, "mid");
    expectNear(leaf.transform().position(), {3, 6, 0}, "leaf");
    // Per axis the scales multiply down the chain: y is 2 * 3 * 1 = 6, x and z are 2 * 1 * 1 = 2.
    expectNear(leaf.transform().lossyScale(), {2, 6, 2}, "lossy scale");
    expectNear(leaf.transform().forward(), {1, 0, 0}, "forward through the parents' rotation");
    const glm::vec3 p{0.5f, -2, 4};
    // The point passes through rotation, offset and unequal scales, so the inverse has to undo all
    // of them.
    expectNear(leaf.transform().InverseTransformPoint(leaf.transform().TransformPoint(p)), p, "round trip");
    // Setting a world position under a scaled, rotated parent lands exactly there.
    leaf.transform().setPosition({-1, 2, 5});
    expectNear(leaf.transform().position(), {-1, 2, 5}, "world position set under parents");
    // The world position is answered by reference; passing it straight back keeps the pose.
    leaf.transform().setPosition(leaf.transform().position());
    expectNear(leaf.transform().position(), {-1, 2, 5}, "own world position set again");
    // One unit in world space moves y from 2 to 3; read as a local offset it would be stretched by
    // the parents' scale of 6.
    leaf.transform().Translate({0, 1, 0}, Space::World);
    expectNear(leaf.transform().position(), {-1, 3, 5}, "translated under parents");
    // The root already yaws by 90, so a world yaw of 30 means a local yaw of -60 for the leaf.
    leaf.transform().setRotation(quatFromEuler({0, 30, 0}));
    expectNear(leaf.transform().eulerAngles(), {0, 30, 0}, "world rotation set under parents");
}

TEST_F(Transforms, ReparentingKeepsOrDropsTheWorldPose) {
    struct Case {
        bool keep;
        glm::vec3 position, forward;
    } cases[] = {
        {true, {1, 2, 3}, {0, 0, 1}},    // the world pose stays
        {false, {7, 2, 12}, {-1, 0, 0}}, // the local values stay, read under the new parent
    };
    for (const auto& c : cases) {
        GameObject& a = GameObject::Create("A");
        GameObject& child = GameObject::Create("Child", &a);
        child.transform().setLocalPosition({1, 2, 3});
        GameObject& b = GameObject::Create("B");
        b.transform().setPosition({10, 0, 10});
        b.transform().setEulerAngles({0, -90, 0});
        b.transform().setLocalScale({2, 1, 1});
        // With keep false, local (1, 2, 3) is first scaled to (2, 2, 3). The yaw of -90 then sends
        // +X to +Z and +Z to -X, so the world position is (10 - 3, 2, 10 + 2) = (7, 2, 12).
        ASSERT_TRUE(child.transform().SetParent(&b.transform(), c.keep));
        EXPECT_EQ(child.transform().parent(), &b.transform());
        expectNear(child.transform().position(), c.position, c.keep ? "kept position" : "local position");
        expectNear(child.transform().forward(), c.forward, c.keep ? "kept forward" : "local forward");
        // Checked only for the kept pose; otherwise the child takes on the new parent's scale of
        // (2, 1, 1).
        if (c.keep) expectNear(child.transform().lossyScale(), {1, 1, 1}, "kept scale");
        ASSERT_TRUE(child.transform().SetParent(nullptr, true));
        expectNear(child.transform().position(), c.position, "back to the root keeps the world pose");
    }
    GameObject& p = GameObject::Create("P");
    GameObject& q = GameObject::Create("Q", &p);
    // Q already hangs below P, so accepting would make P its own ancestor. The refusal returns
    // false and leaves P without a parent.
    EXPECT_FALSE(p.transform().SetParent(&q.transform())) << "no cycles";
    EXPECT_EQ(p.transform().parent(), nullptr);
}

struct Recorder : TransformListener {
    // One recorder can listen to several transforms, so each entry carries the name of the object
    // that changed.
    std::vector<std::pair<std::string, TransformChange>> seen;
    // When set, the next notification removes this recorder from that transform and then clears
    // the field, so it happens once. The event is stored first, so the removing call still counts
    // as seen.
    Transform* removeOnNext = nullptr;
    void onTransformChanged(Transform& t, TransformChange change) override {
        seen.emplace_back(t.gameObject().name, change);
        if (removeOnNext) {
            removeOnNext->removeListener(this);
            removeOnNext = nullptr;
        }
    }
};

TEST_F(Transforms, CacheCountersAndListenersFollowAncestors) {
    GameObject& root = GameObject::Create("Root");
    GameObject& mid = GameObject::Create("Mid", &root);
    GameObject& leaf = GameObject::Create("Leaf", &mid);
    GameObject& other = GameObject::Create("Other");
    mid.transform().setLocalPosition({0, 0, 1});
    leaf.transform().setLocalPosition({0, 0, 1});
    // Reading the position before anything moves gives the cache a value, so a missed invalidation
    // would show up as an old position below.
    expectNear(leaf.transform().position(), {0, 0, 2}, "before");

    Recorder rec;
    leaf.transform().addListener(&rec);
    other.transform().addListener(&rec);
    // Baselines, because the set-up above may already have moved the counters.
    const uint64_t leafCount = leaf.transform().changeCount();
    const uint64_t otherCount = other.transform().changeCount();

    // The grandparent moves: the leaf's cached matrix is stale and must be recomputed.
    root.transform().setPosition({5, 0, 0});
    expectNear(leaf.transform().position(), {5, 0, 2}, "after the root moved");
    root.transform().setEulerAngles({0, 90, 0});
    // The leaf lies 2 along the root's forward, which now points to +X: 5 + 2 = 7.
    expectNear(leaf.transform().position(), {7, 0, 0}, "after the root turned");
    expectNear(leaf.transform().localToWorldMatrix()[2], {1, 0, 0}, "matrix forward column");
    // The root's move and its turn each count once for the leaf, although the leaf's own local
    // values never changed.
    EXPECT_EQ(leaf.transform().changeCount(), leafCount + 2);
    EXPECT_EQ(other.transform().changeCount(), otherCount) << "unrelated transforms stay unchanged";

    // Reads do not count as changes; a re-parent of an ancestor does.
    leaf.transform().position();
    EXPECT_EQ(leaf.transform().changeCount(), leafCount + 2);
    // The default keeps the world pose, yet the counter still rises by one and listeners on the
    // leaf hear of a move.
    mid.transform().SetParent(&other.transform());
    EXPECT_EQ(leaf.transform().changeCount(), leafCount + 3);
    expectNear(leaf.transform().position(), {7, 0, 0}, "world pose kept through the ancestor's re-parent");
    other.transform().setPosition({0, 1, 0});
    expectNear(leaf.transform().position(), {7, 1, 0}, "follows its new ancestor");
    leaf.transform().SetParent(nullptr);
    leaf.setLayer(LayerMask::NameToLayer("Shootable"));
    leaf.setLayer(LayerMask::NameToLayer("Shootable")); // same layer: no change

    using C = TransformChange;
    // The first three entries come from the root's move, its turn and the re-parenting of Mid,
    // which reaches the leaf as Moved. Moving Other tells Other before its descendant. Reparented
    // appears only for the leaf's own SetParent, and the repeated layer adds nothing.
    EXPECT_EQ(rec.seen, (std::vector<std::pair<std::string, TransformChange>>{{"Leaf", C::Moved},
                                                                              {"Leaf", C::Moved},
                                                                              {"Leaf", C::Moved},
                                                                              {"Other", C::Moved},
                                                                              {"Leaf", C::Moved},
                                                                              {"Leaf", C::Reparented},
                                                                              {"Leaf", C::LayerChanged}}));

    // A listener may remove itself while it is told; the others still are.
    Recorder second;
    // Registered after rec, which removes itself during the first of the two changes. If that
    // removal disturbed the walk, second would miss a change and end below 2.
    leaf.transform().addListener(&second);
    rec.seen.clear();
    rec.removeOnNext = &leaf.transform();
    leaf.transform().setLocalPosition({0, 0, 0});
    leaf.transform().setLocalPosition({1, 0, 0});
    EXPECT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(second.seen.size(), 2u);
    // Both recorders are locals registered by address, so they must be detached before they go out
    // of scope. The leaf already lost rec through removeOnNext; Other still holds it.
    leaf.transform().removeListener(&second);
    other.transform().removeListener(&rec);
}

struct Follower : Component {
    Ref<Transform> target;
    // Binds the JSON key to the member, so the loader can fill the reference from a "#id" string
    // or null and the saver can write it back.
    static void reflect(TypeBuilder<Follower>& t) { t.field("target", &Follower::target); }
};

TEST_F(Transforms, SceneFieldsReferenceTransforms) {
    // The scene names the component by this string, so it has to be registered before the load.
    registerType<Follower>("Follower");
    const json doc = json::parse(R"({"name": "T", "objects": [
        {"id": "player", "name": "Player", "position": [1, 2, 3]},
        {"name": "Camera", "components": [{"type": "Follower", "target": "#player"}]},
        {"name": "Idle", "components": [{"type": "Follower", "target": null}]}]})");
    std::string error;
    // The batch holds back waking until the whole scene is loaded.
    World::beginBatch();
    ASSERT_TRUE(SceneLoader::loadScene(doc, "t.json", error)) << error;
    World::endBatch();
    auto* cam = GameObject::Find("Camera")->GetComponent<Follower>();
    // An ASSERT, because the next line dereferences the target.
    ASSERT_TRUE(cam->target);
    EXPECT_EQ(&cam->target->gameObject(), GameObject::Find("Player"));
    EXPECT_FALSE(GameObject::Find("Idle")->GetComponent<Follower>()->target);

    // Written back by id and read again; the reference tests false once its object is gone.
    const json saved = SceneLoader::saveScene(*SceneManager::GetActiveScene());
    // The saved id starts with "o", so the reference is written with an id other than the "player"
    // of the source text.
    EXPECT_NE(saved.dump().find("\"target\":\"#o"), std::string::npos) << saved.dump();
    // Destroyed without waiting for a frame, while the camera and its component stay alive, so the
    // field itself can be tested.
    DestroyImmediate(GameObject::Find("Player"));
    EXPECT_FALSE(cam->target);

    const json bad = json::parse(R"({"name": "T", "objects": [
        {"name": "Camera", "components": [{"type": "Follower", "target": 5}]}]})");
    // After a failed load the batch is ended with abortBatch instead of endBatch.
    World::beginBatch();
    EXPECT_FALSE(SceneLoader::loadScene(bad, "bad.json", error));
    World::abortBatch();
    // The message starts with the document name given to loadScene, followed by a path to the bad
    // value: first object, first component, field target.
    EXPECT_NE(error.find("bad.json: /objects/0/components/0/target: expected a transform reference"),
              std::string::npos)
        << error;
}

} // namespace
