#pragma once
// The link from clip tracks to the transforms under one animated object, and pose buffers. Bindings
// are resolved once (when a component first plays), so a frame only samples keys and writes
// transforms: no lookups by name, no allocation. Internal to platform/anim.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/anim/clip.hpp"
#include "platform/core/game_object.hpp"

namespace engine::anim_detail {

enum ChannelBits : uint8_t { kPosition = 1, kRotation = 2, kScale = 4 };

struct Pose {
    std::vector<glm::vec3> position;
    std::vector<glm::quat> rotation;
    std::vector<glm::vec3> scale;
};

class Rig {
public:
    struct Target {
        Ref<GameObject> object; // a destroyed part is skipped, never written
        glm::vec3 restPosition{0.0f};
        glm::quat restRotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 restScale{1.0f};
        uint8_t channels = 0; // union over every bound clip
    };
    struct Binding {
        std::shared_ptr<AnimationClip> clip;
        std::vector<int> targets; // per track: index into targets, -1 when the path is not found
        // Target channels some other bound clip animates and this one leaves alone (target * 8 + bit).
        std::vector<uint32_t> restOnly;
    };

    void clear();
    // Resolves the clip's track paths under `root` (the rest pose of a new target is its pose now).
    // Paths that are not found are logged once here, naming `owner`. Returns the binding index; a clip
    // bound before gets its earlier index.
    int bind(GameObject& root, const std::shared_ptr<AnimationClip>& clip, const std::string& owner);
    int find(const AnimationClip* clip) const;
    const Binding& binding(int index) const { return bindings_[static_cast<size_t>(index)]; }
    size_t targetCount() const { return targets_.size(); }

    // Sizes a pose for every target (allocates only when the target count grew).
    void fit(Pose& pose) const;
    void restPose(Pose& out) const;
    // The pose of a binding at `clipTime`: its own channels sampled, every other bound channel at rest.
    void pose(int binding, float clipTime, Pose& out) const;
    // Overwrites the channels the clip animates with their values at `clipTime`.
    void sample(int binding, float clipTime, Pose& out) const;
    // out = mix(out, in, w) per target: linear for positions and scales, spherical for rotations.
    void blend(Pose& out, const Pose& in, float w) const;
    // Writes every channel any bound clip animates (channels the current clip leaves alone go back to
    // rest: what an animator shows depends only on its state).
    void applyAll(const Pose& pose) const;
    // Writes only the channels this clip animates (the legacy component leaves the rest alone).
    void applyClip(int binding, const Pose& pose) const;

private:
    void updateRestOnly();
    std::vector<Target> targets_;
    std::vector<Binding> bindings_;
};

// SendMessage of one event's method (with its argument) to the receiver's components.
void sendEvent(GameObject& receiver, const AnimationClip::Event& e);

// Sends the clip's events whose times the playhead passed in (from, to], in unwrapped play time, to
// the components of `receiver`. A repeating clip fires its events once per pass (mirrored on the way
// back for PingPong); a clip that does not repeat stops at its end. `stillRunning` is asked after each
// event: a receiver may disable or destroy the playing component, and then the walk stops.
template <class StillRunning>
void fireEvents(const AnimationClip& clip, WrapMode mode, double from, double to, GameObject& receiver,
                StillRunning&& stillRunning) {
    if (clip.events.empty() || to <= from) return;
    const double len = clip.length;
    if (mode != WrapMode::Loop && mode != WrapMode::PingPong) {
        to = std::min(to, len);
        for (const AnimationClip::Event& e : clip.events) {
            if (e.time <= from || e.time > to) continue;
            sendEvent(receiver, e);
            if (!stillRunning()) return;
        }
        return;
    }
    const double first = std::floor(std::max(from, 0.0) / len);
    const double last = std::min(std::floor(to / len), first + 8); // a huge step fires a few passes only
    for (double k = first; k <= last; ++k) {
        const bool back = mode == WrapMode::PingPong && std::fmod(k, 2.0) == 1.0;
        for (size_t i = 0; i < clip.events.size(); ++i) {
            const AnimationClip::Event& e = back ? clip.events[clip.events.size() - 1 - i] : clip.events[i];
            // At a PingPong turn both passes meet: the event there belongs to the pass that ends.
            if (mode == WrapMode::PingPong && (back ? e.time >= len : (k > 0 && e.time <= 0))) continue;
            const double t = k * len + (back ? len - e.time : e.time);
            if (t <= from || t > to) continue;
            sendEvent(receiver, e);
            if (!stillRunning()) return;
        }
    }
}

// Just before a state's start, so an event at the start time fires on the first step.
constexpr double kBeforeStart = 1e-9;

} // namespace engine::anim_detail
