/*
 * Plays one clip at a time on the parts of an object. Playback is a binding index, a time and an
 * event cursor: the Play calls find a clip and hand it to play(), which sets all three, and
 * advance() moves them on, fires the events passed over, then samples and writes the pose.
 * generation_ goes up when a clip starts or Stop runs, so advance() can notice that an event
 * receiver changed playback. The component joins AnimSystem on enable and leaves it on disable.
 */
#include "platform/anim/animation.hpp"

#include <algorithm>
#include <cmath>

#include "platform/anim/anim_system.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"

namespace engine {

std::string Animation::owner() const {
    return "Animation on '" + gameObject().name + "'";
}

void Animation::bindAll() {
    rig_.clear();
    playing_ = -1;
    if (clip) rig_.bind(gameObject(), clip, owner());
    for (auto& c : clips)
        if (c) rig_.bind(gameObject(), c, owner());
    rig_.fit(pose_);
    bound_ = true;
}

void Animation::Rebind() {
    // bindAll() drops the playing index, so the clip is remembered by address and looked up again.
    // time_ is left alone, so playback goes on from the same spot.
    const AnimationClip* was = playingClip();
    bindAll();
    if (was) playing_ = rig_.find(was);
}

AnimationClip* Animation::GetClip(std::string_view name) const {
    for (auto& c : clips)
        if (c && c->name == name) return c.get();
    if (clip && clip->name == name) return clip.get();
    return nullptr;
}

const AnimationClip* Animation::playingClip() const {
    return playing_ >= 0 ? rig_.binding(playing_).clip.get() : nullptr;
}

bool Animation::play(const std::shared_ptr<AnimationClip>& c) {
    if (!bound_) bindAll();
    int b = rig_.find(c.get());
    if (b < 0) {
        b = rig_.bind(gameObject(), c, owner()); // a clip assigned in code: bound once, on its first Play
        rig_.fit(pose_);
    }
    if (b == playing_) return true; // already playing: no rewind
    playing_ = b;
    time_ = 0;
    eventFrom_ = -anim_detail::kBeforeStart;
    ++generation_;
    return true;
}

bool Animation::Play() {
    if (!clip) {
        if (std::find(reported_.begin(), reported_.end(), "") == reported_.end()) {
            reported_.emplace_back();
            Debug::LogWarning(owner() + " has no default clip to play");
        }
        return false;
    }
    return play(clip);
}

bool Animation::Play(std::string_view name) {
    std::shared_ptr<AnimationClip> found;
    // The first match in clips wins over later duplicates and over the default clip, the same
    // order GetClip uses.
    for (auto& c : clips)
        if (c && c->name == name) {
            found = c;
            break;
        }
    if (!found && clip && clip->name == name) found = clip;
    if (!found) {
        if (std::find(reported_.begin(), reported_.end(), name) == reported_.end()) {
            reported_.emplace_back(name);
            Debug::LogWarning(owner() + ": no clip named '" + std::string(name) + "'");
        }
        return false;
    }
    return play(found);
}

void Animation::Stop() {
    playing_ = -1;
    time_ = 0;
    ++generation_;
}

void Animation::Stop(std::string_view name) {
    if (IsPlaying(name)) Stop();
}

bool Animation::IsPlaying(std::string_view name) const {
    const AnimationClip* c = playingClip();
    return c && c->name == name;
}

Animation::~Animation() {
    AnimSystem::leave(*this); // normally left in OnDisable already
}

void Animation::OnEnable() {
    if (!bound_) bindAll();
    // OnDisable keeps playing_ and time_, so a clip cut short by disabling resumes here instead of
    // starting over.
    if (playAutomatically && clip && playing_ < 0) Play();
    AnimSystem::join(*this);
}

void Animation::OnDisable() {
    AnimSystem::leave(*this);
}

void Animation::advance(float dt) {
    if (playing_ < 0 || !(dt > 0)) return;
    const int b = playing_;
    const AnimationClip& c = *rig_.binding(b).clip;
    WrapMode mode = wrapMode == WrapMode::Default ? c.wrapMode : wrapMode;
    if (mode == WrapMode::Default) mode = WrapMode::Once;
    time_ += dt;

    const uint64_t gen = generation_;
    const double from = eventFrom_;
    // The cursor moves before the events fire: a receiver may call Play, which sets its own
    // eventFrom_, and a store after the call would overwrite it.
    eventFrom_ = time_;
    anim_detail::fireEvents(c, mode, from, time_, gameObject(),
                            [&] { return systemSlot_ >= 0 && alive() && generation_ == gen; });
    if (systemSlot_ < 0 || !alive() || generation_ != gen) return; // stopped or replaced by a receiver

    rig_.sample(b, c.clipTime(time_, mode), pose_);
    rig_.applyClip(b, pose_);

    const double len = c.length;
    if (mode == WrapMode::Once && time_ >= len) {
        playing_ = -1; // the end pose stays
        time_ = 0;
    } else if (mode == WrapMode::Loop || mode == WrapMode::PingPong) {
        // Keep the play time small; the event window moves with it.
        const double period = mode == WrapMode::Loop ? len : 2 * len;
        // PingPong wraps by a full trip there and back. With length 2 the period is 4, so 4.5
        // becomes 0.5; taking off just 2 would turn 2.5, on the way back, into 0.5 on the way out.
        if (time_ >= period) {
            const double wraps = std::floor(time_ / period) * period;
            time_ -= wraps;
            eventFrom_ -= wraps;
        }
    }
}

void Animation::reflect(TypeBuilder<Animation>& t) {
    t.field("clip", &Animation::clip)
        .field("clips", &Animation::clips)
        .field("wrapMode", &Animation::wrapMode)
        .field("playAutomatically", &Animation::playAutomatically)
        .method("Play", &Animation::playDefault)
        .method("Stop", &Animation::stopAll);
}

} // namespace engine
