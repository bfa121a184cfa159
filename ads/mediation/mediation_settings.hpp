#pragma once
// Settings of the ad mediation layer that are values of outside parties, not code: the AdMob sample
// units used in debug builds, the test-device identifiers the adapter holds, the native template ad's
// application id, unit and template ids, and the store page URL prefixes. Read from
// content/settings/mediation.json:
//
// {
//   "admob": {
//     "sampleUnits": { "banner": "<38 chars: ca-app-pub-<16 digits>/<10 digits>>",
//                      "nativeExpress": "...", "interstitial": "...", "rewardedVideo": "..." },
//     "testDevices": { "note5": "<32 upper-case hex digits>", "lgg2": "...", "s6": "...",
//                      "tab": "...", "lgg3": "...", "lgg3b": "<33 lower-case hex characters>" }
//   },
//   "nativeTemplate": { "applicationId": "<38 chars: ca-app-pub-<16 digits>~<10 digits>>",
//                       "adUnitId": "</network code/path, 33 characters>",
//                       "template1": <8-digit number>, "template2": <8-digit number> },
//   "stores": { "googlePlayDetailsPrefix": "https://...", "amazonAppStorePrefix": "https://..." }
// }
//
// Every key is required and checked against its form; unknown keys are refused. A refused or missing
// file is refused by scene-check, the content check a publisher runs on every build, so a broken file
// never ships. A game that meets one anyway still starts (a player is not locked out by the ad setup):
// the file is logged as an error once and every value is left empty (requests then carry empty ids and
// no store page opens), so a bad file is noticed and never half-applied.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ads {

struct MediationSettings {
    struct SampleUnits {
        std::string banner, nativeExpress, interstitial, rewardedVideo;
    } sampleUnits;
    struct TestDevices {
        std::string note5, lgg2, s6, tab, lgg3, lgg3b;
    } testDevices;
    struct NativeTemplate {
        std::string applicationId;
        std::string adUnitId;
        std::int32_t template1 = 0;
        std::int32_t template2 = 0;
    } nativeTemplate;
    struct Stores {
        std::string googlePlayDetailsPrefix;
        std::string amazonAppStorePrefix;
    } stores;

    // Parses and checks a document; on bad data returns nothing and sets `error` to
    // "<source>: <json path>: <what was expected>".
    static std::optional<MediationSettings> fromJson(const nlohmann::json& doc, const std::string& source,
                                                     std::string& error);

    // Reads and checks a file of the content folder ("settings/mediation.json"); on a missing, unreadable
    // or refused file returns nothing and sets `error` (naming the file and, for bad data, the JSON path).
    static std::optional<MediationSettings> loadFile(const std::string& relativePath, std::string& error);

    // The settings in use: content/settings/mediation.json, read on first use.
    static const MediationSettings& current();
    // Replaces the settings in use (tests); `reload()` drops them so the file is read again.
    static void set(MediationSettings settings);
    static void reload();
};

} // namespace ads
