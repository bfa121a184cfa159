// Agents on a baked level, driven by the real frame loop: walking round a wall, stopping, switching
// off, teleports, and how often a chasing destination reaches the crowd.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/nav/navigation.hpp"
#include "support/engine_fixture.hpp"
#include "tests/platform/nav/nav_test_level.hpp"

using namespace engine;

namespace {

class NavAgents : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        nav_test::install();
        Navigation::resetStats();
        surface = &nav_test::wallLevel();
    }
    NavMeshAgent& agent(glm::vec3 at, const char* name = "Zombie") {
        GameObject& go = GameObject::Create(name);
        go.transform().setPosition(at);
        return go.AddComponent<NavMeshAgent>();
    }
    // Steps frames until the agent is within `tolerance` of `target` (horizontally) or `maxSeconds`
    // pass; returns the seconds taken (or a negative number) and records the path's extremes.
    double walk(NavMeshAgent& a, glm::vec3 target, double maxSeconds, float tolerance = 0.3f) {
        for (int f = 0; f < static_cast<int>(maxSeconds * 60); ++f) {
            frames(1);
            const glm::vec3 p = a.transform().position();
            maxX = std::max(maxX, p.x);
            // Crossing z = 0 anywhere but the gap means walking through the wall.
            if (std::fabs(p.z) < 0.2f && p.x < 6.0f) crossedWall = true;
            if (glm::length(glm::vec2(p.x - target.x, p.z - target.z)) < tolerance) return (f + 1) / 60.0;
        }
        return -1;
    }
    NavMeshSurface* surface = nullptr;
    float maxX = -100;
    bool crossedWall = false;
};

TEST_F(NavAgents, ReachDestinationAroundTheWall) {
    NavMeshAgent& a = agent({-5, 0, -5});
    a.speed = 4;
    frames(1);
    ASSERT_EQ(surface->lastBuild().source, NavBuildSource::Baked) << surface->lastBuild().error;
    ASSERT_TRUE(a.isOnNavMesh());
    EXPECT_TRUE(a.SetDestination({-5, 0, 5}));
    const double t = walk(a, {-5, 0, 5}, 20);
    ASSERT_GT(t, 0) << "stuck at " << a.transform().position().x << ", " << a.transform().position().z;
    EXPECT_GT(maxX, 5.5f); // went through the gap
    EXPECT_FALSE(crossedWall);
    // The way round is about 2 x 12 m: at 4 m/s that takes more than 6 s, but not forever.
    EXPECT_GT(t, 5.5);
    EXPECT_LT(t, 12.0);
    frames(60);
    EXPECT_LT(glm::length(a.velocity()), 0.2f);
    EXPECT_LT(a.remainingDistance(), 0.3f);
}

TEST_F(NavAgents, SeveralAgentsAvoidEachOtherOnTheWay) {
    std::vector<NavMeshAgent*> group;
    for (int i = 0; i < 8; ++i)
        group.push_back(&agent({-8.0f + i * 1.2f, 0, -6}));
    frames(1);
    for (NavMeshAgent* a : group)
        a->SetDestination({0, 0, 6});
    float closest = 100;
    for (int f = 0; f < 60 * 20; ++f) {
        frames(1);
        for (size_t i = 0; i < group.size(); ++i)
            for (size_t j = i + 1; j < group.size(); ++j)
                closest = std::min(closest, glm::distance(group[i]->transform().position(),
                                                          group[j]->transform().position()));
    }
    int arrived = 0;
    for (NavMeshAgent* a : group)
        if (glm::distance(a->transform().position(), glm::vec3(0, a->transform().position().y, 6)) < 3.0f)
            ++arrived;
    EXPECT_EQ(arrived, 8);
    EXPECT_GT(closest, 0.6f); // radius 0.5 each: they keep apart, give or take the solver's slack
}

