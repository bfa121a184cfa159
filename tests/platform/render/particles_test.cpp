// Particle systems stepped by the real frame loop: emission, lifetime, bursts, Stop, the pool's cap,
// the paused clock, activation.
#include <gtest/gtest.h>

#include "platform/core/time.hpp"
#include "platform/render/render.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

class Particles : public testing_support::EngineTest {
protected:
    // A system that does not start by itself, configured before it is enabled.
    ParticleSystem& make(float rate, float lifetime, int burst = 0, bool looping = true, float duration = 5) {
        GameObject& go = GameObject::Create("Fx");
        auto& ps = go.AddComponent<ParticleSystem>();
        ps.playOnAwake = false;
        ps.emissionRate = rate;
        ps.startLifetime = lifetime;
        ps.burstCount = burst;
        ps.looping = looping;
        ps.duration = duration;
        return ps;
    }
};

} // namespace

TEST_F(Particles, CountFollowsRateTimesLifetime) {
    ParticleSystem& ps = make(30, 0.5f);
    ps.Play();
    frames(6); // 0.1 s at 30 per second
    EXPECT_EQ(ps.particleCount(), 3);
    seconds(2);
    // In the steady state the particles of the last half second are alive: 15, give or take the one
    // born on the frame another dies.
    EXPECT_GE(ps.particleCount(), 14);
    EXPECT_LE(ps.particleCount(), 15);
    for (const Particle& p : ps.particles())
        EXPECT_LT(p.age, p.lifetime);
}

TEST_F(Particles, StopEndsEmissionAndParticlesLiveOut) {
    ParticleSystem& ps = make(60, 0.5f);
    ps.Play();
    seconds(1);
    ASSERT_GT(ps.particleCount(), 25);
    ps.Stop();
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_FALSE(ps.isStopped()) << "its particles are still in flight";
    const int before = ps.particleCount();
    frames(6);
    EXPECT_LT(ps.particleCount(), before);
    seconds(0.5);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_TRUE(ps.isStopped());
    // Stop and play again starts a fresh run, as the gun does on every shot.
    ps.Play();
    frames(1);
    EXPECT_TRUE(ps.isPlaying());
    EXPECT_EQ(ps.particleCount(), 1);
    ps.Stop(ParticleStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(ps.particleCount(), 0);
}

TEST_F(Particles, BurstsStartEachRunAndAOneShotSystemEnds) {
    ParticleSystem& ps = make(0, 0.3f, 12, false, 0.5f);
    ps.Play();
    ps.Play(); // a second Play while running changes nothing
    frames(1);
    EXPECT_EQ(ps.particleCount(), 12);
    EXPECT_TRUE(ps.isEmitting());
    seconds(0.4);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_TRUE(ps.isPlaying()) << "the run lasts its duration";
    seconds(0.2);
    EXPECT_FALSE(ps.isEmitting());
    EXPECT_FALSE(ps.isPlaying());
    // Looping: a burst at the start of every run.
    ParticleSystem& loop = make(0, 0.1f, 5, true, 0.25f);
    loop.Play();
    int bursts = 0, last = 0;
    for (int f = 0; f < 55; ++f) { // 0.92 s: runs start at 0, 0.25, 0.5, 0.75
        frames(1);
        if (loop.particleCount() > last) ++bursts;
        last = loop.particleCount();
    }
    EXPECT_EQ(bursts, 4);
}

TEST_F(Particles, ThePoolIsCappedAndNeverReallocates) {
    ParticleSystem& ps = make(1000, 10, 0);
    ps.maxParticles = 50;
    ps.Play();
    frames(1);
    const Particle* pool = ps.particles().data();
    seconds(1);
    EXPECT_EQ(ps.particleCount(), 50);
    EXPECT_EQ(ps.particles().data(), pool) << "the pool was sized when the system played";
    ps.Emit(10);
    EXPECT_EQ(ps.particleCount(), 50);
    ps.Clear();
    ps.Emit(7); // explicit emission works whether or not it plays
    EXPECT_EQ(ps.particleCount(), 7);
}

TEST_F(Particles, GameTimeDrivesThemAndGravityPullsThemDown) {
    ParticleSystem& ps = make(0, 5, 0);
    ps.startSpeed = 2;
    ps.shapeAngle = 0;
    ps.gravityModifier = 1;
    ps.transform().setPosition({1, 10, 0});
    ps.transform().setEulerAngles({0, 90, 0}); // forward is +X
    ps.Emit(1);
    Time::setTimeScale(0);
    frames(30);
    ASSERT_EQ(ps.particleCount(), 1);
    EXPECT_EQ(ps.particles()[0].age, 0.0f) << "the paused clock moves nothing";
    Time::setTimeScale(1);
    seconds(1);
    const Particle& p = ps.particles()[0];
    EXPECT_NEAR(p.position.x, 3, 1e-3f);
    EXPECT_NEAR(p.velocity.y, ParticleSystem::kGravity, 1e-3f);
    EXPECT_LT(p.position.y, 10 - 4.5f); // about g/2 after one second
}

TEST_F(Particles, ActivationPlaysOnAwakeAndDeactivationClears) {
    GameObject& fx = GameObject::Create("Explosion");
    fx.SetActive(false);
    auto& ps = fx.AddComponent<ParticleSystem>();
    ps.burstCount = 20;
    ps.emissionRate = 0;
    ps.looping = false;
    ps.duration = 1;
    frames(3);
    EXPECT_EQ(ps.particleCount(), 0);
    fx.SetActive(true); // as the explosion's object is switched on
    frames(1);
    EXPECT_EQ(ps.particleCount(), 20);
    fx.SetActive(false);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_TRUE(ParticleSystem::all().empty());
    fx.SetActive(true);
    frames(1);
    EXPECT_EQ(ps.particleCount(), 20) << "a fresh run, not the old particles";
}
