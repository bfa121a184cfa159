// The crowd's level of detail: agents far from their destination (the player a chaser follows) or out
// of the main camera's view walk on the cheaper far crowd; near ones keep the full avoidance. Far
// agents still arrive, near ones still keep apart, and a switch keeps the agent's path and motion.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/nav/navigation.hpp"
#include "platform/render/camera.hpp"
#include "support/engine_fixture.hpp"
#include "tests/platform/nav/nav_test_level.hpp"

using namespace engine;

namespace {

class NavCrowdDetail : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        nav_test::install();
        Navigation::resetStats();
        surface = &nav_test::wallLevel();
        surface->farCrowdFromAgents = 0; // a few agents here stand for a horde
    }
    NavMeshAgent& agent(glm::vec3 at) {
        GameObject& go = GameObject::Create("Zombie");
        go.transform().setPosition(at);
        return go.AddComponent<NavMeshAgent>();
    }
    static float flatDistance(const NavMeshAgent& a, glm::vec3 p) {
        const glm::vec3 q = a.transform().position();
        return glm::length(glm::vec2(q.x - p.x, q.z - p.z));
    }
    NavMeshSurface* surface = nullptr;
};

// One agent round the wall (about 30 m) with the far distance at 6 m: it walks most of the way on a
// far crowd, arrives, and comes back to the near crowd on the way in. At the switch it neither jumps
// nor stops, and no new path search is made.
TEST_F(NavCrowdDetail, FarAgentArrivesAndSwitchesCleanly) {
    surface->farAgentDistance = 6;
    NavMeshAgent& a = agent({-8, 0, -8});
    a.speed = 4;
    frames(1);
    const glm::vec3 goal{-6, 0, 8.5f};
    ASSERT_TRUE(a.SetDestination(goal));
    int farFrames = 0, switches = 0;
    bool wasFar = false, crossedWall = false;
    float largestStep = 0, slowestAtSwitch = 100;
    glm::vec3 last = a.transform().position();
    float lastSpeed = 0;
    uint64_t searchesBeforeIn = 0, searchesAfterIn = 0;
    for (int f = 0; f < 60 * 20; ++f) {
        const uint64_t searches = Navigation::stats().pathRequests;
        frames(1);
        const glm::vec3 p = a.transform().position();
        largestStep = std::max(largestStep, glm::distance(p, last));
        if (std::fabs(p.z) < 0.2f && p.x < 6.0f) crossedWall = true;
        const float speed = glm::length(a.velocity());
        if (a.onFarCrowd() != wasFar) {
            ++switches;
            if (f > 1) slowestAtSwitch = std::min(slowestAtSwitch, speed / std::max(lastSpeed, 0.01f));
            if (wasFar) {
                searchesBeforeIn = searches;
                searchesAfterIn = Navigation::stats().pathRequests;
            }
        }
        wasFar = a.onFarCrowd();
        farFrames += wasFar;
        last = p;
        lastSpeed = speed;
    }
    EXPECT_GT(farFrames, 60 * 3); // most of the walk far
    EXPECT_EQ(switches, 2);       // out, and back in near the end
    EXPECT_FALSE(a.onFarCrowd());
    EXPECT_LT(flatDistance(a, goal), 0.5f);
    EXPECT_FALSE(crossedWall);
    EXPECT_LT(largestStep, 4.0f / 60 * 1.5f); // never faster than its speed, give or take
    EXPECT_GT(slowestAtSwitch, 0.7f);         // kept walking through both switches
    EXPECT_EQ(searchesAfterIn, searchesBeforeIn);
}

// A group that starts far and walks in: all arrive, and keep apart all the way, on either crowd and
// across the switch, as they do without the level of detail.
TEST_F(NavCrowdDetail, NearAgentsStillAvoidEachOther) {
    struct Case {
        float farDistance;
        bool expectFar;
    };
    for (const Case c : {Case{7.0f, true}, Case{1000.0f, false}}) {
        SCOPED_TRACE(c.farDistance);
        Engine::resetForTests();
        nav_test::install();
        surface = &nav_test::wallLevel();
        surface->farCrowdFromAgents = 0;
        surface->farAgentDistance = c.farDistance;
        std::vector<NavMeshAgent*> group;
        for (int i = 0; i < 12; ++i)
            group.push_back(&agent({-9.0f + (i % 6) * 1.2f, 0, -8.5f + (i / 6) * 1.2f}));
        frames(1);
        const glm::vec3 goal{-6, 0, 8};
        for (NavMeshAgent* a : group) {
            a->speed = 4;
            a->SetDestination(goal);
        }
        float closestNear = 100, closestAny = 100;
        bool anyFar = false;
        for (int f = 0; f < 60 * 25; ++f) {
            frames(1);
            for (size_t i = 0; i < group.size(); ++i) {
                anyFar = anyFar || group[i]->onFarCrowd();
                for (size_t j = i + 1; j < group.size(); ++j) {
                    const float d =
                        glm::distance(group[i]->transform().position(), group[j]->transform().position());
                    closestAny = std::min(closestAny, d);
                    if (!group[i]->onFarCrowd() && !group[j]->onFarCrowd())
                        closestNear = std::min(closestNear, d);
                }
            }
        }
        EXPECT_EQ(anyFar, c.expectFar);
        for (NavMeshAgent* a : group)
            EXPECT_LT(flatDistance(*a, goal), 4.5f);
        EXPECT_GT(closestNear, 0.6f); // radius 0.5 each
        EXPECT_GT(closestAny, 0.5f);
    }
}

