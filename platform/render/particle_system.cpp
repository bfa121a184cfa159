/*
 * Runs particle emitters on the CPU: Play starts a run, Simulate ages, moves and emits particles,
 * and Stop ends emission. Enabled systems sit in a shared list that simulateAll steps by the
 * frame's game time. Two flags separate the phases: emitting_ covers the run itself, while
 * playing_ lasts until the final particles are gone, unless Stop clears both. Births go through
 * Emit, which enforces the pool limit.
 */
#include "platform/render/particle_system.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.hpp"
#include "platform/core/time.hpp"
#include "platform/core/trace.hpp"

namespace engine {

namespace {
std::vector<ParticleSystem*>& systems() {
    static std::vector<ParticleSystem*> list;
    return list;
}
} // namespace

// Returns a value from 0 up to but excluding 1: the top 24 bits of the state over 2^24, which a
// float holds exactly. The state must not be zero, since xorshift would then stay at zero; Play
// replaces a zero seed with 1.
float ParticleSystem::random01() {
    // xorshift32: cheap, repeatable from the seed.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<float>(rng_ >> 8) * (1.0f / 16777216.0f);
}

void ParticleSystem::reservePool() {
    const int cap = std::clamp(maxParticles, 0, kMaxParticlesLimit);
    // Grows only; lowering maxParticles keeps the memory but limits later births.
    if (particles_.capacity() < static_cast<size_t>(cap)) particles_.reserve(static_cast<size_t>(cap));
}

void ParticleSystem::Play() {
    // A run that has stopped emitting but still has particles in flight may be started again here;
    // those particles stay.
    if (playing_ && emitting_) return;
    Trace::event("effect_shown", "object", gameObject().name, "kind", "particles");
    reservePool();
    playing_ = true;
    emitting_ = true;
    burstDue_ = true;
    time_ = 0.0f;
    emitCarry_ = 0.0f;
    // Seeded once per object, so a second Play continues the random sequence instead of repeating
    // the first run.
    if (!seeded_) {
        seeded_ = true;
        rng_ = randomSeed ? randomSeed : 1u;
    }
}

void ParticleSystem::Stop(ParticleStopBehavior behavior) {
    // A run that already ended inside Simulate has playing_ false, so its hidden event is not sent
    // twice.
    if (playing_) Trace::event("effect_hidden", "object", gameObject().name, "kind", "particles");
    playing_ = false;
    emitting_ = false;
    burstDue_ = false;
    if (behavior == ParticleStopBehavior::StopEmittingAndClear) Clear();
}

void ParticleSystem::Clear() {
    particles_.clear();
}

void ParticleSystem::emitOne(const glm::vec3& origin, const glm::quat& rotation) {
    // A direction in the cone around +Z: uniform in solid angle.
    const float half = glm::radians(std::clamp(shapeAngle, 0.0f, 90.0f));
    // Picking the cosine evenly between cos(half) and 1 is what spreads directions evenly. With a
    // half angle of 60 degrees and a draw of 0.5 it is 0.75; picking the angle evenly would crowd
    // the axis.
    const float cosT = 1.0f - random01() * (1.0f - std::cos(half));
    // Rounding could push the difference slightly below zero, and the square root would then be
    // NaN.
    const float sinT = std::sqrt(std::max(0.0f, 1.0f - cosT * cosT));
    const float phi = random01() * 6.28318530718f;
    const glm::vec3 local(sinT * std::cos(phi), sinT * std::sin(phi), cosT);
    Particle p;
    p.position = origin;
    p.velocity = rotation * local * startSpeed;
    p.color = startColor;
    p.size = startSize;
    p.lifetime = startLifetime > 0.0f ? startLifetime : 1e-6f;
    particles_.push_back(p);
}

void ParticleSystem::Emit(int count) {
    reservePool();
    const size_t cap = static_cast<size_t>(std::clamp(maxParticles, 0, kMaxParticlesLimit));
    const glm::vec3 origin = transform().position();
    const glm::quat rotation = transform().rotation();
    for (int i = 0; i < count && particles_.size() < cap; ++i)
        emitOne(origin, rotation);
}

void ParticleSystem::Simulate(float dt) {
    if (dt <= 0.0f) return;
    // Existing particles age and move first; then this frame's newborns appear at the emitter.
    const glm::vec3 gravity(0.0f, kGravity * gravityModifier * dt, 0.0f);
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last particle fills the gap and i stays put, so the moved one is aged in this
            // same pass.
            p = particles_.back();
            particles_.pop_back();
            continue;
        }
        // Velocity changes before position, so each move already includes this step's gravity.
        p.velocity += gravity;
        p.position += p.velocity * dt;
        ++i;
    }
    if (emitting_) {
        const float runLength = duration > 0.0f ? duration : 1e-3f;
        // Time still to be spent on emission in this call. At most 64 runs are worked through;
        // anything left after that is dropped.
        float left = dt;
        // A long frame may cross several runs of a short looping system; each run gets its burst.
        for (int runs = 0; left > 0.0f && emitting_ && runs < 64; ++runs) {
            if (burstDue_) {
                burstDue_ = false;
                Emit(burstCount);
            }
            // Stops at the end of the run. With a 1 second loop at 0.9 and a dt of 0.3, the first
            // step is 0.1 and the new run gets 0.2.
            const float step = std::min(left, runLength - time_);
            emitCarry_ += std::max(0.0f, emissionRate) * step;
            // Whole particles are emitted and the fraction is carried. At 10 per second and steps
            // of 0.016, the carry gains 0.16 a step, reaching 1.12 on the seventh: one is born and
            // 0.12 remains.
            const int n = static_cast<int>(emitCarry_);
            emitCarry_ -= static_cast<float>(n);
            Emit(n);
            time_ += step;
            left -= step;
            // The small tolerance ends a run whose summed steps fall just short of its length
            // through rounding.
            if (time_ >= runLength - 1e-6f) {
                if (looping) {
                    time_ = 0.0f;
                    burstDue_ = true;
                } else {
                    time_ = runLength;
                    emitting_ = false;
                }
            }
        }
    }
    if (playing_ && !emitting_ && particles_.empty()) {
        playing_ = false;
        Trace::event("effect_hidden", "object", gameObject().name, "kind", "particles");
    }
}

