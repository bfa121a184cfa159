/*
 * Keeps one process-wide copy of the ad settings and accepts a file only as a whole. The first
 * call of current() loads the file, and fromJson checks each object's keys before it reads the
 * values, stopping at the first mismatch. The result, or a set of defaults after a failure, stays
 * in a shared slot that set() and reload() change under the same mutex.
 */
#include "ads/mediation/mediation_settings.hpp"

#include <cctype>
#include <initializer_list>
#include <mutex>
#include <set>

#include "platform/core/log.hpp"
#include "platform/core/log_text.hpp"
#include "platform/core/paths.hpp"
#include "platform/data/json_file.hpp"

namespace ads {

namespace {

using nlohmann::json;

// Tests the half-open range from..to; an empty range passes. The caller must have checked the
// length, as s[i] is not bounds-checked here. The cast to unsigned char is required because the
// ctype functions are undefined for negative values other than EOF.
bool allOf(const std::string& s, size_t from, size_t to, int (*pred)(int)) {
    for (size_t i = from; i < to; ++i)
        if (!pred(static_cast<unsigned char>(s[i]))) return false;
    return true;
}
int isUpperHex(int c) {
    return std::isdigit(c) || (c >= 'A' && c <= 'F');
}
int isLowerHex(int c) {
    return std::isdigit(c) || (c >= 'a' && c <= 'f');
}

// "ca-app-pub-" + 16 digits + separator + 10 digits: 38 characters.
bool isAdMobId(const std::string& s, char separator) {
    // The prefix has 11 characters, so the first digits fill positions 11 to 26, the separator is
    // at 27 and the last ten digits run from 28 to 37. The size test comes first and makes all
    // these positions valid.
    static const std::string prefix = "ca-app-pub-";
    return s.size() == 38 && s.compare(0, prefix.size(), prefix) == 0 && allOf(s, 11, 27, ::isdigit) &&
           s[27] == separator && allOf(s, 28, 38, ::isdigit);
}
// Length and letter case go together: 32 characters with lower-case letters are refused, and so
// are 33 with upper-case ones.
bool isTestDevice(const std::string& s) {
    return (s.size() == 32 && allOf(s, 0, 32, isUpperHex)) || (s.size() == 33 && allOf(s, 0, 33, isLowerHex));
}
// "/" network code "/" path: 33 printable characters without blanks.
bool isAdManagerUnit(const std::string& s) {
    if (s.size() != 33 || s[0] != '/') return false;
    // The search starts at 1 to pass over the leading slash. A second slash at position 1 would
    // mean an empty network code, and one at the very end an empty path; both are refused.
    size_t second = s.find('/', 1);
    if (second == std::string::npos || second == 1 || !allOf(s, 1, second, ::isdigit)) return false;
    if (second + 1 >= s.size()) return false;
    for (char c : s)
        if (!std::isgraph(static_cast<unsigned char>(c))) return false;
    return true;
}
bool isHttpPrefix(const std::string& s) {
    return (s.rfind("https://", 0) == 0 || s.rfind("http://", 0) == 0) && s.size() > 8 && s.size() < 1024;
}

// Collects the checks of one document and writes into the caller's error string, which must
// outlive the checker.
struct Checker {
    std::string source;
    std::string& error;
    // Only the first problem is recorded. Returning false in all cases lets a check end with
    // "return fail(...)".
    bool fail(const std::string& path, const std::string& what) {
        if (error.empty()) error = source + ": " + path + ": " + what;
        return false;
    }
    // Accepts exactly the listed keys, looking for unknown ones before missing ones. This has to
    // succeed before the caller uses operator[] on the object, because on a const json that
    // operator requires the key to exist.
    bool object(const json& j, const std::string& path, std::initializer_list<const char*> keys) {
        if (!j.is_object()) return fail(path, "an object");
        std::set<std::string> allowed(keys.begin(), keys.end());
        for (auto& [k, v] : j.items())
            if (!allowed.count(k)) return fail(path + "." + k, "no such key");
        for (auto* k : keys)
            if (!j.contains(k)) return fail(path + "." + k, "a value (missing)");
        return true;
    }
    bool string(const json& j, const std::string& path, bool (*form)(const std::string&), const char* what,
                std::string& out) {
        // The type is tested first, since get<std::string>() throws on a value that is not a
        // string. out is written only when the form matches.
        if (!j.is_string() || !form(j.get<std::string>())) return fail(path, what);
        out = j.get<std::string>();
        return true;
    }
};

bool isBannerStyleUnit(const std::string& s) {
    return isAdMobId(s, '/');
}
bool isAppId(const std::string& s) {
    return isAdMobId(s, '~');
}

// The mutex and the slot are function-local statics, created on first use, so code that runs
// during static initialization can already ask for settings.
std::mutex& mutex() {
    static std::mutex m;
    return m;
}
// An empty optional means the file has not been read yet or was dropped by reload().
std::optional<MediationSettings>& slot() {
    static std::optional<MediationSettings> s;
    return s;
}

} // namespace

std::optional<MediationSettings> MediationSettings::fromJson(const json& doc, const std::string& source,
                                                             std::string& error) {
    // fail() writes only into an empty string, so text left from an earlier call would hide the
    // new error.
    error.clear();
    Checker c{source, error};
    MediationSettings s;
    const char* unitForm = "an AdMob unit id (ca-app-pub-<16 digits>/<10 digits>)";
    const char* deviceForm = "a test-device id (32 upper-case or 33 lower-case hex digits)";
    if (!c.object(doc, "$", {"admob", "nativeTemplate", "stores"})) return std::nullopt;
    const json& admob = doc["admob"];
    if (!c.object(admob, "$.admob", {"sampleUnits", "testDevices"})) return std::nullopt;
    const json& units = admob["sampleUnits"];
    if (!c.object(units, "$.admob.sampleUnits", {"banner", "nativeExpress", "interstitial", "rewardedVideo"}))
        return std::nullopt;
    const std::string up = "$.admob.sampleUnits.";
    // The || chain stops at the first bad value, which is then the one named in the error.
    if (!c.string(units["banner"], up + "banner", isBannerStyleUnit, unitForm, s.sampleUnits.banner) ||
        !c.string(units["nativeExpress"], up + "nativeExpress", isBannerStyleUnit, unitForm,
                  s.sampleUnits.nativeExpress) ||
        !c.string(units["interstitial"], up + "interstitial", isBannerStyleUnit, unitForm,
                  s.sampleUnits.interstitial) ||
        !c.string(units["rewardedVideo"], up + "rewardedVideo", isBannerStyleUnit, unitForm,
                  s.sampleUnits.rewardedVideo))
        return std::nullopt;
    const json& dev = admob["testDevices"];
    if (!c.object(dev, "$.admob.testDevices", {"note5", "lgg2", "s6", "tab", "lgg3", "lgg3b"}))
        return std::nullopt;
    const std::string dp = "$.admob.testDevices.";
    auto& td = s.testDevices;
    if (!c.string(dev["note5"], dp + "note5", isTestDevice, deviceForm, td.note5) ||
        !c.string(dev["lgg2"], dp + "lgg2", isTestDevice, deviceForm, td.lgg2) ||
        !c.string(dev["s6"], dp + "s6", isTestDevice, deviceForm, td.s6) ||
        !c.string(dev["tab"], dp + "tab", isTestDevice, deviceForm, td.tab) ||
        !c.string(dev["lgg3"], dp + "lgg3", isTestDevice, deviceForm, td.lgg3) ||
        !c.string(dev["lgg3b"], dp + "lgg3b", isTestDevice, deviceForm, td.lgg3b))
        return std::nullopt;

    const json& nt = doc["nativeTemplate"];
    if (!c.object(nt, "$.nativeTemplate", {"applicationId", "adUnitId", "template1", "template2"}))
        return std::nullopt;
    if (!c.string(nt["applicationId"], "$.nativeTemplate.applicationId", isAppId,
                  "an AdMob application id (ca-app-pub-<16 digits>~<10 digits>)",
                  s.nativeTemplate.applicationId) ||
        !c.string(nt["adUnitId"], "$.nativeTemplate.adUnitId", isAdManagerUnit,
                  "an ad-manager unit path of 33 characters (/<network code>/<path>)",
                  s.nativeTemplate.adUnitId))
        return std::nullopt;
    for (auto [key, out] : {std::pair{"template1", &s.nativeTemplate.template1},
                            std::pair{"template2", &s.nativeTemplate.template2}}) {
        const json& v = nt[key];
        // The integer test comes first, so 12345678.0 is refused although its value is whole. The
        // range 10000000 to 99999999 guarantees eight digits and fits in 32 bits, which makes the
        // cast below lossless.
        if (!v.is_number_integer() || v.get<long long>() < 10000000 || v.get<long long>() > 99999999)
            return c.fail(std::string("$.nativeTemplate.") + key, "an 8-digit template id"), std::nullopt;
        *out = static_cast<std::int32_t>(v.get<long long>());
    }
    // AdMobNativeAdvance tells its templates apart by these numbers; with equal ids its second
    // branch could never be reached.
    if (s.nativeTemplate.template1 == s.nativeTemplate.template2)
        return c.fail("$.nativeTemplate.template2", "a template id different from template1"), std::nullopt;

    const json& st = doc["stores"];
    if (!c.object(st, "$.stores", {"googlePlayDetailsPrefix", "amazonAppStorePrefix"})) return std::nullopt;
    if (!c.string(st["googlePlayDetailsPrefix"], "$.stores.googlePlayDetailsPrefix", isHttpPrefix,
                  "an http(s) URL prefix", s.stores.googlePlayDetailsPrefix) ||
        !c.string(st["amazonAppStorePrefix"], "$.stores.amazonAppStorePrefix", isHttpPrefix,
                  "an http(s) URL prefix", s.stores.amazonAppStorePrefix))
        return std::nullopt;
    return s;
}

// The relative path doubles as the source name, so errors show the path inside the content folder.
std::optional<MediationSettings> MediationSettings::loadFile(const std::string& relativePath,
                                                             std::string& error) {
    auto doc = engine::readJsonFile(engine::Paths::content(relativePath), relativePath, error, 1u << 20);
    if (!doc) return std::nullopt;
    return fromJson(*doc, relativePath, error);
}

// The returned reference points into the slot, so it must not be kept across set() or reload().
// Loading happens with the mutex held, and the mutex is not recursive: nothing called from
// loadFile may call current().
const MediationSettings& MediationSettings::current() {
    std::lock_guard lock(mutex());
    auto& s = slot();
    if (!s) {
        std::string error;
        std::optional<MediationSettings> parsed = loadFile("settings/mediation.json", error);
        if (parsed) {
            s = std::move(parsed);
        } else {
            engine::Debug::LogError("Mediation settings refused: " + engine::escapeForLog(error));
            // Storing defaults fills the slot, so later calls neither read the file again nor
            // repeat the error. The strings are then empty and both template ids are 0.
            s = MediationSettings{};
        }
    }
    return *s;
}

// Settings passed in here skip the checks of fromJson. If this runs before the first current(),
// the file is not read at all.
void MediationSettings::set(MediationSettings settings) {
    std::lock_guard lock(mutex());
    slot() = std::move(settings);
}

// Reads nothing itself; the next current() loads the file, and can log an error again if it is
// still refused.
void MediationSettings::reload() {
    std::lock_guard lock(mutex());
    slot().reset();
}

} // namespace ads
