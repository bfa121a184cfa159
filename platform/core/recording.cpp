/*
 * Records a session's input as a byte stream and turns it back into frames for a replay. `append`
 * writes events as they come and each outermost `Step` closes a frame, so an event in the stream
 * belongs to the next step after it. Checkpoints mark offsets where a replay may begin, together
 * with the state it needs there. `encode` packs the stream from one of them, `decode` expands it,
 * and `startReplay` followed by `restoreStart` sets the replay up. The state is static and has no
 * lock here, so calls must not overlap between threads.
 */
#include "platform/core/recording.hpp"

#ifndef __EMSCRIPTEN__
#include <link.h>
#endif
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"

namespace engine {

namespace {

constexpr char kMagic[] = "DZREC";       // 5 bytes, then the version as 4 bytes little endian
constexpr char kBundleMagic[] = "DZBUG"; // 5 bytes, then parts: name and bytes, length-prefixed

// Integers, floats and strings each kind carries.
struct Layout {
    int ints, floats, strings;
};
// The one table behind append, decode and the JSON prologue, so writer and reader agree on the
// payload. Changing a row changes how the bytes after that kind are read, which makes older
// recordings unreadable unless kVersion is raised too. Kinds that reach the default, such as
// ReleaseAll, carry nothing; the three step kinds are written and read apart from this table.
constexpr Layout layoutOf(RecordKind k) {
    switch (k) {
    case RecordKind::KeyPress:
    case RecordKind::KeyRelease:
    case RecordKind::PadRemoved:
    case RecordKind::Fullscreen:
        return {1, 0, 0};
    case RecordKind::Pointer:
        return {1, 2, 0};
    case RecordKind::Axis:
        return {0, 1, 1};
    case RecordKind::Button:
        return {1, 0, 1};
    case RecordKind::TouchDown:
    case RecordKind::TouchMove:
    case RecordKind::TouchUp:
        return {1, 2, 0};
    case RecordKind::MouseMove:
        return {0, 4, 0};
    case RecordKind::MouseButton:
        return {2, 2, 0};
    case RecordKind::ControlsKey:
    case RecordKind::AdFill:
    case RecordKind::Progress:
    case RecordKind::AppSize:
        return {2, 0, 0};
    case RecordKind::PadAxis:
        return {2, 1, 0};
    case RecordKind::PadButton:
        return {3, 0, 0};
    case RecordKind::ControlsSize:
    case RecordKind::PlaceFocus:
        return {0, 2, 0};
    case RecordKind::LinkPanel:
        return {0, 0, 1};
    case RecordKind::Tap:
        return {0, 4, 0};
    case RecordKind::Nav:
        return {1, 2, 0};
    case RecordKind::ScreenPress:
        return {0, 2, 1};
    case RecordKind::UiPress:
        return {0, 0, 1};
    case RecordKind::Download:
        return {3, 0, 2};
    case RecordKind::InspectorEdit:
        return {2, 0, 2};
    default:
        return {0, 0, 0};
    }
}

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes ac 02,
// and anything below 128 takes one byte.
void putVarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}
// Folds the sign into the lowest bit so small negatives stay short: 0, -1, 1, -2 become 0, 1, 2,
// 3. A plain cast would turn -1 into ten bytes.
void putSigned(std::string& out, int64_t v) {
    putVarint(out, (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
}
void putBytes(std::string& out, const std::string& s) {
    putVarint(out, s.size());
    out += s;
}
// Copies the value's bytes in the machine's own order, which keeps floats exact to the bit but
// ties the format to one byte order.
template <class T> void putRaw(std::string& out, T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
}

// A bounds-checked cursor over a string it does not own, so the string must outlive it. A failed
// read clears `ok`, which is never set again; callers can therefore read several values in a row
// and check once at the end.
struct Reader {
    const std::string& in;
    size_t pos = 0;
    bool ok = true;
    bool more() const { return ok && pos < in.size(); }
    uint64_t varint() {
        uint64_t v = 0;
        // At most ten bytes (shifts 0 to 63). Input that ends early and a number that still
        // continues after the tenth byte both leave the loop and count as a failure.
        for (int shift = 0; shift < 64; shift += 7) {
            if (pos >= in.size()) break;
            const auto b = static_cast<uint8_t>(in[pos++]);
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        ok = false;
        return 0;
    }
    int64_t sgn() {
        const uint64_t u = varint();
        // Undoes putSigned: 3 gives 1 ^ -1, which is -2.
        return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
    }
    std::string bytes() {
        const uint64_t n = varint();
        // Compared with what is left instead of adding n to pos, since a huge length from a
        // damaged file could wrap the sum.
        if (!ok || n > in.size() - pos) {
            ok = false;
            return {};
        }
        std::string s = in.substr(pos, n);
        pos += n;
        return s;
    }
    template <class T> T raw() {
        T v{};
        // pos never passes the end, so the subtraction cannot wrap.
        if (in.size() - pos < sizeof(T)) {
            ok = false;
            return v;
        }
        std::memcpy(&v, in.data() + pos, sizeof(T));
        pos += sizeof(T);
        return v;
    }
};

// compressBound gives the worst case, so the buffer is large enough; compress2 then sets n to the
// size really used. An empty result means failure, as even empty input compresses to a few bytes.
std::string deflateAll(const std::string& in) {
    uLongf n = compressBound(in.size());
    std::string out(n, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
                  in.size(), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    out.resize(n);
    return out;
}

// The unpacked size is not stored, so the output grows by up to 64 KiB a turn. Only a stream that
// reaches its end mark counts: on input cut short inflate stops making progress, returns an error
// code and the result is false.
bool inflateAll(const std::string& in, std::string& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char buf[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
        // Ends the loop with rc still Z_OK, so data that unpacks to more than 1 GiB without ending
        // is refused before it fills the memory.
        if (out.size() > (1u << 30)) break;
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

std::string hex(uint64_t v) {
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
    return b;
}

// FNV-1a in 64 bits. The running hash goes in and comes out, so calls can be chained, and the
// result depends on the order of the pieces.
uint64_t fnv(uint64_t h, const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        h ^= static_cast<uint8_t>(p[i]);
        h *= 0x100000001b3ull;
    }
    return h;
}

#ifndef __EMSCRIPTEN__
// Callback for dl_iterate_phdr, which goes on while it gets 0 and stops at anything else. The
// executable therefore ends the walk whether or not it has an id, and `out` stays empty when it
// has none.
int findBuildId(dl_phdr_info* info, size_t, void* data) {
    if (info->dlpi_name && info->dlpi_name[0]) return 0; // the executable comes first, with no name
    auto* out = static_cast<std::string*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
        const char* end = p + ph.p_memsz;
        while (p + sizeof(ElfW(Nhdr)) <= end) {
            const auto* n = reinterpret_cast<const ElfW(Nhdr)*>(p);
            const char* name = p + sizeof(ElfW(Nhdr));
            // Name and descriptor are each padded to four bytes: a length of 4 stays 4, a length
            // of 5 takes 8. The stored lengths leave the padding out, so it has to be added to
            // reach the next note.
            const char* desc = name + ((n->n_namesz + 3) & ~3u);
            if (n->n_type == NT_GNU_BUILD_ID && n->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                static const char digits[] = "0123456789abcdef";
                for (unsigned k = 0; k < n->n_descsz; ++k) {
                    out->push_back(digits[static_cast<uint8_t>(desc[k]) >> 4]);
                    out->push_back(digits[static_cast<uint8_t>(desc[k]) & 15]);
                }
                return 1;
            }
            p = desc + ((n->n_descsz + 3) & ~3u);
        }
    }
    return 1;
}
#endif

// A prologue event as JSON: [kind, ints..., floats..., strings...] by the kind's layout.
nlohmann::json eventJson(const RecordEvent& e) {
    nlohmann::json a = nlohmann::json::array({static_cast<int>(e.kind)});
    const Layout l = layoutOf(e.kind);
    for (int k = 0; k < l.ints; ++k)
        a.push_back(e.i[k]);
    for (int k = 0; k < l.floats; ++k)
        a.push_back(e.f[k]);
    if (l.strings > 0) a.push_back(e.s);
    if (l.strings > 1) a.push_back(e.t);
    return a;
}

// Checks the kind's range, the exact length and the type of each value before using it. A Pointer,
// with one integer and two floats, must be an array of four. On false `e` may be partly filled.
bool eventFromJson(const nlohmann::json& a, RecordEvent& e) {
    if (!a.is_array() || a.empty() || !a[0].is_number_integer()) return false;
    const int kind = a[0].get<int>();
    if (kind <= 0 || kind >= static_cast<int>(RecordKind::Count)) return false;
    e.kind = static_cast<RecordKind>(kind);
    const Layout l = layoutOf(e.kind);
    if (a.size() != static_cast<size_t>(1 + l.ints + l.floats + l.strings)) return false;
    size_t at = 1;
    for (int k = 0; k < l.ints; ++k, ++at) {
        if (!a[at].is_number_integer()) return false;
        e.i[k] = a[at].get<int64_t>();
    }
    for (int k = 0; k < l.floats; ++k, ++at) {
        if (!a[at].is_number()) return false;
        e.f[k] = a[at].get<float>();
    }
    for (int k = 0; k < l.strings; ++k, ++at) {
        if (!a[at].is_string()) return false;
        (k == 0 ? e.s : e.t) = a[at].get<std::string>();
    }
    return true;
}

// Saved states as [[name, state], ...], each state the JSON it was written as (kept in order).
nlohmann::json statesJson(const std::vector<std::pair<std::string, std::string>>& states) {
    // A saver's state has to be JSON text, because it is parsed and nested in the header instead
    // of being stored as a quoted string.
    nlohmann::json a = nlohmann::json::array();
    for (const auto& [name, state] : states)
        a.push_back({name, nlohmann::json::parse(state, nullptr, false)});
    return a;
}

bool statesFromJson(const nlohmann::json& a, std::vector<std::pair<std::string, std::string>>& out) {
    if (!a.is_array()) return false;
    for (const auto& e : a) {
        if (!e.is_array() || e.size() != 2 || !e[0].is_string() || e[1].is_discarded()) return false;
        // The state is written out again from the parsed value, so a restorer gets equal JSON but
        // not always the same spacing or key order.
        out.emplace_back(e[0].get<std::string>(), e[1].dump());
    }
    return true;
}

// Goes depth first with each parent before its children, so the order of siblings counts as well
// as their contents. Positions are hashed by their bits: the smallest drift in a float gives
// another result, which is what a replay check needs.
void fingerprintOf(const GameObject& go, uint64_t& h) {
    // The terminating zero is hashed too, which marks where the name ends.
    h = fnv(h, go.name.data(), go.name.size() + 1);
    const char flags[2] = {static_cast<char>(go.activeSelf()), static_cast<char>(go.components().size())};
    h = fnv(h, flags, 2);
    const glm::vec3 p = go.transform().position();
    h = fnv(h, reinterpret_cast<const char*>(&p), sizeof p);
    for (const Transform* child : go.transform().children())
        fingerprintOf(child->gameObject(), h);
}

} // namespace

// Counts one frame and may change the caller's delta. In microsecond mode it is rounded to what
// the file can hold, so the live run advances by the very value a replay computes: 0.0166667 s
// becomes 16667 us and then 0.016667 s. Negative deltas become zero in that mode. Steps nested in
// another one are neither counted nor changed.
Recording::Step::Step(double& realDelta) {
    if (stepDepth_++ > 0) return;
    if (mode_ != Mode::Recording || full_) return;
    if (microseconds_) {
        const int64_t us = std::llround(std::max(realDelta, 0.0) * 1e6);
        realDelta = static_cast<double>(us) * 1e-6;
        // A repeated delta only raises a counter, so a steady frame rate costs almost nothing. A
        // new one is stored as the difference, 16667 to 16670 as +3, and that record stands for a
        // frame itself, which is why pendingSteps_ is not raised with it. The first frame is
        // always written out.
        if (us != dtUs_ || frames_ == 0) {
            flushSteps();
            events_.push_back(static_cast<char>(RecordKind::StepUs));
            putSigned(events_, us - dtUs_);
            dtUs_ = us;
            dt_ = realDelta;
        } else {
            ++pendingSteps_;
        }
    } else if (realDelta != dt_ || frames_ == 0) {
        // Without rounding the whole double is stored, so the replay gets the same bits.
        flushSteps();
        events_.push_back(static_cast<char>(RecordKind::StepDt));
        putRaw(events_, realDelta);
        dt_ = realDelta;
    } else {
        ++pendingSteps_;
    }
    ++frames_;
    seconds_ += realDelta;
    if (ring_ > 0 && checkpoints_.size() > 1) trim();
    // From here on Step and append return early. What was kept so far still ends on a whole record
    // and can be encoded.
    if (events_.size() > kMaxEventBytes) {
        full_ = true;
        Debug::LogWarning("Recording stopped: more than " + std::to_string(kMaxEventBytes >> 20) +
                          " MiB of input kept");
    }
}

// Has to run before anything else is added to events_. Otherwise the frames counted so far would
// be read back after an event that really followed them.
void Recording::flushSteps() {
    if (pendingSteps_ == 0) return;
    events_.push_back(static_cast<char>(RecordKind::StepRun));
    putVarint(events_, pendingSteps_);
    pendingSteps_ = 0;
}

// Drops whatever was recorded before. The first checkpoint sits at offset 0 with no frames, which
// gives encode a place to begin before any scene load has made another.
void Recording::start(RecordingHeader header, bool microsecondFrames) {
    stop();
    header_ = std::move(header);
    microseconds_ = microsecondFrames;
    mode_ = Mode::Recording;
    Checkpoint first; // the session's own start
    first.store = header_.store;
    first.storeWal = header_.storeWal;
    first.settings = header_.settings;
    first.start.scene = header_.startScene;
    checkpoints_.push_back(std::move(first));
}

// Throws the recorded stream away, so encode has to come first. The remakers, carriers, state
// parts and guards stay registered and serve the next session too.
void Recording::stop() {
    mode_ = Mode::Off;
    header_ = {};
    events_.clear();
    pendingSteps_ = 0;
    dt_ = 0;
    dtUs_ = 0;
    frames_ = 0;
    full_ = false;
    requests_ = 0;
    seconds_ = 0;
    checkpoints_.clear();
    idAliases_.clear();
    levels_.clear();
    held_.clear();
    replayDownloads_.clear();
    replayAds_.clear();
}

// Writes the kind and then integers, floats and strings, the order decode reads them in. The
// pending steps go out first so the event lands in the right frame. The mode is not checked here;
// the callers in this file check it themselves.
void Recording::append(const RecordEvent& e) {
    if (full_) return;
    flushSteps();
    track(e);
    events_.push_back(static_cast<char>(e.kind));
    const Layout l = layoutOf(e.kind);
    for (int k = 0; k < l.ints; ++k)
        putSigned(events_, e.i[k]);
    for (int k = 0; k < l.floats; ++k)
        putRaw(events_, e.f[k]);
    if (l.strings > 0) putBytes(events_, e.s);
    if (l.strings > 1) putBytes(events_, e.t);
}

void Recording::downloadDone(uint64_t seq, long status, const std::string& error, const std::string& body) {
    if (mode_ != Mode::Recording) return;
    RecordEvent e;
    e.kind = RecordKind::Download;
    e.i[0] = static_cast<int64_t>(seq);
    // The frame the answer arrived on, which recordedDownload waits for.
    e.i[1] = static_cast<int64_t>(Time::frameCount());
    e.i[2] = status;
    e.s = error;
    e.t = body;
    append(e);
}

// Gives false until the replay has reached the frame the answer came on in the recorded run, so
// the caller has to ask again on later frames. An unknown number gives false as well. Each answer
// is handed out once and then dropped.
bool Recording::recordedDownload(uint64_t seq, long& status, std::string& error, std::string& body) {
    auto it = replayDownloads_.find(seq);
    if (it == replayDownloads_.end() || static_cast<uint64_t>(it->second.i[1]) > Time::frameCount())
        return false;
    status = static_cast<long>(it->second.i[2]);
    error = it->second.s;
    body = it->second.t;
    replayDownloads_.erase(it);
    return true;
}

// Returns the decision to use. While recording that is the drawn one, which is also stored; in a
// replay it is the recorded one, taken in order, so a draw of false with true on record gives
// true. While restoreStart puts objects back nothing is taken, so their requests cannot use up
// decisions meant for later frames.
bool Recording::adFill(int network, bool drawn) {
    if (mode_ == Mode::Recording) {
        RecordEvent e;
        e.kind = RecordKind::AdFill;
        e.i[0] = network;
        e.i[1] = drawn;
        append(e);
    } else if (mode_ == Mode::Replaying && restoring_ == 0 && !replayAds_.empty()) {
        const RecordEvent e = replayAds_.front();
        replayAds_.pop_front();
        if (e.i[0] == network) return e.i[1] != 0;
        // The mismatched entry is already off the queue, and this request falls back to its own
        // draw.
        Debug::LogWarning("Replay: an ad decision for another network than recorded; the run has diverged");
    }
    return drawn;
}

// What a replay that starts at a checkpoint must be given again: values in force (an axis, the pointer's
// place, the window's size) by what they set; and presses held, which a checkpoint waits out (a press
// fed again would be a new press).
void Recording::track(const RecordEvent& e) {
    // Builds names such as "key65/0" or "pad axis1/2". The slash keeps the pairs 1, 23 and 12, 3
    // apart.
    const auto key = [&](const char* what, int64_t a, int64_t b = 0) {
        return std::string(what) + std::to_string(a) + "/" + std::to_string(b);
    };
    const auto hold = [&](const std::string& k, bool on) {
        if (on)
            held_[k] = 1;
        else
            held_.erase(k);
    };
    const auto level = [&](const std::string& k, const RecordEvent& v, bool keep = true) {
        if (keep)
            levels_[k] = v;
        else
            levels_.erase(k);
    };
    switch (e.kind) {
    case RecordKind::KeyPress:
    case RecordKind::KeyRelease:
        hold(key("key", e.i[0]), e.kind == RecordKind::KeyPress);
        break;
    case RecordKind::Pointer: {
        hold("pointer", e.i[0] != 0);
        // The place is kept with the pointer up, so giving it again at a checkpoint does not press
        // anything.
        RecordEvent up = e;
        up.i[0] = 0;
        level("pointer", up);
        break;
    }
    case RecordKind::Axis:
        // An axis back at zero needs no entry, since the prologue only has to carry values that
        // differ from rest.
        level("axis " + e.s, e, e.f[0] != 0);
        break;
    case RecordKind::Button:
        hold("button " + e.s, e.i[0] != 0);
        break;
    case RecordKind::TouchDown:
    case RecordKind::TouchUp:
        hold(key("touch", e.i[0]), e.kind == RecordKind::TouchDown);
        break;
    case RecordKind::MouseMove: {
        RecordEvent still = e;
        still.f[2] = still.f[3] = 0;
        level("mouse", still);
        break;
    }
    case RecordKind::MouseButton:
        hold(key("mouse", e.i[0]), e.i[1] != 0);
        break;
    case RecordKind::ControlsKey:
        hold(key("controls key", e.i[0]), e.i[1] != 0);
        break;
    case RecordKind::PadAxis:
        level(key("pad axis", e.i[0], e.i[1]), e, e.f[0] != 0);
        break;
    case RecordKind::PadButton:
        hold(key("pad button", e.i[0], e.i[1]), e.i[2] != 0);
        break;
    case RecordKind::PadRemoved: {
        const std::string axis = key("pad axis", e.i[0]), button = key("pad button", e.i[0]);
        // Compares without the prefix's last character, the 0 of the second number. "pad axis1/0"
        // is thus matched as "pad axis1/", which covers every axis of pad 1 but none of pad 10.
        const auto mine = [&](const std::string& k, const std::string& prefix) {
            return k.compare(0, prefix.size() - 1, prefix, 0, prefix.size() - 1) == 0;
        };
        std::erase_if(levels_, [&](const auto& kv) { return mine(kv.first, axis); });
        std::erase_if(held_, [&](const auto& kv) { return mine(kv.first, button); });
        break;
    }
    case RecordKind::ReleaseAll:
        // The controls kit lets go of every touch, mouse button, key and pad button it holds.
        std::erase_if(held_, [](const auto& kv) {
            // Plain keys, the pointer and named buttons are left held, as they are not in this
            // list.
            return kv.first.rfind("touch", 0) == 0 || kv.first.rfind("mouse", 0) == 0 ||
                   kv.first.rfind("controls key", 0) == 0 || kv.first.rfind("pad button", 0) == 0;
        });
        break;
    case RecordKind::ControlsSize:
    case RecordKind::AppSize:
    case RecordKind::WindowStart:
    case RecordKind::Fullscreen:
        // One entry per kind, so only the latest value is given again.
        level(key("kind", static_cast<int>(e.kind)), e);
        break;
    default:
        break;
    }
}

void Recording::addRemaker(const std::string& objectName, std::function<void()> remake) {
    remakers_[objectName] = std::move(remake);
}

void Recording::addCarrier(const std::string& objectName, StateSaver saver) {
    carriers_[objectName] = std::move(saver);
}

// Parts are saved and restored in the order of their first registration. A second registration
// under a name replaces the saver in place and keeps that order.
void Recording::addStatePart(const std::string& name, StateSaver saver) {
    for (auto& [n, s] : parts_)
        if (n == name) {
            s = std::move(saver);
            return;
        }
    parts_.emplace_back(name, std::move(saver));
}

namespace {
// Lists a parent before its children, in child order. aliasSubtree pairs two such lists by
// position, so saved ids must come from the same walk.
void collectIds(const GameObject& go, std::vector<uint64_t>& out) {
    out.push_back(go.instanceId());
    for (const Transform* child : go.transform().children())
        collectIds(child->gameObject(), out);
}
} // namespace

std::vector<uint64_t> Recording::subtreeIds(const GameObject& root) {
    std::vector<uint64_t> ids;
    collectIds(root, ids);
    return ids;
}

// Maps the ids a subtree had in the run to those it has now. Saved ids 12, 13 and saved now as 3,
// 4 give 12 to 3 and 13 to 4; equal ids need no entry. Returns an empty string on success, or the
// reason when the counts differ, in which case no alias is added.
std::string Recording::aliasSubtree(const GameObject& root, const std::vector<uint64_t>& savedIds) {
    const std::vector<uint64_t> now = subtreeIds(root);
    if (now.size() != savedIds.size())
        return "made again with " + std::to_string(now.size()) + " objects, the run had " +
               std::to_string(savedIds.size());
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i] != savedIds[i]) idAliases_[savedIds[i]] = now[i];
    return {};
}

// A guard returns the reason why no checkpoint may be made now, or an empty string when it has
// none.
void Recording::addCheckpointGuard(std::function<std::string()> guard) {
    guards_.push_back(std::move(guard));
}

// Makes a checkpoint only if all that outlives the scene load can be put back. The first reason
// against it ends the attempt with a debug line; the recording itself goes on, and a replay then
// begins at an earlier checkpoint.
void Recording::checkpoint(const std::string& scene, std::string store, std::string storeWal,
                           std::string settings) {
    if (mode_ != Mode::Recording || full_ || frames_ == 0) return; // the start is the first checkpoint
    std::string why;
    std::vector<std::string> remade, carriedNames;
    // Every root in the persistent scene needs a remaker or a carrier. `remade` keeps the scene's
    // order for both sorts, because restoreStart makes them again in that order.
    for (const GameObject* root : SceneManager::persistentScene().rootObjects())
        if (remakers_.count(root->name))
            remade.push_back(root->name);
        else if (carriers_.count(root->name)) {
            carriedNames.push_back(root->name);
            remade.push_back(root->name); // made again in this order with the others
        } else
            why += (why.empty() ? "objects live on over the load: " : ", ") + root->name;
    if (why.empty() && !held_.empty()) why = "input held (" + held_.begin()->first + ")";
    for (const auto& guard : guards_)
        if (why.empty()) why = guard();
    // Last, as the dearest: the state of what lives on, which refuses what it cannot keep.
    std::vector<std::pair<std::string, std::string>> carried, parts;
    for (const std::string& name : carriedNames) {
        if (!why.empty()) break;
        std::string state;
        if (std::string no = carriers_[name].save(state); !no.empty())
            why = name + ": " + no;
        else
            carried.emplace_back(name, std::move(state));
    }
    for (const auto& [name, saver] : parts_) {
        if (!why.empty()) break;
        std::string state;
        if (std::string no = saver.save(state); !no.empty())
            why = name + ": " + no;
        else
            parts.emplace_back(name, std::move(state));
    }
    if (!why.empty()) {
        Debug::LogDebug("No replay checkpoint at the load of " + scene + ": " + why);
        return;
    }
    // Brings the frames counted so far into the stream before its size is taken as the offset.
    // Written later, they would lie behind the checkpoint and be played a second time.
    flushSteps();
    Checkpoint cp;
    cp.offset = events_.size();
    cp.frames = frames_;
    cp.store = std::move(store);
    cp.storeWal = std::move(storeWal);
    cp.settings = std::move(settings);
    RecordingStart& st = cp.start;
    st.midSession = true;
    st.scene = scene;
    const World::Clock clock = World::clock();
    st.frame = clock.frame;
    st.time = clock.time;
    st.unscaledTime = clock.unscaledTime;
    st.fixedAccumulator = clock.fixedAccumulator;
    st.timeScale = clock.timeScale;
    // Lets objects made after the checkpoint get the same ids in the replay.
    st.nextObjectId = Object::nextInstanceId();
    st.requests = requests_;
    st.seconds = seconds_;
    st.dt = dt_;
    st.dtUs = dtUs_;
    for (const auto& [k, e] : levels_)
        st.prologue.push_back(e);
    st.remade = std::move(remade);
    st.carried = std::move(carried);
    st.parts = std::move(parts);
    checkpoints_.push_back(std::move(cp));
    Debug::LogDebug("Replay checkpoint at the load of " + scene + " (frame " + std::to_string(st.frame) +
                    ")");
    if (ring_ > 0) trim();
}

// Keeps at least the last `ring_` seconds. It looks for the newest checkpoint that is that old:
// with a ring of 60 at second 200 and checkpoints at 0, 90, 130 and 170 the limit is 140, so 130
// becomes the first and 70 seconds remain.
void Recording::trim() {
    size_t k = 0;
    while (k + 1 < checkpoints_.size() && checkpoints_[k + 1].start.seconds <= seconds_ - ring_)
        ++k;
    if (keepWhole_) { // the start stays, and every event
        // In the same example only the checkpoint at 90 goes; those at 0, 130 and 170 stay.
        if (k > 1)
            checkpoints_.erase(checkpoints_.begin() + 1,
                               checkpoints_.begin() + static_cast<std::ptrdiff_t>(k));
        return;
    }
    if (k == 0) return;
    const size_t cut = checkpoints_[k].offset;
    events_.erase(0, cut);
    checkpoints_.erase(checkpoints_.begin(), checkpoints_.begin() + static_cast<std::ptrdiff_t>(k));
    // Offsets count from the front of events_, so they move by what was cut and the first becomes
    // 0. Frame and second counts still run from the session's start; encode subtracts the
    // checkpoint's frames.
    for (Checkpoint& c : checkpoints_)
        c.offset -= cut;
}

// Covers names, active flags, component counts and positions in the active scene and then the
// persistent one. Other state, such as rotations or component fields, does not show in it, so
// equal fingerprints do not prove equal states.
std::string Recording::stateFingerprint() {
    uint64_t h = 0xcbf29ce484222325ull;
    if (const Scene* scene = SceneManager::GetActiveScene())
        for (const GameObject* root : scene->rootObjects())
            fingerprintOf(*root, h);
    for (const GameObject* root : SceneManager::persistentScene().rootObjects())
        fingerprintOf(*root, h);
    return hex(h);
}

// Returns the first difference found, or an empty string for a match. The frame and scene come
// first because they say more about where a run went apart than a hash does. Times are compared
// exactly, as a faithful replay adds up the same deltas.
std::string Recording::endMismatch(const RecordingEnd& end) {
    const Scene* scene = SceneManager::GetActiveScene();
    const std::string name = scene ? scene->name() : "";
    if (end.frame != Time::frameCount())
        return "it ended on frame " + std::to_string(end.frame) + ", the replay on frame " +
               std::to_string(Time::frameCount());
    if (end.scene != name) return "it ended in scene " + end.scene + ", the replay in " + name;
    if (end.time != Time::time()) {
        char b[120];
        std::snprintf(b, sizeof b, "its game clock ended at %.6f s, the replay's at %.6f s", end.time,
                      Time::time());
        return b;
    }
    if (const std::string now = stateFingerprint(); end.fingerprint != now)
        return "its objects ended elsewhere (state " + end.fingerprint + ", the replay's " + now + ")";
    return {};
}

// Returns an empty string on success, also when the recording begins at the session's own start
// and nothing needs restoring. Any failure returns its reason before the clock, the id counter and
// the prologue are touched.
std::string Recording::restoreStart(const RecordingStart& start, void (*apply)(const RecordEvent&)) {
    if (!start.midSession) return {};
    // Made before the numbering is put back (what the run makes from here is numbered as it was), in
    // the persistent scene's order; the carried ones with their state. Then the process-wide state,
    // over what making them did.
    std::string why;
    ++restoring_;
    for (const std::string& name : start.remade) {
        const auto carried = std::find_if(start.carried.begin(), start.carried.end(),
                                          [&](const auto& c) { return c.first == name; });
        if (carried == start.carried.end()) {
            if (auto it = remakers_.find(name); it != remakers_.end()) it->second();
            continue;
        }
        const auto it = carriers_.find(name);
        why = it == carriers_.end() ? "nothing in this build makes the object " + name
                                    : it->second.restore(carried->second);
        if (!why.empty()) {
            why = name + ": " + why;
            break;
        }
    }
    for (const auto& part : start.parts) {
        if (!why.empty()) break;
        const std::string& name = part.first;
        const auto it =
            std::find_if(parts_.begin(), parts_.end(), [&](const auto& p) { return p.first == name; });
        why =
            it == parts_.end() ? "this build keeps no state named " + name : it->second.restore(part.second);
        if (!why.empty()) why = name + ": " + why;
    }
    // Lowered before the return on failure, or later ad decisions would go on being drawn instead
    // of replayed.
    --restoring_;
    if (!why.empty()) return why;
    World::Clock clock;
    clock.frame = start.frame;
    clock.time = start.time;
    clock.unscaledTime = start.unscaledTime;
    clock.fixedAccumulator = start.fixedAccumulator;
    clock.timeScale = start.timeScale;
    World::restoreClock(clock);
    Object::setNextInstanceId(start.nextObjectId);
    requests_ = start.requests;
    // Last, so the values in force are applied on top of the restored objects and clock.
    for (const RecordEvent& e : start.prologue)
        apply(e);
    return {};
}

// Packs the recording from one checkpoint to the present. At second 200 with `lastSeconds` 60 and
// checkpoints at 90, 130 and 170 it begins at 130; zero or less takes the first one kept. The
// recording is not stopped and can be encoded again later.
std::string Recording::encode(double lastSeconds) {
    flushSteps();
    // The latest checkpoint at least `lastSeconds` back; the first kept one (the start, unless a ring
    // has dropped it) otherwise.
    size_t from = 0;
    if (lastSeconds > 0)
        while (from + 1 < checkpoints_.size() &&
               checkpoints_[from + 1].start.seconds <= seconds_ - lastSeconds)
            ++from;
    // Used when nothing was ever started, so the references below stay valid.
    static const Checkpoint none;
    const Checkpoint& cp = checkpoints_.empty() ? none : checkpoints_[from];
    const RecordingStart& st = cp.start;
    const Scene* scene = SceneManager::GetActiveScene();
    // Hashing reads every content file, so it waits until a recording is really encoded and the
    // result is kept for the next time.
    if (header_.content.empty() && !header_.contentDir.empty())
        header_.content = contentHash(header_.contentDir);
    nlohmann::json head = {{"build", header_.build},
                           {"content", header_.content},
                           {"seed", header_.seed},
                           {"startScene", st.midSession ? st.scene : header_.startScene},
                           {"windowed", header_.windowed},
                           {"frames", frames_ - cp.frames},
                           {"microsecondFrames", microseconds_},
                           {"end",
                            {{"frame", Time::frameCount()},
                             {"time", Time::time()},
                             {"scene", scene ? scene->name() : ""},
                             {"state", stateFingerprint()}}}};
    if (st.midSession) {
        nlohmann::json prologue = nlohmann::json::array();
        for (const RecordEvent& e : st.prologue)
            prologue.push_back(eventJson(e));
        head["start"] = {{"frame", st.frame},
                         {"time", st.time},
                         {"unscaledTime", st.unscaledTime},
                         {"fixedAccumulator", st.fixedAccumulator},
                         {"timeScale", st.timeScale},
                         {"nextObjectId", st.nextObjectId},
                         {"requests", st.requests},
                         {"sessionSeconds", st.seconds},
                         {"dt", st.dt},
                         {"dtUs", st.dtUs},
                         {"remade", st.remade},
                         {"carried", statesJson(st.carried)},
                         {"parts", statesJson(st.parts)},
                         {"prologue", std::move(prologue)}};
    }
    // Four length-prefixed strings and then the events, which need no length because they run to
    // the end. decode reads them in this same order.
    std::string body;
    putBytes(body, head.dump());
    putBytes(body, checkpoints_.empty() ? header_.store : cp.store);
    putBytes(body, checkpoints_.empty() ? header_.storeWal : cp.storeWal);
    putBytes(body, checkpoints_.empty() ? header_.settings : cp.settings);
    body.append(events_, cp.offset, std::string::npos);
    std::string out(kMagic, 5);
    // Magic and version stay outside the compressed part, so a reader can refuse another version
    // without unpacking anything.
    putRaw(out, kVersion);
    out += deflateAll(body);
    return out;
}

// Adds to `out` without clearing it, so pass a fresh one. On false `why` holds the reason and
// `out` may be partly filled.
bool Recording::decode(const std::string& bytes, RecordingData& out, std::string& why) {
    if (bytes.compare(0, 5, kBundleMagic, 5) == 0) {
        std::vector<std::pair<std::string, std::string>> parts;
        if (!decodeBundle(bytes, parts)) {
            why = "a damaged bug-report bundle";
            return false;
        }
        // A bundle's part named "recording" is a complete recording file, so it is decoded by the
        // same function.
        for (const auto& [name, data] : parts)
            if (name == "recording") return decode(data, out, why);
        why = "a bug-report bundle without a recording";
        return false;
    }
    if (bytes.size() < 9 || bytes.compare(0, 5, kMagic, 5) != 0) {
        why = "not a recording (no DZREC header)";
        return false;
    }
    std::memcpy(&out.version, bytes.data() + 5, 4);
    if (out.version != kVersion) {
        why = "a recording of format version " + std::to_string(out.version) + "; this build reads version " +
              std::to_string(kVersion);
        return false;
    }
    std::string body;
    if (!inflateAll(bytes.substr(9), body)) {
        why = "a damaged recording (its compressed data does not unpack)";
        return false;
    }
    Reader r{body};
    // Parsing does not throw here: damaged text gives a discarded value, which is not an object
    // and fails the check below together with a short read.
    nlohmann::json head = nlohmann::json::parse(r.bytes(), nullptr, false);
    if (!r.ok || !head.is_object()) {
        why = "a damaged recording (no header)";
        return false;
    }
    RecordingHeader& h = out.header;
    h.build = head.value("build", "");
    h.content = head.value("content", "");
    h.seed = head.value("seed", uint64_t{0});
    h.startScene = head.value("startScene", "");
    h.windowed = head.value("windowed", false);
    if (const auto end = head.find("end"); end != head.end() && end->is_object()) {
        h.end.known = true;
        h.end.frame = end->value("frame", uint64_t{0});
        h.end.time = end->value("time", 0.0);
        h.end.scene = end->value("scene", "");
        h.end.fingerprint = end->value("state", "");
    }
    double dt = 0;
    int64_t us = 0;
    if (const auto st = head.find("start"); st != head.end() && st->is_object()) {
        RecordingStart& s = h.start;
        s.midSession = true;
        s.scene = h.startScene;
        s.frame = st->value("frame", uint64_t{0});
        s.time = st->value("time", 0.0);
        s.unscaledTime = st->value("unscaledTime", 0.0);
        s.fixedAccumulator = st->value("fixedAccumulator", 0.0);
        s.timeScale = st->value("timeScale", 1.0f);
        s.nextObjectId = st->value("nextObjectId", uint64_t{0});
        s.requests = st->value("requests", uint64_t{0});
        s.seconds = st->value("sessionSeconds", 0.0);
        // The delta in force at the checkpoint also seeds the loop below. A run of equal steps may
        // come first after it, and a StepUs difference needs the earlier value to add to.
        s.dt = dt = st->value("dt", 0.0);
        s.dtUs = us = st->value("dtUs", int64_t{0});
        for (const auto& name : st->value("remade", nlohmann::json::array()))
            if (name.is_string()) s.remade.push_back(name.get<std::string>());
        if (!statesFromJson(st->value("carried", nlohmann::json::array()), s.carried) ||
            !statesFromJson(st->value("parts", nlohmann::json::array()), s.parts)) {
            why = "a damaged recording (its start holds unreadable saved state)";
            return false;
        }
        for (const auto& a : st->value("prologue", nlohmann::json::array())) {
            RecordEvent e;
            if (!eventFromJson(a, e)) {
                why = "a damaged recording (its start holds an unreadable input value)";
                return false;
            }
            s.prologue.push_back(std::move(e));
        }
    }
    // These reads are not checked one by one; a failure stays in r.ok and is reported after the
    // loop.
    h.store = r.bytes();
    h.storeWal = r.bytes();
    h.settings = r.bytes();
    const size_t eventsStart = r.pos;
    std::vector<RecordEvent> pending;
    // Closes a frame with the events gathered since the last one and the current delta. For an
    // event followed by a run of three steps, the first frame gets the event and the other two are
    // empty.
    auto frame = [&] {
        out.frames.push_back({std::move(pending), dt});
        pending.clear();
    };
    while (r.more()) {
        const auto kind = static_cast<RecordKind>(static_cast<uint8_t>(body[r.pos++]));
        if (kind == RecordKind::StepRun) {
            const uint64_t n = r.varint();
            for (uint64_t k = 0; k < n && r.ok; ++k)
                frame();
            continue;
        }
        if (kind == RecordKind::StepDt) {
            dt = r.raw<double>();
            frame();
            continue;
        }
        if (kind == RecordKind::StepUs) {
            us += r.sgn();
            dt = static_cast<double>(us) * 1e-6;
            frame();
            continue;
        }
        // An unknown kind has no known payload length, so the reader would lose its place in the
        // stream; the whole recording is refused instead.
        if (kind == RecordKind::Count || static_cast<uint8_t>(kind) == 0 ||
            static_cast<uint8_t>(kind) > static_cast<uint8_t>(RecordKind::Count)) {
            r.ok = false;
            break;
        }
        RecordEvent e;
        e.kind = kind;
        const Layout l = layoutOf(kind);
        for (int k = 0; k < l.ints; ++k)
            e.i[k] = r.sgn();
        for (int k = 0; k < l.floats; ++k)
            e.f[k] = r.raw<float>();
        if (l.strings > 0) e.s = r.bytes();
        if (l.strings > 1) e.t = r.bytes();
        // Answers and ad decisions are kept out of the frames' input. recordedDownload finds the
        // first by number and frame, adFill takes the second in order.
        if (kind == RecordKind::Download)
            out.downloads[static_cast<uint64_t>(e.i[0])] = std::move(e);
        else if (kind == RecordKind::AdFill)
            out.adFills.push_back(std::move(e));
        else
            pending.push_back(std::move(e));
    }
    if (!r.ok) {
        why = "a damaged recording (its events end in the middle of one)";
        return false;
    }
    // Input that came after the last step, for a frame that had not run yet.
    out.trailing = std::move(pending);
    out.eventBytes = body.size() - eventsStart;
    return true;
}

// Copies what it needs from `data`. It has to come before restoreStart, since stop() clears the
// request count and the id aliases that restoring sets.
void Recording::startReplay(const RecordingData& data) {
    stop();
    header_ = data.header;
    replayDownloads_ = data.downloads;
    replayAds_ = data.adFills;
    mode_ = Mode::Replaying;
}

// Prefers the id the linker put into the executable and otherwise hashes the whole file. The
// "exe-" prefix keeps the two sorts from being taken for each other.
std::string Recording::buildId() {
    std::string id;
#ifndef __EMSCRIPTEN__
    dl_iterate_phdr(&findBuildId, &id);
    if (!id.empty()) return id;
#endif
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    return "exe-" + hex(fnv(0xcbf29ce484222325ull, bytes.data(), bytes.size()));
}

std::string Recording::contentHash(const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    // Directory order differs between file systems, so the paths are sorted to give equal folders
    // an equal hash.
    std::sort(files.begin(), files.end());
    uint64_t h = 0xcbf29ce484222325ull;
    std::string buf; // one buffer for every file, read in one call (a window's start waits for this)
    for (const fs::path& p : files) {
        const std::string rel = fs::relative(p, dir, ec).generic_string();
        // The relative path counts too, so a renamed file changes the hash while moving the whole
        // folder does not.
        h = fnv(h, rel.data(), rel.size() + 1);
        // Opened at the end so tellg() gives the size. A file that cannot be opened adds only its
        // path.
        std::ifstream in(p, std::ios::binary | std::ios::ate);
        const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
        buf.resize(size > 0 ? static_cast<size_t>(size) : 0);
        in.seekg(0);
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // Cut to what was really read, in case the file was shorter by then.
        buf.resize(static_cast<size_t>(in.gcount()));
        h = fnv(h, buf.data(), buf.size());
    }
    return hex(h);
}

// Parts are stored as they are, without compression, each as a name and its bytes.
std::string Recording::encodeBundle(const std::vector<std::pair<std::string, std::string>>& parts) {
    std::string out(kBundleMagic, 5);
    putRaw(out, kVersion);
    for (const auto& [name, data] : parts) {
        putBytes(out, name);
        putBytes(out, data);
    }
    return out;
}

bool Recording::decodeBundle(const std::string& bytes,
                             std::vector<std::pair<std::string, std::string>>& parts) {
    if (bytes.size() < 9 || bytes.compare(0, 5, kBundleMagic, 5) != 0) return false;
    // Nine bytes are the five of the magic and the four of the version.
    Reader r{bytes, 9};
    while (r.more()) {
        std::string name = r.bytes();
        std::string data = r.bytes();
        // Parts read before the damage are already in `parts`, so callers should ignore it on
        // false.
        if (!r.ok) return false;
        parts.emplace_back(std::move(name), std::move(data));
    }
    return r.ok;
}

} // namespace engine
