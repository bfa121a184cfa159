// The list of every live component of a type: made ones join in the order they were made, switched
// off or not; destroyed ones (a component, its object, a whole scene) leave it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/game_object.hpp"
#include "platform/core/roster.hpp"
#include "platform/core/world.hpp"
#include "platform/data/registry.hpp"
#include "support/engine_fixture.hpp"

namespace {

using engine::GameObject;
using engine::Roster;

class Listed : public engine::Component {
public:
    int id = 0;

private:
    Roster<Listed>::Entry rosterEntry_{this};
};

class Rosters : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::registerType<Listed>("Listed");
    }
    // The ids of the components that still exist.
    static std::vector<int> ids() {
        std::vector<int> out;
        Roster<Listed>::forEach([&](const Listed& l) { out.push_back(l.id); });
        return out;
    }
    static Listed& make(int id, GameObject* parent = nullptr) {
        Listed& l = GameObject::Create("L" + std::to_string(id), parent).AddComponent<Listed>();
        l.id = id;
        return l;
    }
};

TEST_F(Rosters, ListEveryComponentInTheOrderMadeSwitchedOnOrNot) {
    GameObject& off = GameObject::Create("Off");
    off.SetActive(false);
    make(1);
    make(2, &off); // under a switched-off parent: never woken, still listed
    Listed& three = make(3);
    three.setEnabled(false);
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3}));
}

TEST_F(Rosters, DestroyedComponentsAndObjectsLeaveByTheEndOfTheFrame) {
    Listed& one = make(1);
    GameObject& parent = GameObject::Create("Parent");
    make(2, &parent);
    make(3);
    engine::Destroy(&one);
    engine::Destroy(&parent); // with its child
    frames(1);
    EXPECT_EQ(ids(), (std::vector<int>{3}));
    EXPECT_EQ(Roster<Listed>::all().size(), 1u) << "their memory is reclaimed, and they are off the list";
}

TEST_F(Rosters, ADestroyedOneWhoseMemoryIsHeldIsPassedOver) {
    make(1);
    Listed& two = make(2);
    {
        const engine::World::MemoryHold hold; // as while an event handler's caller still runs
        engine::DestroyImmediate(&two);
        frames(1);
        EXPECT_EQ(Roster<Listed>::all().size(), 2u);
        EXPECT_EQ(ids(), (std::vector<int>{1}));
    }
    frames(1);
    EXPECT_EQ(Roster<Listed>::all().size(), 1u);
}

TEST_F(Rosters, AWorldResetEmptiesThem) {
    make(1);
    make(2);
    engine::World::reset();
    EXPECT_TRUE(Roster<Listed>::all().empty());
}

} // namespace
