/*
 * Turns a JSON clip document into a checked AnimationClip and samples the result. fromJson passes
 * one DocCheck through the read helpers, which report problems to it and mostly carry on, so a
 * single load can list several mistakes; only at the end does it decide between a whole clip and
 * null. Tracks are read before the length, because the length is checked against, or taken from,
 * the last key time, and events come after that because their times must fit the length. load puts
 * a cache keyed by path in front of this, and the scene field codec goes through load, so fields
 * naming the same path share a clip. At play time, clipTime folds an unwrapped time into the clip
 * and the curves' sample functions interpolate at the folded time.
 */
#include "platform/anim/clip.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "platform/anim/doc_check.hpp"
#include "platform/anim/load_cached.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/transform.hpp"
#include "platform/data/assets.hpp"
#include "platform/data/json_file.hpp"

namespace engine {

using anim_detail::DocCheck;
using anim_detail::PathScope;

namespace {

// Built on first use, so it does not depend on the start-up order of other statics. The map owns a
// reference to each clip, which keeps a clip loaded even when no object uses it, until
// clearClipCache runs.
std::map<std::string, std::shared_ptr<AnimationClip>>& clipCache() {
    static std::map<std::string, std::shared_ptr<AnimationClip>> c;
    return c;
}

// Index of the first key after t (1..n-1 inside the range); the caller handles the ends.
size_t segmentAfter(const std::vector<float>& times, float t) {
    // upper_bound finds the first time strictly greater than t, so a t exactly on a key starts the
    // segment that follows it. With times 0, 1, 2: t = 1 gives 2, t = -1 gives 0 and t = 2 gives
    // 3, the size.
    return static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
}

// "props/door.clip.json" gives "door". Without a slash, find_last_of returns npos and adding 1
// wraps to 0, so the whole string is kept.
std::string defaultName(const std::string& path) {
    std::string n = path.substr(path.find_last_of('/') + 1);
    // The longer suffix must come first: with ".json" first, "door.clip.json" would stop at
    // "door.clip". The strict size test below keeps a name that consists of the suffix alone from
    // becoming empty.
    for (const char* suffix : {".clip.json", ".json"})
        if (n.size() > std::strlen(suffix) &&
            n.compare(n.size() - std::strlen(suffix), std::string::npos, suffix) == 0) {
            n.resize(n.size() - std::strlen(suffix));
            break;
        }
    return n;
}

bool readVec3(DocCheck& c, const json& j, glm::vec3& out) {
    if (!j.is_array() || j.size() != 3) return c.expected("an array of 3 numbers", j);
    for (int i = 0; i < 3; ++i) {
        // The 1e30 bound is tested on the double, before narrowing, so the stored float is always
        // finite.
        if (!j[i].is_number() || !std::isfinite(j[i].get<double>()) || std::abs(j[i].get<double>()) > 1e30)
            return c.expected("an array of 3 numbers", j);
        out[i] = j[i].get<float>();
    }
    return true;
}

bool readWrapMode(DocCheck& c, const json& doc, WrapMode& out) {
    auto it = doc.find("wrapMode");
    // An absent mode leaves the caller's value, which is Once for a new clip.
    if (it == doc.end()) return true;
    PathScope s(c, "wrapMode");
    static const std::pair<const char*, WrapMode> names[] = {{"Default", WrapMode::Default},
                                                             {"Once", WrapMode::Once},
                                                             {"Loop", WrapMode::Loop},
                                                             {"PingPong", WrapMode::PingPong},
                                                             {"ClampForever", WrapMode::ClampForever}};
    if (it->is_string())
        for (auto& [n, m] : names)
            if (*it == n) {
                // Default is stored as Once, so a clip read from a file never carries Default and
                // clipTime can resolve a caller's Default in one step.
                out = m == WrapMode::Default ? WrapMode::Once : m;
                return true;
            }
    // Reached both for an unknown name and for a value that is not a string.
    return c.expected("one of Default, Once, Loop, PingPong, ClampForever", *it);
}

// Reads one channel's keys; `value` reads a key's value (and its own key names) into slot i.
template <class Curve, class ValueFn>
bool readKeys(DocCheck& c, const json& track, const char* channel, Curve& curve,
              std::initializer_list<const char*> keyNames, ValueFn&& value) {
    auto it = track.find(channel);
    // A channel may be absent and its curve then stays empty, but a channel that is present needs
    // at least one key.
    if (it == track.end()) return true;
    PathScope s(c, channel);
    if (!it->is_array() || it->empty()) return c.expected("a non-empty array of keys", *it);
    bool good = true;
    curve.times.reserve(it->size());
    curve.values.reserve(it->size());
    for (size_t k = 0; k < it->size(); ++k) {
        PathScope ks(c, k);
        const json& key = (*it)[k];
        if (!key.is_object()) {
            good = c.expected("a key object {\"time\", ...}", key);
            continue;
        }
        // The call stands before "&& good" so that it still runs, and reports, after an earlier
        // failure. The same order is used in the readers below.
        good = c.onlyKeys(key, keyNames) && good;
        float t = 0;
        if (!c.number(key, "time", t, true)) {
            good = false;
            continue;
        }
        // Times must strictly increase, since sample divides by the gap between neighbours. The
        // comparison is with the last accepted key: for 0, 0.5, 0.5, 0.8 the third key is refused
        // and 0.8 is still accepted after 0.5.
        if (t < 0 || (!curve.times.empty() && t <= curve.times.back())) {
            PathScope ts(c, "time");
            good = c.expected(curve.times.empty() ? std::string("a time of 0 or more")
                                                  : "a time after the previous key's " +
                                                        anim_detail::numberText(curve.times.back()),
                              key["time"]);
            continue;
        }
        typename decltype(curve.values)::value_type v{};
        if (!value(key, v)) {
            good = false;
            continue;
        }
        curve.times.push_back(t);
        curve.values.push_back(v);
    }
    return good;
}

bool readTrack(DocCheck& c, const json& j, AnimationClip::Track& track) {
    if (!j.is_object())
        return c.expected("a track object {\"path\", \"position\", \"rotation\", \"scale\"}", j);
    bool good = c.onlyKeys(j, {"path", "position", "rotation", "scale"});
    good = c.string(j, "path", track.path, true) && good;
    // An empty path is legal and means the animated object itself. "arm/hand" passes; "/arm",
    // "arm/" and "arm//hand" are refused because each contains an empty name.
    if (!track.path.empty() && (track.path.front() == '/' || track.path.back() == '/' ||
                                track.path.find("//") != std::string::npos)) {
        PathScope s(c, "path");
        good = c.expected("names separated by single '/'", j["path"]);
    }
    // Builds the value reader for a channel. The inner lambda copies the channel pointer, because
    // it outlives this call's parameter, and holds the checker by reference.
    auto vec = [&](const char* channel) {
        return [&c, channel](const json& key, glm::vec3& v) {
            PathScope s(c, "value");
            if (!key.contains("value"))
                return c.fail(std::string("missing \"value\" of a ") + channel + " key");
            return readVec3(c, key["value"], v);
        };
    };
    good = readKeys(c, j, "position", track.position, {"time", "value"}, vec("position")) && good;
    good = readKeys(c, j, "scale", track.scale, {"time", "value"}, vec("scale")) && good;
    good = readKeys(c, j, "rotation", track.rotation, {"time", "euler", "quaternion"},
                    [&c](const json& key, glm::quat& q) {
                        const bool e = key.contains("euler"), qu = key.contains("quaternion");
                        // Equal flags mean that both forms are present or neither is, and both
                        // cases are refused.
                        if (e == qu)
                            return c.fail("expected exactly one of \"euler\" (degrees) or \"quaternion\" "
                                          "([x, y, z, w]) in a rotation key");
                        if (e) {
                            PathScope s(c, "euler");
                            glm::vec3 deg;
                            if (!readVec3(c, key["euler"], deg)) return false;
                            q = quatFromEuler(deg);
                            return true;
                        }
                        PathScope s(c, "quaternion");
                        const json& a = key["quaternion"];
                        const char* what = "an array of 4 numbers [x, y, z, w] of non-zero length";
                        if (!a.is_array() || a.size() != 4) return c.expected(what, a);
                        float v[4];
                        for (int i = 0; i < 4; ++i) {
                            if (!a[i].is_number() || !std::isfinite(a[i].get<double>()) ||
                                std::abs(a[i].get<double>()) > 1e6)
                                return c.expected(what, a);
                            v[i] = a[i].get<float>();
                        }
                        // The file order is x, y, z, w, but this glm constructor takes w first.
                        const glm::quat raw(v[3], v[0], v[1], v[2]);
                        // The length test must precede normalize, which would divide by zero for
                        // [0, 0, 0, 0]. Other lengths are accepted and scaled: [0, 0, 0, 2]
                        // becomes the identity rotation.
                        if (glm::length(raw) < 1e-6f) return c.expected(what, a);
                        q = glm::normalize(raw);
                        return true;
                    }) &&
           good;
    if (track.position.empty() && track.rotation.empty() && track.scale.empty())
        good = c.fail("a track needs \"position\", \"rotation\" or \"scale\" keys");
    return good;
}

bool readEvent(DocCheck& c, const json& j, AnimationClip::Event& ev) {
    if (!j.is_object()) return c.expected("an event object {\"time\", \"function\"[, \"arg\"]}", j);
    bool good = c.onlyKeys(j, {"time", "function", "arg"});
    good = c.number(j, "time", ev.time, true) && good;
    good = c.string(j, "function", ev.function, true) && good;
    // Looks at the name only while good holds, because the message reads j["function"], which must
    // exist when indexing a const object.
    if (good && ev.function.empty()) {
        PathScope s(c, "function");
        good = c.expected("a method name", j["function"]);
    }
    // Without "arg" the event keeps its default-constructed argument.
    if (auto it = j.find("arg"); it != j.end()) {
        PathScope s(c, "arg");
        // The JSON library counts unsigned numbers as integers too, and a huge one could wrap to a
        // small negative when read as long long. Unsigned values are therefore left to the next
        // branch: -5 is taken here, 7 there, and 2147483648 is refused by both.
        if (it->is_number_integer() && it->get<long long>() >= std::numeric_limits<int>::min() &&
            it->get<long long>() <= std::numeric_limits<int>::max() && !it->is_number_unsigned())
            ev.arg = MethodArg::ofInt(static_cast<int>(it->get<long long>()));
        else if (it->is_number_unsigned() && it->get<unsigned long long>() <= 0x7fffffffull)
            ev.arg = MethodArg::ofInt(static_cast<int>(it->get<unsigned long long>()));
        else if (it->is_string())
            ev.arg = MethodArg::ofString(it->get<std::string>());
        else
            good = c.expected("a 32-bit integer or a string", *it);
    }
    return good;
}

} // namespace

// The curve must have at least one key, since front and back are undefined on an empty vector;
// check empty() first. With keys 0 at time 1 and 10 at time 3, t = 1.5 gives a = 0.25 and the
// value 2.5.
glm::vec3 AnimationClip::Vec3Curve::sample(float t) const {
    const size_t i = segmentAfter(times, t);
    if (i == 0) return values.front();
    if (i >= times.size()) return values.back();
    const float a = (t - times[i - 1]) / (times[i] - times[i - 1]);
    return glm::mix(values[i - 1], values[i], a);
}

// Finds the segment as the vector curve does and has the same need for a key. Keys read from a
// file are unit length when given as quaternions, as slerp expects.
glm::quat AnimationClip::QuatCurve::sample(float t) const {
    const size_t i = segmentAfter(times, t);
    if (i == 0) return values.front();
    if (i >= times.size()) return values.back();
    const float a = (t - times[i - 1]) / (times[i] - times[i - 1]);
    return glm::slerp(values[i - 1], values[i], a);
}

// The folding is done in double and narrowed last, so a long-running play time keeps its
// precision. The length must be above 0, which fromJson ensures, because fmod by zero gives NaN.
float AnimationClip::clipTime(double playTime, WrapMode mode) const {
    if (mode == WrapMode::Default) mode = wrapMode;
    const double len = length;
    switch (mode) {
    case WrapMode::Loop:
        // For a 2 second clip, 5 gives 1. Exactly 2 gives 0, so a loop's end shows as its start.
        return static_cast<float>(std::fmod(playTime, len));
    case WrapMode::PingPong: {
        // One period is there and back. For a 2 second clip, 3 lies on the way back and gives 4 -
        // 3 = 1, while 5 wraps to 1 on the way forward.
        const double p = std::fmod(playTime, 2 * len);
        return static_cast<float>(p > len ? 2 * len - p : p);
    }
    default:
        return static_cast<float>(std::clamp(playTime, 0.0, len));
    }
}

// On failure returns null and fills error with the collected messages; on success error is left
// untouched.
std::shared_ptr<AnimationClip> AnimationClip::fromJson(const nlohmann::json& doc,
                                                       const std::string& displayName, std::string& error) {
    DocCheck c(displayName);
    auto clip = std::make_shared<AnimationClip>();
    clip->path = displayName;
    // Set before "name" is read, so it remains when the document has none.
    clip->name = defaultName(displayName);
    if (!doc.is_object()) {
        c.expected("a clip object {\"tracks\": [...]}", doc);
        error = c.text();
        return nullptr;
    }
    c.onlyKeys(doc, {"name", "length", "wrapMode", "tracks", "events"});
    c.string(doc, "name", clip->name);
    readWrapMode(c, doc, clip->wrapMode);
    // -1 marks a length not yet known; the later checks test for length > 0.
    float length = -1;
    c.number(doc, "length", length);

    auto tracks = doc.find("tracks");
    if (tracks == doc.end()) {
        c.fail("missing \"tracks\"");
    } else {
        PathScope s(c, "tracks");
        if (!tracks->is_array()) {
            c.expected("an array of tracks", *tracks);
        } else {
            // Sized up front so that a track's index equals its index in the file, which the
            // duplicate message below quotes.
            clip->tracks.resize(tracks->size());
            for (size_t i = 0; i < tracks->size(); ++i) {
                PathScope ts(c, i);
                if (!readTrack(c, (*tracks)[i], clip->tracks[i])) continue;
                // Each path may have only one track. The first earlier match is reported and the
                // search stops, so a third track with the same path gives one message, not two.
                for (size_t k = 0; k < i; ++k)
                    if (clip->tracks[k].path == clip->tracks[i].path) {
                        PathScope ps(c, "path");
                        c.expected("a path not used by an earlier track (" + std::to_string(k) + ")",
                                   (*tracks)[i]["path"]);
                        break;
                    }
            }
        }
    }

    float lastKey = 0;
    for (auto& t : clip->tracks)
        for (const std::vector<float>* times : {&t.position.times, &t.rotation.times, &t.scale.times})
            if (!times->empty()) lastKey = std::max(lastKey, times->back());
    if (doc.contains("length")) {
        PathScope s(c, "length");
        // Written as a negated range test so that NaN, which fails every comparison, is refused
        // too.
        if (!(length > 0 && length <= limits::kSeconds))
            c.expected("a length above 0 seconds, at most 86400", doc["length"]);
        else if (length < lastKey)
            c.expected("a length of at least the last key's time " + anim_detail::numberText(lastKey),
                       doc["length"]);
    } else if (c.ok()) {
        // Derived only when nothing has failed so far, since refused keys would be missing from
        // lastKey. Position keys up to 1 and rotation keys up to 1.5 give a length of 1.5.
        length = lastKey;
        if (length <= 0) c.fail("missing \"length\" (every key sits at time 0, so the clip has no length)");
    }
    clip->length = length;

    if (auto events = doc.find("events"); events != doc.end()) {
        PathScope s(c, "events");
        if (!events->is_array()) {
            c.expected("an array of events", *events);
        } else {
            for (size_t i = 0; i < events->size(); ++i) {
                PathScope es(c, i);
                AnimationClip::Event ev;
                if (!readEvent(c, (*events)[i], ev)) continue;
                // Both ends are allowed, so an event may sit exactly at the clip's end. If the
                // length is still unknown after an error, only the lower bound is tested.
                if (ev.time < 0 || (length > 0 && ev.time > length)) {
                    PathScope ts(c, "time");
                    c.expected("a time within the clip (0 to " + anim_detail::numberText(length) + ")",
                               (*events)[i]["time"]);
                    continue;
                }
                clip->events.push_back(std::move(ev));
            }
            // Stable, so events with the same time keep their order in the file.
            std::stable_sort(clip->events.begin(), clip->events.end(),
                             [](const Event& a, const Event& b) { return a.time < b.time; });
        }
    }
    // The single point of refusal: the results of several calls above are ignored because the
    // checker remembers their failures.
    if (!c.ok()) {
        error = c.text();
        return nullptr;
    }
    return clip;
}

std::shared_ptr<AnimationClip> AnimationClip::load(const std::string& path, std::string* error) {
    return anim_detail::loadCached(path, error, clipCache());
}

bool FieldCodec<std::shared_ptr<AnimationClip>>::read(const json& j, std::shared_ptr<AnimationClip>& out,
                                                      FieldReader& r) {
    // Null is a valid value and clears the field. A value of the wrong type or a refused path
    // leaves the field as it was, while a clip that fails to load leaves it null.
    if (j.is_null()) {
        out.reset();
        return true;
    }
    if (!j.is_string()) return r.expected("a path to an animation clip", j);
    const std::string path = j.get<std::string>();
    if (!r.assetPath(path, AnimationClip::kAssetKind)) return false;
    std::string err;
    out = AnimationClip::load(path, &err);
    // Only the first line of the clip's messages goes into the scene's message. Without a line
    // break, find returns npos and substr takes the whole text.
    if (!out) return r.expected("a valid animation clip (" + err.substr(0, err.find('\n')) + ")", j);
    return true;
}

namespace anim_detail {
// Drops only the cache's references. Objects that hold a clip keep it, and a later load of the
// same path makes a separate clip object.
void clearClipCache() {
    clipCache().clear();
}
} // namespace anim_detail

} // namespace engine
