// The ad layer's part of a replay checkpoint. The ad controller lives on over every scene load from the
// main menu on; with its state saved (and the state outside it: the promotions' rotations, the
// simulated clients), a load after the main menu can still be a checkpoint. What cannot be saved makes
// the load no checkpoint, so a replay never starts from a state it does not have.
#include <nlohmann/json.hpp>

#include "ads/mediation/merrow_sdk.hpp"
#include "ads/promo/cross_promo.hpp"
#include "ads/promo/merrow_server_ads.hpp"
#include "ads/promo/promo_banner.hpp"
#include "ads/register.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/recording.hpp"
#include "platform/core/scene.hpp"
#include "platform/services/ad_clients.hpp"

namespace ads {

namespace {

using nlohmann::json;

// A saved state read back, or why not.
std::string parsed(const std::string& text, json& out) {
    out = json::parse(text, nullptr, false);
    return out.is_discarded() ? "its saved state is not JSON" : "";
}

template <class Rotation> json rotationOf() {
    return {Rotation::pickGame, Rotation::classOwnEntryStreak()};
}
template <class Rotation> void setRotation(const json& j) {
    Rotation::pickGame = j.at(0).get<double>();
    Rotation::classOwnEntryStreak() = j.at(1).get<int>();
}

} // namespace

void installReplayState() {
    static bool done = false;
    if (done) return;
    done = true;
    using engine::Recording;

    Recording::addCarrier("MerrowSdk", {[](std::string& out) -> std::string {
                                            MerrowSdk* sdk = nullptr;
                                            for (engine::GameObject* root :
                                                 engine::SceneManager::persistentScene().rootObjects())
                                                if (root->name == "MerrowSdk" && !sdk)
                                                    sdk = root->GetComponent<MerrowSdk>();
                                            if (!sdk) return "no ad controller on the object";
                                            json state;
                                            if (std::string why = sdk->saveState(state); !why.empty())
                                                return why;
                                            out = state.dump();
                                            return {};
                                        },
                                        [](const std::string& text) -> std::string {
                                            json state;
                                            if (std::string why = parsed(text, state); !why.empty())
                                                return why;
                                            return MerrowSdk::restoreState(state);
                                        }});

    // Class-wide: every instance of a promotion class, in any scene, moves the same rotation.
    Recording::addStatePart("promotionRotations",
                            {[](std::string& out) -> std::string {
                                 out = json{{"CrossPromo", rotationOf<CrossPromo>()},
                                            {"PromoBanner", rotationOf<PromoBanner>()},
                                            {"PromoIcon", rotationOf<PromoIcon>()},
                                            {"MerrowServerAds", MerrowServerAds::pickGame}}
                                           .dump();
                                 return {};
                             },
                             [](const std::string& text) -> std::string {
                                 json st;
                                 if (std::string why = parsed(text, st); !why.empty()) return why;
                                 try {
                                     setRotation<CrossPromo>(st.at("CrossPromo"));
                                     setRotation<PromoBanner>(st.at("PromoBanner"));
                                     setRotation<PromoIcon>(st.at("PromoIcon"));
                                     MerrowServerAds::pickGame = st.at("MerrowServerAds").get<double>();
                                 } catch (const json::exception& e) {
                                     return std::string("its saved state does not read: ") + e.what();
                                 }
                                 return {};
                             }});

    // After the controller: its making again called the clients, and this puts them back as they were.
    Recording::addStatePart("adSimulation",
                            {[](std::string& out) -> std::string {
                                 json state = nullptr;
                                 if (const engine::SimulatedAds* sim = engine::AdClients::simulated())
                                     if (std::string why = sim->saveState(state); !why.empty()) return why;
                                 out = state.dump();
                                 return {};
                             },
                             [](const std::string& text) -> std::string {
                                 json state;
                                 if (std::string why = parsed(text, state); !why.empty()) return why;
                                 if (state.is_null()) return {};
                                 engine::AdClients::admob(); // the simulated set, installed if it is not yet
                                 engine::SimulatedAds* sim = engine::AdClients::simulated();
                                 if (!sim) return "the ad clients in use are not simulated";
                                 return sim->restoreState(state);
                             }});
}

} // namespace ads
