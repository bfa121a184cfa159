#pragma once
// Fixture for the ad controller's tests: the engine headless, a fresh simulated ad set ticked by the
// frame loop (quiet: no analytics file, nothing closes by itself, short loads that fill), the mediation
// settings from the content folder, and helpers that read the log lines and the recorded client calls
// from a mark onwards.
#include <functional>
#include <string>
#include <vector>

#include "ads/mediation/mediation_settings.hpp"
#include "ads/mediation/merrow_sdk.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/world.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/application.hpp"
#include "support/engine_fixture.hpp"

namespace mediation_test {

inline constexpr const char* kBannerId = "ca-app-pub-1111111111111111/2222222201";
inline constexpr const char* kInterstitialId = "ca-app-pub-1111111111111111/2222222202";
inline constexpr const char* kRewardedId = "ca-app-pub-1111111111111111/2222222203";
inline constexpr const char* kNimboId = "3333301";
inline constexpr const char* kAppLovinKey = "applovin-test-key-0123456789abcdef";
inline constexpr const char* kMoreFun = "https://example.com/more-games";

inline ads::AdSequence sequence(std::vector<ads::AdNetwork> networks, ads::AdNetwork failOver,
                                bool skipFirst) {
    ads::AdSequence s;
    s.adSequence = std::move(networks);
    s.failOver = failOver;
    s.skipFirst = skipFirst;
    return s;
}

inline std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class MediationTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::MainThread::drain();
        ads::MediationSettings::reload();
        engine::Application::setDebugBuild(false);
        engine::Application::setIdentifier("com.studio.deadzone");
        engine::Application::setProductName("Dead Zone");
        sim_ = &engine::AdClients::installSimulated(quietSettings());
        engine::AdClients::setFrameClock([] { return 1.0 / 60.0; });
    }
    void TearDown() override {
        engine::AdClients::reset();
        engine::MainThread::drain();
        EngineTest::TearDown();
    }

    static engine::SimulatedAdsSettings quietSettings() {
        engine::SimulatedAdsSettings s;
        s.analyticsFile = "";
        s.autoCloseSeconds = 0;
        for (auto& n : s.networks) {
            n.delaySeconds = 0.05; // three frames
            n.fillProbability = 1.0;
        }
        return s;
    }

    engine::SimulatedAds& sim() { return *sim_; }

    // Every later load of the network fills (or not) in this order, repeated.
    void setFill(engine::SimNetwork n, std::vector<bool> fills) {
        auto s = sim().settings()[n];
        s.fillSequence = std::move(fills);
        sim().setNetwork(n, s);
    }

    // A controller built in code with the test ids; `configure` runs before its Awake.
    ads::MerrowSdk& makeSdk(const std::function<void(ads::MerrowSdk&)>& configure = {}) {
        engine::World::beginBatch();
        auto& go = engine::GameObject::Create("MerrowSdk");
        auto& sdk = go.AddComponent<ads::MerrowSdk>();
        sdk.gpAdmobBannerID = kBannerId;
        sdk.gpAdmobInterstitialID = kInterstitialId;
        sdk.gpAdmobRewardedID = kRewardedId;
        sdk.gpNimboAdsID = kNimboId;
        sdk.gpApplovinSdkKey = kAppLovinKey;
        sdk.gpMoreFunURL = kMoreFun;
        if (configure) configure(sdk);
        engine::World::endBatch();
        return sdk;
    }

    size_t callMark() { return sim().record().size(); }
    // Recorded client calls ("client.call") from the mark on; events and decisions left out.
    std::vector<std::string> callsSince(size_t mark) {
        std::vector<std::string> out;
        auto entries = sim().record().entries();
        for (size_t i = mark; i < entries.size(); ++i)
            if (entries[i].kind == "call") out.push_back(entries[i].client + "." + entries[i].call);
        return out;
    }
    std::vector<engine::CallEntry> entriesSince(size_t mark, const std::string& call) {
        std::vector<engine::CallEntry> out;
        auto entries = sim().record().entries();
        for (size_t i = mark; i < entries.size(); ++i)
            if (entries[i].kind == "call" && entries[i].client + "." + entries[i].call == call)
                out.push_back(entries[i]);
        return out;
    }

    size_t logMark() { return log->lines().size(); }
    // Information lines of the game from the mark on (the simulated clients' own lines left out).
    std::vector<std::string> linesSince(size_t mark) {
        std::vector<std::string> out;
        auto lines = log->lines();
        for (size_t i = mark; i < lines.size(); ++i)
            if (lines[i].level == engine::LogLevel::Info && lines[i].text.rfind("[ads-sim]", 0) != 0)
                out.push_back(lines[i].text);
        return out;
    }

    // Lets loads finish and takes any shown full-screen ad off the screen.
    void settle(int n = 5) {
        frames(n);
        sim().closeShownAd();
        frames(2);
    }

private:
    engine::SimulatedAds* sim_ = nullptr;
};

} // namespace mediation_test
