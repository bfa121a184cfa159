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

#include "platform/core/log.hpp"
#include "platform/core/time.hpp"

namespace engine {

namespace {

constexpr char kMagic[] = "DZREC";       // 5 bytes, then the version as 4 bytes little endian
constexpr char kBundleMagic[] = "DZBUG"; // 5 bytes, then parts: name and bytes, length-prefixed

// Integers, floats and strings each kind carries.
struct Layout {
    int ints, floats, strings;
};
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

void putVarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}
void putSigned(std::string& out, int64_t v) {
    putVarint(out, (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
}
void putBytes(std::string& out, const std::string& s) {
    putVarint(out, s.size());
    out += s;
}
template <class T> void putRaw(std::string& out, T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
}

struct Reader {
    const std::string& in;
    size_t pos = 0;
    bool ok = true;
    bool more() const { return ok && pos < in.size(); }
    uint64_t varint() {
        uint64_t v = 0;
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
        return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
    }
    std::string bytes() {
        const uint64_t n = varint();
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
        if (in.size() - pos < sizeof(T)) {
            ok = false;
            return v;
        }
        std::memcpy(&v, in.data() + pos, sizeof(T));
        pos += sizeof(T);
        return v;
    }
};

std::string deflateAll(const std::string& in) {
    uLongf n = compressBound(in.size());
    std::string out(n, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
                  in.size(), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    out.resize(n);
    return out;
}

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

uint64_t fnv(uint64_t h, const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        h ^= static_cast<uint8_t>(p[i]);
        h *= 0x100000001b3ull;
    }
    return h;
}

#ifndef __EMSCRIPTEN__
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

} // namespace

Recording::Step::Step(double& realDelta) {
    if (stepDepth_++ > 0) return;
    if (mode_ != Mode::Recording || full_) return;
    if (microseconds_) {
        const int64_t us = std::llround(std::max(realDelta, 0.0) * 1e6);
        realDelta = static_cast<double>(us) * 1e-6;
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
        flushSteps();
        events_.push_back(static_cast<char>(RecordKind::StepDt));
        putRaw(events_, realDelta);
        dt_ = realDelta;
    } else {
        ++pendingSteps_;
    }
    ++frames_;
    if (events_.size() > kMaxEventBytes) {
        full_ = true;
        Debug::LogWarning("Recording stopped: more than " + std::to_string(kMaxEventBytes >> 20) +
                          " MiB of input kept");
    }
}

void Recording::flushSteps() {
    if (pendingSteps_ == 0) return;
    events_.push_back(static_cast<char>(RecordKind::StepRun));
    putVarint(events_, pendingSteps_);
    pendingSteps_ = 0;
}

void Recording::start(RecordingHeader header, bool microsecondFrames) {
    stop();
    header_ = std::move(header);
    microseconds_ = microsecondFrames;
    mode_ = Mode::Recording;
}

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
    replayDownloads_.clear();
    replayAds_.clear();
}

void Recording::append(const RecordEvent& e) {
    if (full_) return;
    flushSteps();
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
    e.i[1] = static_cast<int64_t>(Time::frameCount());
    e.i[2] = status;
    e.s = error;
    e.t = body;
    append(e);
}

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

bool Recording::adFill(int network, bool drawn) {
    if (mode_ == Mode::Recording) {
        RecordEvent e;
        e.kind = RecordKind::AdFill;
        e.i[0] = network;
        e.i[1] = drawn;
        append(e);
    } else if (mode_ == Mode::Replaying && !replayAds_.empty()) {
        const RecordEvent e = replayAds_.front();
        replayAds_.pop_front();
        if (e.i[0] == network) return e.i[1] != 0;
        Debug::LogWarning("Replay: an ad decision for another network than recorded; the run has diverged");
    }
    return drawn;
}

std::string Recording::encode() {
    flushSteps();
    const nlohmann::json head = {{"build", header_.build},
                                 {"content", header_.content},
                                 {"seed", header_.seed},
                                 {"startScene", header_.startScene},
                                 {"windowed", header_.windowed},
                                 {"frames", frames_},
                                 {"microsecondFrames", microseconds_}};
    std::string body;
    putBytes(body, head.dump());
    putBytes(body, header_.store);
    putBytes(body, header_.storeWal);
    putBytes(body, header_.settings);
    body += events_;
    std::string out(kMagic, 5);
    putRaw(out, kVersion);
    out += deflateAll(body);
    return out;
}

bool Recording::decode(const std::string& bytes, RecordingData& out, std::string& why) {
    if (bytes.compare(0, 5, kBundleMagic, 5) == 0) {
        std::vector<std::pair<std::string, std::string>> parts;
        if (!decodeBundle(bytes, parts)) {
            why = "a damaged bug-report bundle";
            return false;
        }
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
    h.store = r.bytes();
    h.storeWal = r.bytes();
    h.settings = r.bytes();
    const size_t eventsStart = r.pos;
    double dt = 0;
    int64_t us = 0;
    std::vector<RecordEvent> pending;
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
    out.trailing = std::move(pending);
    out.eventBytes = body.size() - eventsStart;
    return true;
}

void Recording::startReplay(const RecordingData& data) {
    stop();
    header_ = data.header;
    replayDownloads_ = data.downloads;
    replayAds_ = data.adFills;
    mode_ = Mode::Replaying;
}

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
    std::sort(files.begin(), files.end());
    uint64_t h = 0xcbf29ce484222325ull;
    std::string buf; // one buffer for every file, read in one call (a window's start waits for this)
    for (const fs::path& p : files) {
        const std::string rel = fs::relative(p, dir, ec).generic_string();
        h = fnv(h, rel.data(), rel.size() + 1);
        std::ifstream in(p, std::ios::binary | std::ios::ate);
        const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
        buf.resize(size > 0 ? static_cast<size_t>(size) : 0);
        in.seekg(0);
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        buf.resize(static_cast<size_t>(in.gcount()));
        h = fnv(h, buf.data(), buf.size());
    }
    return hex(h);
}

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
    Reader r{bytes, 9};
    while (r.more()) {
        std::string name = r.bytes();
        std::string data = r.bytes();
        if (!r.ok) return false;
        parts.emplace_back(std::move(name), std::move(data));
    }
    return r.ok;
}

} // namespace engine