// Far from the destination the crowd samples fewer velocities; the group must still arrive apart, and
// switch to the full sampling on the way in.
TEST_F(NavAgents, FarAgentsSteerCheaplyAndStillArriveApart) {
    std::vector<NavMeshAgent*> group;
    for (int i = 0; i < 8; ++i)
        group.push_back(&agent({-9.0f + i * 1.2f, 0, -8.5f}));
    frames(1);
    const glm::vec3 goal{-6, 0, 8.5f}; // round the wall's end at x = 6: about 30 m of walking
    for (NavMeshAgent* a : group) {
        a->speed = 4;
        a->SetDestination(goal);
    }
    float closest = 100;
    uint64_t farAtStart = 0;
    for (int f = 0; f < 60 * 25; ++f) {
        frames(1);
        if (f == 0) farAtStart = Navigation::stats().farSteering;
        for (size_t i = 0; i < group.size(); ++i)
            for (size_t j = i + 1; j < group.size(); ++j)
                closest = std::min(closest, glm::distance(group[i]->transform().position(),
                                                          group[j]->transform().position()));
    }
    EXPECT_EQ(farAtStart, 8u); // all eight start more than 15 m away
    EXPECT_LT(Navigation::stats().farSteering, 8u * 60 * 25 / 2);
    for (NavMeshAgent* a : group)
        EXPECT_LT(
            glm::distance(a->transform().position(), glm::vec3(goal.x, a->transform().position().y, goal.z)),
            3.0f);
    EXPECT_GT(closest, 0.6f);
}

TEST_F(NavAgents, IsStoppedHoldsPositionAndKeepsTheDestination) {
    NavMeshAgent& a = agent({-5, 0, -5});
    frames(1);
    a.SetDestination({8, 0, 5});
    frames(60);
    a.isStopped = true;
    frames(1);
    const glm::vec3 held = a.transform().position();
    frames(120);
    EXPECT_LT(glm::distance(a.transform().position(), held), 1e-4f);
    EXPECT_LT(glm::length(a.velocity()), 1e-4f);
    EXPECT_EQ(a.destination(), glm::vec3(8, 0, 5));
    EXPECT_TRUE(a.hasPath());
    // Setting the destination while stopped does not start it either.
    a.SetDestination({8, 0, 6});
    frames(30);
    EXPECT_LT(glm::distance(a.transform().position(), held), 1e-4f);

    a.isStopped = false;
    EXPECT_GT(walk(a, {8, 0, 6}, 20), 0);
}

