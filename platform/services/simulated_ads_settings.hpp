#pragma once
// Settings of the simulated ad clients, read from content/settings/ads_sim.json.
//
// File shape (every key optional; missing keys keep the defaults below):
// {
//   "seed": 1234,                     fill draws, one std::mt19937 per network seeded from this
//   "eventsFromWorkerThread": false,  raise events on a worker thread (posted to the main thread)
//   "autoCloseSeconds": 1.0,          a shown full-screen ad closes by itself after this (headless);
//                                     0 or less: stays until closeShownAd()
//   "recordFile": "",                 stream the call record as JSON lines here ("" = off)
//   "analyticsFile": "analytics.jsonl", analytics events as JSON lines; relative to the user data
//                                     folder; "" = memory only
//   "networks": {
//     "<network>": { "delaySeconds": 1.0,          load time, unscaled seconds
//                    "fill": 0.8 | [true, false],  probability, or a sequence used in turn and repeated
//                    "failureMessage": "No fill",
//                    "rewardAmount": 10, "rewardType": "coins",      (admobRewardedVideo)
//                    "templateId": "12345678",                        (admobNativeTemplate)
//                    "assets": [ {"name": "Image2", "image": {"width": 64, "height": 64,
//                                                             "color": "#rrggbb"}},
//                                {"name": "Headline", "text": "..."} ],  (admobNativeTemplate)
//                    "supported": true, "placements": ["video"]          (nimbo) } } }
// Networks: "admobBanner", "admobNativeExpress", "admobInterstitial", "admobRewardedVideo",
// "admobNativeTemplate", "applovin", "nimbo", "startappSplash". Unknown keys are refused so a typo
// does not silently keep a default.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

enum class SimNetwork {
    AdMobBanner,
    AdMobNativeExpress,
    AdMobInterstitial,
    AdMobRewardedVideo,
    AdMobNativeTemplate,
    AppLovin,
    Nimbo,
    StartAppSplash,
};
constexpr int kSimNetworkCount = 8;

const char* settingsKey(SimNetwork n); // "admobBanner", ...

struct SimAsset {
    std::string name;
    bool isImage = false;
    std::string text;          // text asset
    int width = 0, height = 0; // image asset
    std::uint32_t color = 0;   // image asset, 0xRRGGBB
};

struct SimNetworkSettings {
    double delaySeconds = 1.0;
    double fillProbability = 1.0;   // used when fillSequence is empty
    std::vector<bool> fillSequence; // used in turn, repeated from the start
    std::string failureMessage = "No fill";
    // Rewarded video
    double rewardAmount = 10;
    std::string rewardType = "coins";
    // Native template
    std::string templateId = "12345678";
    std::vector<SimAsset> assets;
    // Nimbo
    bool supported = true;
    std::vector<std::string> placements{"video"};
};

struct SimulatedAdsSettings {
    std::uint32_t seed = 1;
    bool eventsFromWorkerThread = false;
    double autoCloseSeconds = 1.0;
    std::string recordFile;
    std::string analyticsFile = "analytics.jsonl";
    SimNetworkSettings networks[kSimNetworkCount];

    SimulatedAdsSettings(); // fills the per-network defaults
    SimNetworkSettings& operator[](SimNetwork n) { return networks[static_cast<int>(n)]; }
    const SimNetworkSettings& operator[](SimNetwork n) const { return networks[static_cast<int>(n)]; }

    // Parses a settings document. On bad data returns nothing and sets `error` to
    // "<source>: <json path>: <what was expected>".
    static std::optional<SimulatedAdsSettings> fromJson(const nlohmann::json& doc, const std::string& source,
                                                        std::string& error);
    static std::optional<SimulatedAdsSettings> loadFile(const std::string& path, std::string& error);
    // content/settings/ads_sim.json, or the defaults (with an error logged) when it is missing or bad.
    static SimulatedAdsSettings loadDefault();
};

} // namespace engine
