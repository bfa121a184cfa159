#pragma once
// The legacy Animation component: plays one clip at a time on the parts of its object, by name or the
// default `clip`, under a wrap mode. Advanced after the frame's Update (engine phase Systems) by game
// time, like the Animator.
//
// Contract:
// - Play() plays `clip`; Play(name) a clip of `clips` (or `clip`) by its name. Playing the clip that
//   already plays goes on without rewinding; any other clip (or one that has stopped) starts at 0.
// - `wrapMode` is read on every step, so it can be changed while a clip plays; Default means the
//   clip file's own mode. Once stops at the clip's end, holding the end pose (isPlaying turns false);
//   Loop repeats; PingPong goes back and forth; ClampForever holds the end pose and keeps playing.
// - Only the channels of the playing clip are written; parts keep whatever else they have. Parts are
//   bound on the first enable (clips assigned later bind on their first Play).
// - playAutomatically plays `clip` on enable when nothing plays.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/clip.hpp"
#include "platform/anim/rig.hpp"
#include "platform/core/component.hpp"
#include "platform/data/registry.hpp"

namespace engine {

class Animation : public Component {
public:
    std::shared_ptr<AnimationClip> clip;               // the default clip
    std::vector<std::shared_ptr<AnimationClip>> clips; // clips playable by name
    WrapMode wrapMode = WrapMode::Default;
    bool playAutomatically = true;

    // False (logged once per name) when there is no such clip.
    bool Play();
    bool Play(std::string_view name);
    void Stop();
    void Stop(std::string_view name);
    bool isPlaying() const { return playing_ >= 0; }
    bool IsPlaying(std::string_view name) const;
    // The playing clip, or null.
    const AnimationClip* playingClip() const;
    // Play time of the playing clip in seconds (wrapped for repeating modes).
    double time() const { return time_; }
    AnimationClip* GetClip(std::string_view name) const;
    void Rebind();

    ~Animation() override;

    void OnEnable() override;
    void OnDisable() override;
    static void reflect(TypeBuilder<Animation>& t);

private:
    friend class AnimSystem;
    bool play(const std::shared_ptr<AnimationClip>& c);
    void advance(float dt);
    void bindAll();
    std::string owner() const;
    void playDefault() { Play(); }
    void stopAll() { Stop(); }

    anim_detail::Rig rig_;
    anim_detail::Pose pose_;
    bool bound_ = false;
    int playing_ = -1; // binding index of the playing clip
    double time_ = 0;
    double eventFrom_ = 0;
    uint64_t generation_ = 0;
    int systemSlot_ = -1;
    std::vector<std::string> reported_;
};

} // namespace engine