void ParticleSystem::simulateAll() {
    const float dt = Time::deltaTime();
    if (dt <= 0.0f) return;
    // Stopped systems are stepped too while they have particles, so those in flight can finish.
    for (ParticleSystem* s : systems())
        if (s->playing_ || !s->particles_.empty()) s->Simulate(dt);
}

const std::vector<ParticleSystem*>& ParticleSystem::all() {
    return systems();
}

void ParticleSystem::OnEnable() {
    listIndex_ = systems().size();
    systems().push_back(this);
    if (playOnAwake) {
        // Play returns early on a system that is already emitting, so stopping first guarantees a
        // fresh run with an empty pool.
        Stop(ParticleStopBehavior::StopEmittingAndClear);
        Play();
    }
}

void ParticleSystem::OnDisable() {
    auto& list = systems();
    if (listIndex_ < list.size() && list[listIndex_] == this) {
        list[listIndex_] = list.back();
        list[listIndex_]->listIndex_ = listIndex_;
        list.pop_back();
    }
    // A hidden system shows nothing when it comes back.
    Stop(ParticleStopBehavior::StopEmittingAndClear);
}

void ParticleSystem::reflect(TypeBuilder<ParticleSystem>& t) {
    t.field("duration", &ParticleSystem::duration)
        .field("looping", &ParticleSystem::looping)
        .field("playOnAwake", &ParticleSystem::playOnAwake)
        .field("startLifetime", &ParticleSystem::startLifetime)
        .field("startSpeed", &ParticleSystem::startSpeed)
        .field("startSize", &ParticleSystem::startSize)
        .field("startColor", &ParticleSystem::startColor)
        .field("gravityModifier", &ParticleSystem::gravityModifier)
        .field("maxParticles", &ParticleSystem::maxParticles)
        .field("emissionRate", &ParticleSystem::emissionRate)
        .field("burstCount", &ParticleSystem::burstCount)
        .field("shapeAngle", &ParticleSystem::shapeAngle)
        .field("randomSeed", &ParticleSystem::randomSeed)
        .field("fadeOut", &ParticleSystem::fadeOut)
        .field("depthPull", &ParticleSystem::depthPull);
}

} // namespace engine