TEST_F(NavAgents, SwitchedOffAgentDoesNotMoveAndRejoinsWhereItStands) {
    struct Case {
        const char* name;
        void (*off)(NavMeshAgent&);
        void (*on)(NavMeshAgent&);
    };
    const Case cases[] = {
        {"component off", [](NavMeshAgent& a) { a.setEnabled(false); },
         [](NavMeshAgent& a) { a.setEnabled(true); }},
        {"object inactive", [](NavMeshAgent& a) { a.gameObject().SetActive(false); },
         [](NavMeshAgent& a) { a.gameObject().SetActive(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavMeshAgent& a = agent({-5, 0, -5});
        frames(1);
        a.SetDestination({-5, 0, 5});
        frames(30);
        c.off(a);
        EXPECT_FALSE(a.isOnNavMesh());
        const glm::vec3 stopped = a.transform().position();
        frames(90);
        EXPECT_EQ(a.transform().position(), stopped);
        EXPECT_EQ(glm::length(a.velocity()), 0.0f);

        // Moved while off (a level reset): it joins at the new place and still heads for its destination.
        a.transform().setPosition({8, 0, -8});
        c.on(a);
        frames(1);
        EXPECT_TRUE(a.isOnNavMesh());
        EXPECT_LT(glm::distance(a.transform().position(), glm::vec3(8, a.transform().position().y, -8)),
                  0.3f);
        EXPECT_GT(walk(a, {-5, 0, 5}, 20), 0);
        DestroyImmediate(&a.gameObject());
    }
    EXPECT_EQ(Navigation::agentCount(), 0u);
}

TEST_F(NavAgents, WarpAndOutsideMovesTeleportOnTheMesh) {
    NavMeshAgent& a = agent({-5, 0, -5});
    frames(1);
    a.SetDestination({-5, 0, -2});
    EXPECT_TRUE(a.Warp({8, 0, 8}));
    EXPECT_LT(
        glm::distance(glm::vec2(a.transform().position().x, a.transform().position().z), glm::vec2(8, 8)),
        0.05f);
    EXPECT_FALSE(a.Warp({50, 0, 50})); // off the mesh: refused, nothing moved
    EXPECT_LT(
        glm::distance(glm::vec2(a.transform().position().x, a.transform().position().z), glm::vec2(8, 8)),
        0.05f);
    // The destination survives the warp; it now lies on the other side of the wall.
    maxX = -100;
    EXPECT_GT(walk(a, {-5, 0, -2}, 20), 0);
    EXPECT_FALSE(crossedWall);

    // Setting the transform from outside teleports too (not a slide back to the crowd's old position).
    a.transform().setPosition({-8, 0, 8});
    frames(1);
    EXPECT_LT(
        glm::distance(glm::vec2(a.transform().position().x, a.transform().position().z), glm::vec2(-8, 8)),
        0.2f);
}

TEST_F(NavAgents, ChasingDestinationOnlyReachesTheCrowdWhenItMoves) {
    NavMeshAgent& a = agent({-5, 0, -5});
    frames(1);
    // A target creeping 1 cm per frame for 2 s, set every frame: one search, then path-end shifts
    // roughly every kRetargetThreshold of movement.
    glm::vec3 target{-5, 0, -1};
    for (int f = 0; f < 120; ++f) {
        target.x += 0.01f;
        a.SetDestination(target);
        frames(1);
    }
    EXPECT_EQ(Navigation::stats().pathRequests, 1u);
    const double shifts = 1.2 / Navigation::kRetargetThreshold;
    EXPECT_GE(Navigation::stats().targetMoves, static_cast<uint64_t>(shifts) - 2);
    EXPECT_LE(Navigation::stats().targetMoves, static_cast<uint64_t>(shifts) + 1);
    // A destination that jumps behind the wall needs a new search; the agent follows it there.
    a.SetDestination({-5, 0, 5});
    frames(1);
    EXPECT_EQ(Navigation::stats().pathRequests, 2u);
    EXPECT_GT(walk(a, {-5, 0, 5}, 20), 0);
    EXPECT_FALSE(crossedWall);
}

TEST_F(NavAgents, StoppingDistanceEndsTheWalkShortOfTheDestination) {
    NavMeshAgent& a = agent({-5, 0, -5});
    a.stoppingDistance = 2;
    frames(1);
    a.SetDestination({-5, 0, -1});
    frames(60 * 5);
    const float left =
        glm::distance(glm::vec2(a.transform().position().x, a.transform().position().z), glm::vec2(-5, -1));
    EXPECT_GT(left, 1.6f);
    EXPECT_LT(left, 2.3f);
    EXPECT_LT(glm::length(a.velocity()), 0.05f);
}

TEST_F(NavAgents, NothingMovesWhileTheGameClockStands) {
    NavMeshAgent& a = agent({-5, 0, -5});
    frames(1);
    a.SetDestination({8, 0, -5});
    frames(10);
    Time::setTimeScale(0);
    const glm::vec3 p = a.transform().position();
    frames(60);
    EXPECT_EQ(a.transform().position(), p);
    Time::setTimeScale(1);
    frames(10);
    EXPECT_NE(a.transform().position(), p);
}

TEST_F(NavAgents, AgentsFaceWhereTheyWalk) {
    NavMeshAgent& a = agent({-5, 0, -5});
    a.angularSpeed = 720;
    frames(1);
    a.SetDestination({5, 0, -5}); // along +x
    frames(60);
    EXPECT_GT(a.transform().forward().x, 0.95f);
}

} // namespace

namespace {

// A render-mesh stand-in: the same box, registered as render geometry.
struct NavTestRenderBox : engine::Component {
    glm::vec3 size{1.0f};
};

TEST_F(NavAgents, GeometryComesFromTheChosenSourceLayersAndLiveObjects) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        NavMeshSurface::addGeometryProvider<NavTestRenderBox>(
            NavGeometrySource::RenderMeshes, [](const NavTestRenderBox& b, NavArea area, NavGeometry& g) {
                g.addBox(glm::vec3(0.0f), b.size * 0.5f, b.transform().localToWorldMatrix(), area);
            });
    }
    GameObject& level = surface->gameObject();
    auto count = [&] {
        NavGeometry g;
        surface->collectGeometry(g);
        return g.triangleCount();
    };
    auto walkable = [&] {
        NavGeometry g;
        surface->collectGeometry(g);
        size_t n = 0;
        for (uint8_t a : g.areas)
            n += a == static_cast<uint8_t>(NavArea::Walkable);
        return n;
    };
    EXPECT_EQ(count(), 24u); // floor and wall, 12 each
    EXPECT_EQ(walkable(), 12u);

    GameObject& rendered = GameObject::Create("Rendered", &level);
    rendered.setLayer(nav_test::kFloor);
    rendered.AddComponent<NavTestRenderBox>();
    EXPECT_EQ(count(), 24u); // colliders only
    surface->useGeometry = NavGeometrySource::RenderMeshes;
    EXPECT_EQ(count(), 12u); // the render box only
    surface->useGeometry = NavGeometrySource::PhysicsColliders;

    GameObject& other = nav_test::box("Decoration", level, {0, 0, 5}, {1, 1, 1}, 0); // layer Default
    EXPECT_EQ(count(), 24u);
    other.setLayer(nav_test::kShootable);
    EXPECT_EQ(count(), 36u);
    EXPECT_EQ(walkable(), 12u);
    other.GetComponent<nav_test::NavTestBox>()->setEnabled(false);
    EXPECT_EQ(count(), 24u);
    other.GetComponent<nav_test::NavTestBox>()->setEnabled(true);
    other.SetActive(false);
    EXPECT_EQ(count(), 24u);
    other.SetActive(true);

    // Agents and everything under them are not level geometry (a zombie's own colliders).
    GameObject& zombie = GameObject::Create("Zombie", &level);
    zombie.AddComponent<NavMeshAgent>();
    nav_test::box("Body", zombie, {0, 1, 0}, {0.5f, 2, 0.5f}, nav_test::kShootable);
    EXPECT_EQ(count(), 36u);

    // Outside the level root nothing counts, unless the surface collects the whole scene.
    GameObject& outside = GameObject::Create("Outside");
    nav_test::box("Crate", outside, {30, 0, 0}, {1, 1, 1}, nav_test::kShootable);
    EXPECT_EQ(count(), 36u);
    surface->collectObjects = NavCollect::Scene;
    EXPECT_EQ(count(), 48u);
}

} // namespace

namespace {

TEST_F(NavAgents, AgentOffEveryMeshWaitsAndJoinsWhenOneAppearsUnderIt) {
    NavMeshAgent& a = agent({40, 0, 40});
    a.SetDestination({45, 0, 35});
    frames(10);
    EXPECT_FALSE(a.isOnNavMesh());
    EXPECT_EQ(a.transform().position(), glm::vec3(40, 0, 40));

    NavMeshSurface& second = nav_test::wallLevel(6.0f, "Level2");
    second.transform().setPosition({40, 0, 40});
    frames(1);
    ASSERT_TRUE(second.navMesh());
    EXPECT_TRUE(a.isOnNavMesh());
    EXPECT_EQ(a.surface(), &second);
    EXPECT_GT(walk(a, {45, 0, 35}, 10), 0);
}

} // namespace
