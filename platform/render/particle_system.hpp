#pragma once
// Particle systems, simulated on the CPU in the engine-systems phase of each frame (after Update), so
// headless runs and tests see the same particle counts a window draws. Particles live in world space:
// they leave the object's position along its forward axis (in a cone of shapeAngle degrees) and then
// fly on by themselves. Game time drives them: nothing moves, is born or dies while the time scale is 0.
//
// A run lasts `duration` seconds: `burstCount` particles at its start, then `emissionRate` per second;
// a looping system starts a new run at once. The pool holds at most maxParticles and is sized when the
// system plays, so the per-frame simulation allocates nothing.
#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.hpp"
#include "platform/data/registry.hpp"

namespace engine {

struct Particle {
    glm::vec3 position{0.0f}; // world metres
    glm::vec3 velocity{0.0f}; // world metres per second
    glm::vec4 color{1.0f};
    float size = 1.0f;     // metres, the side of the camera-facing quad
    float age = 0.0f;      // seconds since birth
    float lifetime = 1.0f; // seconds; the particle dies when age reaches it
};

enum class ParticleStopBehavior { StopEmitting, StopEmittingAndClear };

class ParticleSystem : public Component {
public:
    static constexpr int kMaxParticlesLimit = 100000;
    static constexpr float kGravity = -9.81f; // metres per second squared along Y, times gravityModifier

    float duration = 5.0f; // seconds of one run, > 0
    bool looping = true;
    bool playOnAwake = true;    // plays whenever the system becomes active and enabled
    float startLifetime = 5.0f; // seconds, > 0
    float startSpeed = 5.0f;    // metres per second
    float startSize = 1.0f;     // metres
    glm::vec4 startColor{1.0f};
    float gravityModifier = 0.0f;
    int maxParticles = 1000;    // 0..kMaxParticlesLimit; emission stops while the pool is full
    float emissionRate = 10.0f; // particles per second, >= 0
    int burstCount = 0;         // particles at the start of each run, >= 0
    float shapeAngle = 25.0f;   // half angle of the emission cone, degrees 0..90
    uint32_t randomSeed = 1;    // the same seed gives the same particles (read on the first Play)
    bool fadeOut = false;       // each particle is drawn fading to nothing over its life
    // Metres each particle is drawn nearer the camera along its line of sight: the same place and size
    // on screen, but in front of what stands that little way before it (a muzzle flash stays in view
    // over the shooter's own head).
    float depthPull = 0.0f;

    // Starts a run from its beginning; does nothing while a run is already going.
    void Play();
    // Ends emission; the particles in flight live out their lifetimes unless asked to clear.
    void Stop(ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
    // Removes every particle at once.
    void Clear();
    // Emits `count` particles now (up to the pool's room), playing or not.
    void Emit(int count);

    // From Play() until Stop(), or until a run that does not loop has ended and its last particle died.
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return emitting_; }
    // Not playing and no particle left.
    bool isStopped() const { return !playing_ && particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    std::span<const Particle> particles() const { return particles_; }
    // Seconds into the current run.
    float time() const { return time_; }

    // Advances this system by `dt` seconds of game time (the frame loop does this for every active
    // system; tests may call it directly).
    void Simulate(float dt);
    // Every active-and-enabled system by the frame's game delta (the engine-systems phase).
    static void simulateAll();
    // Active-and-enabled systems, in no particular order (the renderer walks them).
    static const std::vector<ParticleSystem*>& all();

    void OnEnable() override;
    void OnDisable() override;
    static void reflect(TypeBuilder<ParticleSystem>& t);

private:
    void emitOne(const glm::vec3& origin, const glm::quat& rotation);
    void reservePool();
    float random01();

    std::vector<Particle> particles_;
    float time_ = 0.0f;
    float emitCarry_ = 0.0f; // fraction of a particle owed to the next frame
    uint32_t rng_ = 1;
    bool playing_ = false;
    bool emitting_ = false;
    bool burstDue_ = false;
    bool seeded_ = false;
    size_t listIndex_ = 0;
};

} // namespace engine
