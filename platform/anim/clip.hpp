#pragma once
// Animation clips: keyframed local positions, rotations and scales of named objects under the
// animated object, plus named events at clip times. Clips are JSON files under the content folder
// (".clip.json"), loaded once per path and shared; a bad file is refused with its file and JSON path.
// The file format is described in docs/anim.md.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "platform/data/registry.hpp"

namespace engine {

// How time beyond a clip's end is treated. Default means "the clip's own mode" on the legacy
// Animation component (and Once when the clip says Default too).
enum class WrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

struct AnimationClip {
    static constexpr const char* kAssetKind = "animation clip";

    // Keys sorted by strictly increasing time (seconds); sampling clamps outside the first and last.
    struct Vec3Curve {
        std::vector<float> times;
        std::vector<glm::vec3> values;
        bool empty() const { return times.empty(); }
        glm::vec3 sample(float t) const; // linear
    };
    struct QuatCurve {
        std::vector<float> times;
        std::vector<glm::quat> values;
        bool empty() const { return times.empty(); }
        glm::quat sample(float t) const; // spherical, along the shorter arc
    };
    // One animated object, by its '/'-separated path of names below the animated object ("" is the
    // animated object itself).
    struct Track {
        std::string path;
        Vec3Curve position; // local position
        QuatCurve rotation; // local rotation
        Vec3Curve scale;    // local scale
    };
    // A registered method sent to the animated object's components when the playhead passes `time`.
    struct Event {
        float time = 0;
        std::string function;
        MethodArg arg;
        mutable bool reportedNoReceiver = false;
    };

    std::string path; // content path, or the display name of an in-memory clip
    std::string name; // "name" of the file; defaults to the file name without ".clip.json"
    float length = 0; // seconds, > 0
    WrapMode wrapMode = WrapMode::Once;
    std::vector<Track> tracks;
    std::vector<Event> events; // by time

    // Loop and PingPong repeat; Once, ClampForever and Default hold the last pose.
    bool repeats() const { return wrapMode == WrapMode::Loop || wrapMode == WrapMode::PingPong; }
    // Clip time (0..length) for an unwrapped play time (>= 0) under `mode`.
    float clipTime(double playTime, WrapMode mode) const;

    // Cached by path. Null when the file is missing or bad; the reason (file, JSON path, what was
    // expected) goes to `error` when given, else to the error log.
    static std::shared_ptr<AnimationClip> load(const std::string& path, std::string* error = nullptr);
    // Reads a clip document; `displayName` heads every message and becomes the clip's path.
    static std::shared_ptr<AnimationClip> fromJson(const nlohmann::json& doc, const std::string& displayName,
                                                   std::string& error);
};

// Clip fields in scene files name a clip file; a refused clip refuses the scene with the clip's own
// message.
template <> struct FieldCodec<std::shared_ptr<AnimationClip>> {
    static const char* kind() { return "an animation clip path or null"; }
    static bool read(const json& j, std::shared_ptr<AnimationClip>& out, FieldReader& r);
    static json write(const std::shared_ptr<AnimationClip>& v, FieldWriter&) {
        return v ? json(v->path) : json(nullptr);
    }
};

// Drops the cached clips and controllers (tests that rewrite content files).
void clearAnimationCache();

namespace anim_detail {
void clearClipCache();
}

} // namespace engine
