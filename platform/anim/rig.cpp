/*
 * Turns clip tracks into writes on transforms. bind() resolves each track to a slot in one target
 * list shared by all clips, so poses of different clips line up and can be blended. After that a
 * pose is sized with fit(), filled by pose() or sample(), possibly mixed by blend(), and written
 * by applyAll() or applyClip(). A bind that adds targets makes older poses too short, so fit() has
 * to run again before they are used. Clip events go their own way through sendEvent().
 */
#include "platform/anim/rig.hpp"

#include "platform/core/log.hpp"

namespace engine::anim_detail {

// Both lists go together because bindings hold indexes into the targets; binding indexes handed
// out earlier are no longer valid.
void Rig::clear() {
    targets_.clear();
    bindings_.clear();
}

int Rig::find(const AnimationClip* clip) const {
    // Compares the clip object, not its path: two separately built clips with the same path get
    // separate bindings.
    for (size_t i = 0; i < bindings_.size(); ++i)
        if (bindings_[i].clip.get() == clip) return static_cast<int>(i);
    return -1;
}

int Rig::bind(GameObject& root, const std::shared_ptr<AnimationClip>& clip, const std::string& owner) {
    if (const int known = find(clip.get()); known >= 0) return known;
    // From here on the clip is dereferenced, so it must not be null.
    Binding b;
    b.clip = clip;
    // Tracks whose path is not found keep -1, and the sampling and writing loops skip them.
    b.targets.assign(clip->tracks.size(), -1);
    for (size_t i = 0; i < clip->tracks.size(); ++i) {
        const AnimationClip::Track& track = clip->tracks[i];
        Transform* t = track.path.empty() ? &root.transform() : root.transform().Find(track.path);
        if (!t) {
            Debug::LogWarning(owner + ": " + clip->path + " animates '" + track.path +
                              "', which is not found under '" + root.name + "'");
            continue;
        }
        // Tracks of one object share a slot, even across clips. An object already in the list
        // keeps the rest pose of its first bind, though a clip may have moved it since.
        int index = -1;
        for (size_t k = 0; k < targets_.size(); ++k)
            if (targets_[k].object.get() == &t->gameObject()) index = static_cast<int>(k);
        if (index < 0) {
            Target target;
            target.object = Ref<GameObject>(&t->gameObject());
            target.restPosition = t->localPosition();
            target.restRotation = t->localRotation();
            target.restScale = t->localScale();
            targets_.push_back(target);
            index = static_cast<int>(targets_.size() - 1);
        }
        Target& target = targets_[static_cast<size_t>(index)];
        if (!track.position.empty()) target.channels |= kPosition;
        if (!track.rotation.empty()) target.channels |= kRotation;
        if (!track.scale.empty()) target.channels |= kScale;
        b.targets[i] = index;
    }
    bindings_.push_back(std::move(b));
    // The new clip may animate channels that earlier clips do not, so the lists of all bindings
    // are rebuilt, not just the new one.
    updateRestOnly();
    return static_cast<int>(bindings_.size() - 1);
}

// For each clip, finds the channels that are bound by some clip but not by this one. If clip A
// moves target 0 and clip B rotates it, A gets code 2 (rotation) and B gets code 1 (position).
void Rig::updateRestOnly() {
    for (Binding& b : bindings_) {
        std::vector<uint8_t> own(targets_.size(), 0);
        for (size_t i = 0; i < b.targets.size(); ++i) {
            if (b.targets[i] < 0) continue;
            const AnimationClip::Track& track = b.clip->tracks[i];
            // Bits are added, not assigned, since two tracks of a clip may resolve to the same
            // target.
            uint8_t& bits = own[static_cast<size_t>(b.targets[i])];
            if (!track.position.empty()) bits |= kPosition;
            if (!track.rotation.empty()) bits |= kRotation;
            if (!track.scale.empty()) bits |= kScale;
        }
        b.restOnly.clear();
        // The channel bits are at most 4, so eight codes per target leave room: rotation of target
        // 3 is 3 * 8 + 2 = 26, and pose() gets back 26 / 8 = 3 and 26 % 8 = 2.
        for (size_t k = 0; k < targets_.size(); ++k)
            for (uint8_t bit : {kPosition, kRotation, kScale})
                if ((targets_[k].channels & bit) && !(own[k] & bit))
                    b.restOnly.push_back(static_cast<uint32_t>(k * 8 + bit));
    }
}

void Rig::pose(int index, float t, Pose& out) const {
    const Binding& b = bindings_[static_cast<size_t>(index)];
    // Rest values and sampled values together cover every channel that applyAll() writes, so
    // nothing from the buffer's previous use shows through. `out` must have been sized by fit().
    for (uint32_t code : b.restOnly) {
        const size_t k = code / 8;
        switch (code % 8) {
        case kPosition:
            out.position[k] = targets_[k].restPosition;
            break;
        case kRotation:
            out.rotation[k] = targets_[k].restRotation;
            break;
        default:
            out.scale[k] = targets_[k].restScale;
            break;
        }
    }
    sample(index, t, out);
}

void Rig::fit(Pose& pose) const {
    // Added entries hold no usable pose until restPose() or pose() fills them.
    pose.position.resize(targets_.size());
    pose.rotation.resize(targets_.size());
    pose.scale.resize(targets_.size());
}

void Rig::restPose(Pose& out) const {
    // Fills all three channels whether animated or not; applyAll() picks the ones to write.
    for (size_t i = 0; i < targets_.size(); ++i) {
        out.position[i] = targets_[i].restPosition;
        out.rotation[i] = targets_[i].restRotation;
        out.scale[i] = targets_[i].restScale;
    }
}

void Rig::sample(int index, float t, Pose& out) const {
    const Binding& b = bindings_[static_cast<size_t>(index)];
    const auto& tracks = b.clip->tracks;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const int k = b.targets[i];
        if (k < 0) continue;
        const auto slot = static_cast<size_t>(k);
        // Channels without keys keep what `out` held. If two tracks share a slot, the later one
        // wins.
        if (!tracks[i].position.empty()) out.position[slot] = tracks[i].position.sample(t);
        if (!tracks[i].rotation.empty()) out.rotation[slot] = tracks[i].rotation.sample(t);
        if (!tracks[i].scale.empty()) out.scale[slot] = tracks[i].scale.sample(t);
    }
}

