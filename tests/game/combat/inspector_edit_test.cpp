// The inspector on a real zombie: an edit of its agent's speed acts on the next frame, a value its
// codec refuses leaves it alone with the scene file's message, and the fields carry the editor
// headings of their groups.
#include "combat_fixture.hpp"

#include "game/combat/zombies.hpp"
#include "platform/app/inspector.hpp"
#include "platform/data/registry.hpp"
#include "platform/nav/nav_mesh_agent.hpp"

namespace {

using combat_testing::LevelOptions;

class InspectorOnAZombie : public combat_testing::CombatTest {};

TEST_F(InspectorOnAZombie, AnEditedSpeedActsOnTheNextFrameAndABadOneIsRefused) {
    LevelOptions o;
    o.zombies = 1;
    // Kept low so that the later edit to 5 shows clearly in the distance covered.
    o.zombieSpeed = 1;
    play(o);
    engine::GameObject& z = object("LevelManager/Level6/Zombies/Zombie0");
    // The zombie exists from the load but starts inactive; the agent can be tested on the mesh
    // once it has been brought in.
    ASSERT_TRUE(until([&] { return z.activeInHierarchy(); }, 2));
    frames(2);
    auto* agent = z.GetComponent<engine::NavMeshAgent>();
    ASSERT_TRUE(agent && agent->isOnNavMesh()) << logText();

    // Measures the straight line between start and end, not the path walked, so a detour would
    // count for less.
    const auto travel = [&](int n) {
        const glm::vec3 from = z.transform().position();
        frames(n);
        return glm::distance(z.transform().position(), from);
    };
    std::string message;
    ASSERT_TRUE(engine::Inspector::setField(*agent, "speed", "0", message)) << message;
    EXPECT_LT(travel(10), 0.02f) << "held by a speed of 0 from the next frame";
    ASSERT_TRUE(engine::Inspector::setField(*agent, "speed", "5", message)) << message;
    EXPECT_GT(travel(60), 1.5f) << "a second at up to 5 m/s, where the scene's 1 m/s could not go 1.5 m";

    // The quotes inside the text make it a JSON string, a valid value of the wrong type. The speed
    // of 5 from the edit before must survive the refusal.
    EXPECT_FALSE(engine::Inspector::setField(*agent, "speed", "\"fast\"", message));
    EXPECT_EQ(message, "expected a number, got \"fast\"");
    EXPECT_FLOAT_EQ(agent->speed, 5);
}

TEST_F(InspectorOnAZombie, FieldsCarryTheirEditorHeadings) {
    // Collects just the fields that carry a heading, which is the first of each group. Whole maps
    // are compared, so a heading added, moved or reworded on ZombHealth has to be changed here
    // too.
    std::map<std::string, std::string> headings;
    for (const engine::FieldInfo& f : engine::fieldsOf(engine::typeOf<game::ZombHealth>()))
        if (!f.heading.empty()) headings[f.name] = f.heading;
    const std::map<std::string, std::string> expected = {{"zombSpeed", "Enemy Movement Parameters"},
                                                         {"ZombHealthPoint", "Enemy Health Parameters"},
                                                         {"isRunning", "Enemy Behavior Parameters"}};
    EXPECT_EQ(headings, expected);
}

} // namespace