// Out of the main camera's view counts as far, except close to the destination; in view within the
// far distance is near. An agent walking into view comes back to the near crowd.
TEST_F(NavCrowdDetail, OutOfViewIsFarExceptClose) {
    GameObject& cam = GameObject::Create("Camera");
    cam.transform().setPosition({8, 2, 0}); // in the gap, looking along +z
    cam.AddComponent<Camera>().isMain = true;
    const glm::vec3 player{8, 0, 3};
    struct Case {
        glm::vec3 at;
        bool far;
        const char* what;
    };
    const Case cases[] = {
        {{3, 0, 9}, false, "in view, 8 m away"},
        {{3, 0, -8}, true, "behind the camera, 12 m away"},
        {{8, 0, -2.5f}, false, "behind the camera, 5.5 m away"},
    };
    std::vector<NavMeshAgent*> agents;
    for (const Case& c : cases)
        agents.push_back(&agent(c.at));
    frames(1);
    for (NavMeshAgent* a : agents) {
        a->speed = 2;
        a->stoppingDistance = 2;
        a->SetDestination(player);
    }
    frames(3);
    for (size_t i = 0; i < agents.size(); ++i)
        EXPECT_EQ(agents[i]->onFarCrowd(), cases[i].far) << cases[i].what;
    frames(60 * 12);
    for (size_t i = 0; i < agents.size(); ++i) {
        EXPECT_FALSE(agents[i]->onFarCrowd()) << cases[i].what;
        EXPECT_LT(flatDistance(*agents[i], player), 4.0f) << cases[i].what;
    }
}

// Up to farCrowdFromAgents agents on the surface, every agent keeps the near crowd however far it
// is; one more, and the far ones move over; back at the limit, they come back.
TEST_F(NavCrowdDetail, SmallCrowdsKeepTheFullCrowd) {
    surface->farAgentDistance = 4;
    surface->farCrowdFromAgents = 6;
    std::vector<NavMeshAgent*> group;
    for (int i = 0; i < 7; ++i) {
        NavMeshAgent& a = agent({-9.0f + i * 1.5f, 0, -8});
        a.SetDestination({8, 0, 8});
        group.push_back(&a);
        if (i == 5) group.back()->setEnabled(false); // six on the crowd
    }
    frames(5);
    for (NavMeshAgent* a : group)
        EXPECT_FALSE(a->onFarCrowd());
    group[5]->setEnabled(true); // seven
    frames(5);
    for (NavMeshAgent* a : group)
        EXPECT_TRUE(a->onFarCrowd());
    group[0]->setEnabled(false);
    frames(1);
    for (size_t i = 1; i < group.size(); ++i)
        EXPECT_FALSE(group[i]->onFarCrowd());
}

// Joiners that make the crowd grow while others walk on the far crowd: everyone re-joins and walks on.
TEST_F(NavCrowdDetail, CrowdGrowsWithAgentsOnFarCrowds) {
    surface->farAgentDistance = 4;
    std::vector<NavMeshAgent*> group;
    const glm::vec3 goal{8, 0, 8};
    auto add = [&](int n, float z) {
        for (int i = 0; i < n; ++i) {
            NavMeshAgent& a = agent({-9.0f + (i % 12) * 1.5f, 0, z - (i / 12) * 1.5f});
            a.speed = 4;
            a.SetDestination(goal);
            group.push_back(&a);
        }
    };
    add(24, -3);
    frames(30);
    int far = 0;
    for (NavMeshAgent* a : group)
        far += a->onFarCrowd();
    EXPECT_EQ(far, 24);
    add(24, -7.5f); // 48 agents: the crowd of 32 grows
    frames(60 * 25);
    for (NavMeshAgent* a : group) {
        EXPECT_TRUE(a->isOnNavMesh());
        EXPECT_LT(flatDistance(*a, goal), 7.0f);
    }
}

} // namespace