void Rig::blend(Pose& out, const Pose& in, float w) const {
    for (size_t i = 0; i < targets_.size(); ++i) {
        // A weight of 0 keeps `out` and 1 gives `in`; positions 0 and 10 at 0.25 give 2.5. Both
        // poses need an entry for every target.
        out.position[i] = glm::mix(out.position[i], in.position[i], w);
        out.rotation[i] = glm::slerp(out.rotation[i], in.rotation[i], w);
        out.scale[i] = glm::mix(out.scale[i], in.scale[i], w);
    }
}

void Rig::applyAll(const Pose& pose) const {
    for (size_t i = 0; i < targets_.size(); ++i) {
        GameObject* go = targets_[i].object.get();
        if (!go) continue;
        Transform& t = go->transform();
        // The mask keeps channels that no bound clip animates out of the write, so values set
        // elsewhere survive.
        const uint8_t ch = targets_[i].channels;
        if (ch & kPosition) t.setLocalPosition(pose.position[i]);
        if (ch & kRotation) t.setLocalRotation(pose.rotation[i]);
        if (ch & kScale) t.setLocalScale(pose.scale[i]);
    }
}

void Rig::applyClip(int index, const Pose& pose) const {
    const Binding& b = bindings_[static_cast<size_t>(index)];
    const auto& tracks = b.clip->tracks;
    // Walks the clip's tracks instead of the targets, because a target's mask also includes the
    // channels of other clips.
    for (size_t i = 0; i < tracks.size(); ++i) {
        const int k = b.targets[i];
        if (k < 0) continue;
        const auto slot = static_cast<size_t>(k);
        GameObject* go = targets_[slot].object.get();
        if (!go) continue;
        Transform& t = go->transform();
        if (!tracks[i].position.empty()) t.setLocalPosition(pose.position[slot]);
        if (!tracks[i].rotation.empty()) t.setLocalRotation(pose.rotation[slot]);
        if (!tracks[i].scale.empty()) t.setLocalScale(pose.scale[slot]);
    }
}

void sendEvent(GameObject& receiver, const AnimationClip::Event& e) {
    bool received;
    switch (e.arg.kind) {
    case MethodArg::Kind::Int:
        received = receiver.SendMessage(e.function, e.arg.i);
        break;
    case MethodArg::Kind::String:
        received = receiver.SendMessage(e.function, e.arg.s);
        break;
    default:
        received = receiver.SendMessage(e.function);
        break;
    }
    // Usually a misspelt method in the clip file; said once per event, the game goes on.
    if (!received && !e.reportedNoReceiver) {
        // The flag sits on the clip's event, so objects playing the same clip share this one
        // warning.
        e.reportedNoReceiver = true;
        Debug::LogWarning("Animation event '" + e.function + "' has no receiver on '" + receiver.name + "'");
    }
}

} // namespace engine::anim_detail
