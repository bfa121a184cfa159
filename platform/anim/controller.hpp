#pragma once
// Animator controllers: the parameters and the state graph an Animator runs, read from a JSON file
// under the content folder (".controller.json"), loaded once per path and shared by every Animator
// that names it. A bad file (or a bad clip it names) is refused with its file and JSON path. The file
// format is described in docs/anim.md.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/anim/clip.hpp"
#include "platform/data/registry.hpp"

namespace engine {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
const char* parameterTypeName(AnimatorParameterType type);

struct AnimatorParameter {
    std::string name;
    int hash = 0; // Animator::StringToHash(name)
    AnimatorParameterType type = AnimatorParameterType::Bool;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

struct AnimatorCondition {
    enum class Mode { If, IfNot, Trigger, Greater, Less, Equals, NotEquals };
    int parameter = 0; // index into the controller's parameters
    Mode mode = Mode::If;
    float threshold = 0;  // Greater / Less on floats
    int intThreshold = 0; // Greater / Less / Equals / NotEquals on ints
    bool onInt = false;   // the parameter is an Int (Greater / Less compare intThreshold)
};

struct AnimatorTransition {
    int to = 0; // state index
    std::vector<AnimatorCondition> conditions;
    float duration = 0; // crossfade, seconds of state time
    float offset = 0;   // normalized start time of the destination
    bool hasExitTime = false;
    float exitTime = 0;               // normalized time of the source state
    bool canTransitionToSelf = false; // Any State transitions only
};

struct AnimatorState {
    std::string name;
    std::shared_ptr<AnimationClip> clip; // may be null: an empty state holds the rest pose
    float speed = 1;
    std::vector<AnimatorTransition> transitions;
    // Seconds of state time per normalized unit: the clip's length, 1 for an empty state.
    float length() const { return clip ? clip->length : 1.0f; }
    bool repeats() const { return clip && clip->repeats(); }
};

struct AnimatorController {
    static constexpr const char* kAssetKind = "animator controller";

    std::string path;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyStateTransitions; // checked before the current state's own
    int defaultState = 0;

    int findParameter(int hash, std::string_view name) const; // -1 when absent
    int findState(std::string_view name) const;               // -1 when absent

    // Cached by path. Null when the file or one of its clips is missing or bad; the reason goes to
    // `error` when given, else to the error log.
    static std::shared_ptr<AnimatorController> load(const std::string& path, std::string* error = nullptr);
    static std::shared_ptr<AnimatorController> fromJson(const nlohmann::json& doc,
                                                        const std::string& displayName, std::string& error);

    // Names already reported as unknown or mistyped (each is logged once per controller).
    mutable std::set<std::string, std::less<>> reported;
};

template <> struct FieldCodec<std::shared_ptr<AnimatorController>> {
    static const char* kind() { return "an animator controller path or null"; }
    static bool read(const json& j, std::shared_ptr<AnimatorController>& out, FieldReader& r);
    static json write(const std::shared_ptr<AnimatorController>& v, FieldWriter&) {
        return v ? json(v->path) : json(nullptr);
    }
};

namespace anim_detail {
void clearControllerCache();
int stringHash(std::string_view s);
} // namespace anim_detail

} // namespace engine
