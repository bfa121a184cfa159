/*
 * Carries one native ad from the AdMob client to a raw image on screen. Start initializes the
 * client and requests the ad, the loader's event stores it and raises adLoaded, and the next
 * Update reads its assets and sets the texture. The stored ad is kept afterwards because AdClicked
 * reports taps on it.
 */
#include "ads/mediation/admob_native_advance.hpp"

#include "ads/mediation/mediation_settings.hpp"
#include "platform/core/log.hpp"
#include "platform/core/log_text.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/id_mask.hpp"

namespace ads {

using namespace engine::admob;

namespace {

// A missing image gives a null texture, which Update passes on to imgMain as it is.
std::shared_ptr<engine::Texture> toTexture(const std::shared_ptr<const AdImage>& image) {
    if (!image) return nullptr;
    auto t = std::make_shared<engine::Texture>();
    t->width = image->width;
    t->height = image->height;
    t->rgba = image->rgba;
    t->source = "native ad asset";
    return t;
}

} // namespace

// TemplateId is built from NATIVE_AD_TEMPLATE_2, which works because members are initialized in
// declaration order and the template ids are declared first.
AdMobNativeAdvance::AdMobNativeAdvance()
    : NATIVE_AD_TEMPLATE_1(MediationSettings::current().nativeTemplate.template1),
      NATIVE_AD_TEMPLATE_2(MediationSettings::current().nativeTemplate.template2),
      AdUnitId(MediationSettings::current().nativeTemplate.adUnitId),
      TemplateId(std::to_string(NATIVE_AD_TEMPLATE_2)), self_(std::make_shared<AdMobNativeAdvance*>(this)) {}

AdMobNativeAdvance::~AdMobNativeAdvance() {
    *self_ = nullptr;
}

void AdMobNativeAdvance::reflect(engine::TypeBuilder<AdMobNativeAdvance>& t) {
    t.field("imgMain", &AdMobNativeAdvance::imgMain).method("AdClicked", &AdMobNativeAdvance::AdClicked);
}

// The client is initialized with the application id before any request is made.
void AdMobNativeAdvance::Start() {
    engine::AdClients::admob().Initialize(MediationSettings::current().nativeTemplate.applicationId);
    adLoaded = false;
    RequestNativeAd();
}

// Only the second template is requested, although Update accepts both. Without a loader the method
// ends early and Update stays idle.
void AdMobNativeAdvance::RequestNativeAd() {
    adLoader_ = engine::AdClients::admob().NewAdLoaderBuilder(AdUnitId).ForCustomNativeAd(TemplateId).Build();
    if (!adLoader_) return;
    // The handlers capture a weak pointer instead of this, so an event that arrives after
    // destruction does nothing.
    std::weak_ptr<AdMobNativeAdvance*> w = self_;
    adLoader_->OnCustomNativeTemplateAdLoaded += [w](std::shared_ptr<CustomNativeTemplateAd> ad) {
        if (auto p = w.lock(); p && *p) (*p)->HandleCustomNativeAdLoaded(std::move(ad));
    };
    adLoader_->OnAdFailedToLoad += [w](const AdFailedToLoadEventArgs& args) {
        if (auto p = w.lock(); p && *p) (*p)->HandleNativeAdFailedToLoad(args);
    };
    adLoader_->LoadAd(AdRequest::Builder().Build());
    // Unit ids are never logged whole.
    engine::Debug::Log("Ad ID : " + engine::maskedIdForLog(adLoader_->AdUnitId()));
}

void AdMobNativeAdvance::HandleCustomNativeAdLoaded(std::shared_ptr<CustomNativeTemplateAd> ad) {
    customNativeTemplateAd = std::move(ad);
    adLoaded = true;
}

// A failure leaves adLoaded false and starts no new request.
void AdMobNativeAdvance::HandleNativeAdFailedToLoad(const AdFailedToLoadEventArgs& args) {
    engine::Debug::Log("Ad Loader fail event received with message: " + engine::escapeForLog(args.Message));
}

void AdMobNativeAdvance::Update() {
    if (!adLoaded) return;
    // Cleared before the work starts, so an early return or an unknown template is not processed
    // again on the next frame.
    adLoaded = false;
    // The local copy keeps this ad alive to the end of the method even if a new one replaces the
    // member.
    auto ad = customNativeTemplateAd;
    if (!ad) return;
    mainImageTexture = toTexture(ad->GetTexture("Image2"));
    headline = ad->GetText("Headline");
    const std::string t = ad->GetCustomTemplateId();
    engine::Debug::Log("temlate id : " + engine::escapeForLog(t));
    for (const auto& name : ad->GetAvailableAssetNames())
        engine::Debug::Log("available assets name : " + engine::escapeForLog(name));
    // Ids are compared as decimal text. An ad with any other template id leaves imgMain unchanged.
    if (t == std::to_string(NATIVE_AD_TEMPLATE_1)) {
        if (imgMain) imgMain->texture = mainImageTexture;
        engine::Debug::Log("template 1 displayed");
    } else if (t == std::to_string(NATIVE_AD_TEMPLATE_2)) {
        engine::Debug::Log("template 2 displayed");
        if (imgMain) imgMain->texture = mainImageTexture;
    }
}

// Depends on the stored ad, not on adLoaded, which Update has already cleared by the time a tap
// comes.
void AdMobNativeAdvance::AdClicked() {
    if (!customNativeTemplateAd) return;
    customNativeTemplateAd->PerformClick("MainImage");
    customNativeTemplateAd->RecordImpression();
    engine::Debug::Log("Clicking on native MainImage");
}

} // namespace ads
