/*
 * Turns a JSON document into settings for the simulated ad networks, refusing keys it does not
 * know instead of skipping them. loadDefault reads the content file through loadFile, which parses
 * the text and hands the document to fromJson. That starts from the constructor's defaults and
 * overwrites only what the document names, passing each network's part to parseNetwork. The small
 * checking helpers throw BadSetting at the first bad value, and fromJson turns it into one line of
 * error text, so its caller gets complete settings or none.
 */
#include "platform/services/simulated_ads_settings.hpp"

#include <set>

#include "platform/core/log.hpp"
#include "platform/core/log_text.hpp"
#include "platform/core/paths.hpp"
#include "platform/data/json_file.hpp"

namespace engine {

namespace {

// The order must follow the values of SimNetwork: settingsKey indexes this table by the enum
// value, and fromJson uses a key's position here as the index into the networks.
constexpr const char* kKeys[kSimNetworkCount] = {
    "admobBanner",
    "admobNativeExpress",
    "admobInterstitial",
    "admobRewardedVideo",
    "admobNativeTemplate",
    "applovin",
    "nimbo",
    "startappSplash",
};

// Thrown inside the parser only; turned into the error text by fromJson.
struct BadSetting {
    // Slash-separated place in the document, such as /networks/nimbo/placements/0; empty for the
    // document itself.
    std::string path;
    std::string what;
};

void onlyKeys(const nlohmann::json& obj, const std::string& path, std::set<std::string> allowed) {
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (!allowed.count(it.key())) throw BadSetting{path + "/" + it.key(), "unknown key"};
}

// Returns the same reference it was given, so a check can wrap a lookup without copying; the
// result lives only as long as the document.
const nlohmann::json& object(const nlohmann::json& v, const std::string& path) {
    if (!v.is_object()) throw BadSetting{path, "an object"};
    return v;
}

// Both bounds are allowed, and the negated test also refuses NaN. A fill of 1.5 is refused with "a
// number from 0.000000 to 1.000000", the form std::to_string gives.
double number(const nlohmann::json& v, const std::string& path, double min, double max) {
    if (!v.is_number()) throw BadSetting{path, "a number"};
    double d = v.get<double>();
    if (!(d >= min && d <= max))
        throw BadSetting{path, "a number from " + std::to_string(min) + " to " + std::to_string(max)};
    return d;
}

std::string text(const nlohmann::json& v, const std::string& path) {
    if (!v.is_string()) throw BadSetting{path, "a string"};
    return v.get<std::string>();
}

bool boolean(const nlohmann::json& v, const std::string& path) {
    if (!v.is_boolean()) throw BadSetting{path, "true or false"};
    return v.get<bool>();
}

std::uint32_t parseColor(const std::string& s, const std::string& path) {
    if (s.size() != 7 || s[0] != '#') throw BadSetting{path, "a colour \"#rrggbb\""};
    std::uint32_t c = 0;
    for (size_t i = 1; i < 7; ++i) {
        char ch = s[i];
        int d = (ch >= '0' && ch <= '9')   ? ch - '0'
                : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                           : -1;
        if (d < 0) throw BadSetting{path, "a colour \"#rrggbb\""};
        // Each digit shifts the earlier ones up by four bits: "#3366cc" gives 3, then 3 * 16 + 3 =
        // 51, and ends as 0x3366cc. Six digits fill 24 bits, so the value cannot overflow.
        c = c * 16 + static_cast<std::uint32_t>(d);
    }
    return c;
}

// Writes straight into `n` as it goes, so a throw can leave it half changed; fromJson passes part
// of a local object that it then drops. Every network accepts the same set of keys.
void parseNetwork(const nlohmann::json& v, const std::string& path, SimNetworkSettings& n) {
    object(v, path);
    onlyKeys(v, path,
             {"delaySeconds", "fill", "failureMessage", "rewardAmount", "rewardType", "templateId", "assets",
              "supported", "placements"});
    // Each lookup is guarded by contains, because operator[] on a const JSON object must not be
    // given a missing key.
    if (v.contains("delaySeconds"))
        n.delaySeconds = number(v["delaySeconds"], path + "/delaySeconds", 0, 3600);
    if (v.contains("fill")) {
        const auto& f = v["fill"];
        if (f.is_array()) {
            // An empty list cannot stand for a sequence: drawFill takes an empty fillSequence to
            // mean that the probability decides.
            if (f.empty()) throw BadSetting{path + "/fill", "a non-empty list of true/false"};
            n.fillSequence.clear();
            for (size_t i = 0; i < f.size(); ++i)
                n.fillSequence.push_back(boolean(f[i], path + "/fill/" + std::to_string(i)));
        } else {
            n.fillProbability = number(f, path + "/fill", 0, 1);
            // drawFill prefers a sequence whenever there is one, so an old one has to go for the
            // probability to take effect.
            n.fillSequence.clear();
        }
    }
    if (v.contains("failureMessage")) n.failureMessage = text(v["failureMessage"], path + "/failureMessage");
    if (v.contains("rewardAmount"))
        n.rewardAmount = number(v["rewardAmount"], path + "/rewardAmount", -1e9, 1e9);
    if (v.contains("rewardType")) n.rewardType = text(v["rewardType"], path + "/rewardType");
    if (v.contains("templateId")) n.templateId = text(v["templateId"], path + "/templateId");
    if (v.contains("supported")) n.supported = boolean(v["supported"], path + "/supported");
    if (v.contains("placements")) {
        const auto& p = v["placements"];
        if (!p.is_array()) throw BadSetting{path + "/placements", "a list of strings"};
        // A list in the document replaces the earlier one as a whole; nothing is merged. The same
        // goes for the assets below.
        n.placements.clear();
        for (size_t i = 0; i < p.size(); ++i)
            n.placements.push_back(text(p[i], path + "/placements/" + std::to_string(i)));
    }
    if (v.contains("assets")) {
        const auto& a = v["assets"];
        if (!a.is_array()) throw BadSetting{path + "/assets", "a list of assets"};
        n.assets.clear();
        for (size_t i = 0; i < a.size(); ++i) {
            std::string ap = path + "/assets/" + std::to_string(i);
            object(a[i], ap);
            onlyKeys(a[i], ap, {"name", "image", "text"});
            SimAsset asset;
            if (!a[i].contains("name")) throw BadSetting{ap + "/name", "a string"};
            asset.name = text(a[i]["name"], ap + "/name");
            // Equal answers mean that both keys are present or both are missing, so one test
            // refuses the two cases.
            if (a[i].contains("image") == a[i].contains("text"))
                throw BadSetting{ap, "exactly one of \"image\" and \"text\""};
            if (a[i].contains("text")) {
                asset.text = text(a[i]["text"], ap + "/text");
            } else {
                const auto& img = object(a[i]["image"], ap + "/image");
                onlyKeys(img, ap + "/image", {"width", "height", "color"});
                asset.isImage = true;
                // The range is checked before the cast, which then drops any fraction: 64.9
                // becomes 64, while 0.5 is refused for being below 1.
                asset.width = img.contains("width")
                                  ? static_cast<int>(number(img["width"], ap + "/image/width", 1, 1024))
                                  : 64;
                asset.height = img.contains("height")
                                   ? static_cast<int>(number(img["height"], ap + "/image/height", 1, 1024))
                                   : 64;
                asset.color = img.contains("color")
                                  ? parseColor(text(img["color"], ap + "/image/color"), ap + "/image/color")
                                  : 0x808080;
            }
            n.assets.push_back(std::move(asset));
        }
    }
}

} // namespace

const char* settingsKey(SimNetwork n) {
    return kKeys[static_cast<int>(n)];
}

// These values hold wherever a document is silent, since fromJson starts from an object built
// here. Networks not named keep the defaults of SimNetworkSettings.
SimulatedAdsSettings::SimulatedAdsSettings() {
    (*this)[SimNetwork::AdMobBanner].delaySeconds = 0.5;
    (*this)[SimNetwork::AdMobNativeExpress].delaySeconds = 0.5;
    (*this)[SimNetwork::StartAppSplash].delaySeconds = 0.5;
    auto& native = (*this)[SimNetwork::AdMobNativeTemplate];
    native.assets = {
        {"Image2", true, "", 64, 64, 0x3366cc},
        {"MainImage", true, "", 64, 64, 0xcc6633},
        {"Headline", false, "Test native ad", 0, 0, 0},
    };
}

std::optional<SimulatedAdsSettings>
SimulatedAdsSettings::fromJson(const nlohmann::json& doc, const std::string& source, std::string& error) {
    SimulatedAdsSettings s;
    try {
        object(doc, "");
        onlyKeys(doc, "",
                 {"seed", "eventsFromWorkerThread", "autoCloseSeconds", "recordFile", "analyticsFile",
                  "networks"});
        if (doc.contains("seed"))
            s.seed = static_cast<std::uint32_t>(number(doc["seed"], "/seed", 0, 4294967295.0));
        if (doc.contains("eventsFromWorkerThread"))
            s.eventsFromWorkerThread = boolean(doc["eventsFromWorkerThread"], "/eventsFromWorkerThread");
        // Zero and negative values turn auto-close off, as showFullScreen sets its timer only for
        // a value above 0; the ad then stays until it is closed by other means.
        if (doc.contains("autoCloseSeconds"))
            s.autoCloseSeconds = number(doc["autoCloseSeconds"], "/autoCloseSeconds", -1, 3600);
        if (doc.contains("recordFile")) s.recordFile = text(doc["recordFile"], "/recordFile");
        if (doc.contains("analyticsFile")) s.analyticsFile = text(doc["analyticsFile"], "/analyticsFile");
        if (doc.contains("networks")) {
            const auto& nets = object(doc["networks"], "/networks");
            for (auto it = nets.begin(); it != nets.end(); ++it) {
                int index = -1;
                // Finds the network by its name in kKeys; -1 survives the loop when no name
                // matches, and the document is refused.
                for (int i = 0; i < kSimNetworkCount; ++i)
                    if (it.key() == kKeys[i]) index = i;
                if (index < 0) throw BadSetting{"/networks/" + it.key(), "unknown network"};
                parseNetwork(it.value(), "/networks/" + it.key(), s.networks[index]);
            }
        }
    } catch (const BadSetting& bad) {
        // A bad fill for applovin reads as "<source>: /networks/applovin/fill: expected a number
        // from 0.000000 to 1.000000". The empty path of the document itself is shown as "/".
        error = source + ": " + (bad.path.empty() ? "/" : bad.path) + ": expected " + bad.what;
        return std::nullopt;
    }
    return s;
}

std::optional<SimulatedAdsSettings> SimulatedAdsSettings::loadFile(const std::string& path,
                                                                   std::string& error) {
    std::string text;
    if (readFileText(path, text, 1u << 20) != FileRead::Ok) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    // With exceptions switched off, a syntax error comes back as a discarded value, which has to
    // be tested before the document is used.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        error = path + ": not valid JSON";
        return std::nullopt;
    }
    return fromJson(doc, path, error);
}

// Always returns usable settings: a file that is unreadable, malformed or refused is logged as an
// error and the built-in defaults are used whole, with nothing kept from the file.
SimulatedAdsSettings SimulatedAdsSettings::loadDefault() {
    std::string error;
    auto path = Paths::content("settings/ads_sim.json");
    if (auto s = loadFile(path, error)) return *s;
    // The error can quote keys from the file, so it is escaped before it goes into the log.
    Debug::LogError("Simulated ads settings refused, using defaults: " + escapeForLog(error));
    return SimulatedAdsSettings{};
}

} // namespace engine
