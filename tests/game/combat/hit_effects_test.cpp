// What a hit looks like, played headless on the combat test scene: a shot lays a fading tracer of its
// own and flashes at the muzzle; a hit on a zombie throws a burst at the wound and flashes the HUD's hit
// marker and leaves a blood splat on the ground under the wound that fades after a few seconds, a miss
// none of these; a dead zombie falls, then fades out to nothing, its death otherwise as before, over a
// larger splat; and a blow lights the screen edge on the side it came from, then fades.
#include "combat_fixture.hpp"

#include "game/combat/hit_effects.hpp"
#include "game/combat/shooting.hpp"
#include "platform/render/line_renderer.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/render/particle_system.hpp"
#include "platform/ui/ui.hpp"

namespace {

using combat_testing::LevelOptions;
using game::ZombHealth;

class HitEffects : public combat_testing::CombatTest {
protected:
    static engine::GameObject& zombieObject(int i) {
        return object("LevelManager/Level6/Zombies/Zombie" + std::to_string(i));
    }
    static ZombHealth& zombie(int i) { return *zombieObject(i).GetComponent<ZombHealth>(); }
    static game::CompleteProject::PlayerShooting& gun() {
        return *object("Players/Soldier/Muzzle").GetComponent<game::CompleteProject::PlayerShooting>();
    }
    static engine::LineRenderer& tracer() {
        return *object("Players/Soldier/Muzzle/Tracer").GetComponent<engine::LineRenderer>();
    }
    static engine::ParticleSystem& particles(const char* name) {
        return *object(std::string("Players/Soldier/Muzzle/") + name).GetComponent<engine::ParticleSystem>();
    }
    static float markerAlpha() { return object("Hud/HitMarker").GetComponent<engine::CanvasGroup>()->alpha; }
    static float edge(const char* side) {
        return object(std::string("Hud/DamageEdges/") + side).GetComponent<engine::CanvasGroup>()->alpha;
    }
    // The blood splats on show (laid, not yet faded out).
    static std::vector<engine::MeshRenderer*> splats() {
        std::vector<engine::MeshRenderer*> out;
        for (engine::MeshRenderer* r : engine::MeshRenderer::all())
            if (r->material().surface == engine::Surface::Blood && r->alpha > 0.0f) out.push_back(r);
        return out;
    }
    // One shot with the fire button, as a player fires: pressed for one frame.
    void fireOnce() {
        fire(true);
        frames(1);
        fire(false);
    }
};

TEST_F(HitEffects, AHitThrowsABurstAtTheWoundAndFlashesTheMarkerAMissNeither) {
    LevelOptions o;
    o.hitEffects = true;
    o.zombies = 1;
    o.firstZombie = {0, 0, 14};
    o.zombieSpeed = 0.0f; // stands where it is
    play(o);
    ASSERT_TRUE(until([&] { return zombieObject(0).activeInHierarchy(); }, 2));
    frames(2);
    face(zombieObject(0).transform().position());
    EXPECT_EQ(markerAlpha(), 0.0f);
    EXPECT_FALSE(tracer().enabled());

    fireOnce();
    ASSERT_EQ(gun().zombieHits, 1);
    const glm::vec3 wound = gun().shootHit.point;
    // The tracer lies along the shot at full colour, the flash is at the muzzle, the burst at the wound.
    ASSERT_TRUE(tracer().enabled());
    EXPECT_NEAR(glm::distance(tracer().GetPosition(0), gun().shootRay.origin), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(tracer().GetPosition(1), wound), 0.0f, 1e-4f);
    EXPECT_GT(particles("Flash").particleCount(), 0);
    EXPECT_LT(glm::distance(particles("Flash").particles()[0].position, gun().shootRay.origin), 0.2f);
    engine::ParticleSystem& burst = particles("HitBurst");
    ASSERT_EQ(burst.particleCount(), 12);
    for (const engine::Particle& p : burst.particles())
        EXPECT_LT(glm::distance(p.position, wound), 0.2f);
    EXPECT_EQ(markerAlpha(), 1.0f);
    // A splat flat on the ground under the wound.
    ASSERT_EQ(splats().size(), 1u);
    engine::MeshRenderer& splat = *splats()[0];
    const glm::vec3 at = splat.transform().position();
    EXPECT_NEAR(at.x, wound.x, 1e-3f);
    EXPECT_NEAR(at.z, wound.z, 1e-3f);
    EXPECT_NEAR(at.y, zombieObject(0).transform().position().y, 0.03f);
    EXPECT_NEAR(glm::dot(splat.transform().rotation() * glm::vec3(0, 0, -1), glm::vec3(0, 1, 0)), 1.0f, 1e-4f)
        << "its face up";
    EXPECT_EQ(splat.alpha, 1.0f);
    // The burst flies back towards the shooter.
    frames(6);
    glm::vec3 centre(0.0f);
    for (const engine::Particle& p : burst.particles())
        centre += p.position / static_cast<float>(burst.particleCount());
    EXPECT_LT(centre.z, wound.z - 0.1f);
    // The tracer fades and is gone after its time, the marker after its own.
    const float faded = tracer().color.a;
    EXPECT_LT(faded, 0.7f);
    EXPECT_GT(faded, 0.0f);
    seconds(0.1);
    EXPECT_FALSE(tracer().enabled());
    EXPECT_GT(markerAlpha(), 0.0f);
    seconds(0.1);
    EXPECT_EQ(markerAlpha(), 0.0f);

    // A miss: the tracer and the flash, no burst, no marker.
    seconds(0.5); // the burst has died out
    ASSERT_EQ(burst.particleCount(), 0);
    soldier().transform().setRotation(game::lookRotation({1, 0, 0}));
    fireOnce();
    EXPECT_EQ(gun().zombieHits, 1);
    EXPECT_TRUE(tracer().enabled());
    EXPECT_NEAR(glm::distance(tracer().GetPosition(0), tracer().GetPosition(1)), 100.0f, 0.01f);
    EXPECT_GT(particles("Flash").particleCount(), 0);
    EXPECT_EQ(burst.particleCount(), 0);
    EXPECT_EQ(markerAlpha(), 0.0f);
    EXPECT_EQ(zombie(0).ZombHealthPoint, 75) << "the gun's damage is as before";
    // No splat of the miss; the hit's lies whole for a while, then fades out (4 s, the last 1.5 fading).
    EXPECT_EQ(splats().size(), 1u);
    EXPECT_EQ(splat.alpha, 1.0f);
    seconds(2.5); // 3.3 s after the hit
    EXPECT_GT(splat.alpha, 0.3f);
    EXPECT_LT(splat.alpha, 0.7f);
    seconds(0.8);
    EXPECT_EQ(splats().size(), 0u);
}

TEST_F(HitEffects, ADeadZombieFallsThenFadesOutToNothing) {
    LevelOptions o;
    o.hitEffects = true;
    o.zombies = 1;
    o.firstZombie = {0, 0, 14};
    o.zombieSpeed = 0.0f;
    o.zombieHealth = 25; // one hit kills
    play(o);
    ASSERT_TRUE(until([&] { return zombieObject(0).activeInHierarchy(); }, 2));
    frames(2);
    face(zombieObject(0).transform().position());
    auto& part = *object("LevelManager/Level6/Zombies/Zombie0/Body").GetComponent<engine::MeshRenderer>();
    fireOnce();
    ASSERT_TRUE(zombie(0).isZombDead);
    ASSERT_EQ(splats().size(), 1u);
    EXPECT_GT(splats()[0]->transform().localScale().x, 1.2f) << "a larger splat where it dies";
    EXPECT_TRUE(log->contains("If called level completion statement")) << "the death step is as before";
    // Whole while it falls (1.2 s), half way through the fade at 1.7 s, gone from 2.2 s on.
    struct Check {
        double at;
        float alphaMin, alphaMax;
        bool drawn;
    };
    const Check checks[] = {{0.5, 1.0f, 1.0f, true},
                            {1.15, 1.0f, 1.0f, true},
                            {1.7, 0.45f, 0.55f, true},
                            {2.25, 0.0f, 0.0f, false},
                            {4.0, 0.0f, 0.0f, false}};
    double now = 0;
    for (const Check& c : checks) {
        SCOPED_TRACE(c.at);
        seconds(c.at - now);
        now = c.at;
        EXPECT_GE(part.alpha, c.alphaMin);
        EXPECT_LE(part.alpha, c.alphaMax);
        EXPECT_EQ(part.enabled(), c.drawn);
    }
    EXPECT_TRUE(zombieObject(0).activeInHierarchy()) << "the body stays, unseen";
    EXPECT_TRUE(zombieObject(0).GetComponent<game::DeathFade>()->faded);
}

TEST_F(HitEffects, ABlowLightsTheEdgeOfItsSide) {
    // The zombie walks up from its side of the soldier and strikes; the soldier faces +Z (its right
    // is +X), or is turned. The edge of the blow's side lights, the others stay dark, then it fades.
    struct Case {
        glm::vec3 zombieAt;
        float yaw;
        const char* lit;
    };
    const Case cases[] = {{{-10, 0, 0}, 0, "Left"}, {{10, 0, 0}, 0, "Right"},  {{0, 0, 10}, 0, "Front"},
                          {{0, 0, -10}, 0, "Back"}, {{10, 0, 0}, 90, "Front"}, {{0, 0, 10}, 90, "Left"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.lit << " from " << c.zombieAt.x << "," << c.zombieAt.z << " turned " << c.yaw);
        LevelOptions o;
        o.hitEffects = true;
        o.zombies = 1;
        o.firstZombie = c.zombieAt;
        o.playerYaw = c.yaw;
        o.timeToSpawn = 0.1f;
        o.attackInterval = 1;
        play(o);
        ASSERT_TRUE(until([&] { return controller().storedHealth < 100; }, 8));
        for (const char* side : {"Left", "Right", "Front", "Back"}) {
            if (std::string(side) == c.lit)
                EXPECT_GT(edge(side), 0.9f) << side;
            else
                EXPECT_LT(edge(side), 0.3f) << side;
        }
        seconds(0.85); // the next blow lands at 1 s
        for (const char* side : {"Left", "Right", "Front", "Back"})
            EXPECT_EQ(edge(side), 0.0f) << side;
    }
    // The blows go on after the soldier's death; the edges stay dark.
    controller().playerDeath();
    seconds(2.5);
    EXPECT_LT(controller().storedHealth, 70) << "still struck";
    for (const char* side : {"Left", "Right", "Front", "Back"})
        EXPECT_EQ(edge(side), 0.0f) << side;
}

} // namespace
