// Native custom-template ads (one request, one display step per delivery, click and impression) and
// the StartApp banner reloader over the orientation cases.
#include <gtest/gtest.h>

#include "ads/mediation/admob_native_advance.hpp"
#include "ads/mediation/mediation_settings.hpp"
#include "ads/mediation/startapp_banner_plugin.hpp"
#include "mediation_fixture.hpp"
#include "platform/services/id_mask.hpp"
#include "platform/ui/ui.hpp"

namespace {

using namespace mediation_test;
using engine::SimNetwork;

// ---- Native custom-template ads --------------------------------------------------------------------

class NativeAdTest : public MediationTest {
protected:
    // The next native ad carries this template id, an "Image2" of 8 x 4 pixels, a "MainImage" and a
    // headline, in that order.
    void deliver(const std::string& templateId, bool fills = true) {
        // Starts from the network's current settings, so the fields not set here keep their values
        // when the whole struct is written back at the end. It has to run before the frame that
        // sends the request, which is why the tests call it first.
        auto s = sim().settings()[SimNetwork::AdMobNativeTemplate];
        s.templateId = templateId;
        s.fillSequence = {fills};
        s.failureMessage = "No fill";
        // The two pictures differ in size, 8 x 4 against 2 x 2, so a test can tell from the
        // texture alone which asset was put on screen.
        engine::SimAsset image2;
        image2.name = "Image2";
        image2.isImage = true;
        image2.width = 8;
        image2.height = 4;
        // Copied from image2, so isImage stays true and only the name and the size need changing.
        engine::SimAsset main = image2;
        main.name = "MainImage";
        main.width = main.height = 2;
        engine::SimAsset headline;
        headline.name = "Headline";
        headline.text = "Play now";
        s.assets = {image2, main, headline};
        sim().setNetwork(SimNetwork::AdMobNativeTemplate, s);
    }
    // Builds the picture widget before the ad component and links the two before a frame runs, so
    // the display step finds its target. The returned reference belongs to its game object; tests
    // that only look at the widget can ignore it and use raw.
    ads::AdMobNativeAdvance& makeNative() {
        auto& image = engine::GameObject::Create("NativeImage");
        raw = &image.AddComponent<engine::RawImage>();
        auto& native = engine::GameObject::Create("NativeAd").AddComponent<ads::AdMobNativeAdvance>();
        native.imgMain = raw;
        return native;
    }
    // Gives the configured template id as text, the form that both the simulated ad and the
    // component's TemplateId use. Every n other than 1 yields the second template, so the unknown
    // case must not come through here.
    std::string templ(int n) {
        const auto& t = ads::MediationSettings::current().nativeTemplate;
        return std::to_string(n == 1 ? t.template1 : t.template2);
    }
    // Null until makeNative has run. The widget belongs to its game object, so this pointer must
    // not be deleted or used after that object is gone.
    engine::RawImage* raw = nullptr;
};

// The mark is taken before the component is created, so a client call made during creation would
// also show up in the exact list. One frame has to be enough for initialising, building the loader
// and sending the request.
TEST_F(NativeAdTest, FirstFrameInitialisesAndRequestsOneAdOfTheSecondTemplate) {
    deliver(templ(2));
    const size_t mark = callMark();
    auto& native = makeNative();
    frames(1);
    EXPECT_EQ(callsSince(mark),
              (std::vector<std::string>{"admob.Initialize", "admob.BuildAdLoader", "admob.AdLoader.LoadAd"}));
    const auto& settings = ads::MediationSettings::current().nativeTemplate;
    // The recorded call carries a hash of the id and not the id itself, so the expected side is
    // hashed the same way. The unit id below is compared likewise.
    EXPECT_EQ(entriesSince(mark, "admob.Initialize")[0].args["appId"]["hash"],
              engine::idHash(settings.applicationId));
    auto loader = entriesSince(mark, "admob.BuildAdLoader")[0];
    EXPECT_EQ(loader.args["unit"]["hash"], engine::idHash(settings.adUnitId));
    EXPECT_EQ(loader.args["templateIds"], nlohmann::json::array({native.TemplateId}));
    EXPECT_EQ(native.TemplateId, templ(2));
    // The unit id is logged masked.
    EXPECT_TRUE(log->contains("Ad ID : " + engine::maskedIdForLog(settings.adUnitId)));
    // Goes through every captured line, not just the one with the masked id, because a single line
    // with the full id anywhere would defeat the masking.
    for (const auto& t : log->texts())
        EXPECT_EQ(t.find(settings.adUnitId), std::string::npos) << t;
    // Thirty more frames leave plenty of room for the ad to arrive and be displayed. The total
    // must stay at the one request from the first frame, so neither a passing frame nor a delivery
    // may trigger another.
    frames(30);
    EXPECT_EQ(sim().record().count("admob", "AdLoader.LoadAd"), 1u);
}

// One delivered template and what the display step should make of it.
struct TemplateCase {
    const char* name;
    int which; // 1, 2, or 0 for an unknown template
    // Log lines expected after the template id and the three asset names; empty when the template
    // is unknown.
    std::vector<std::string> tail;
    // Whether the widget ends up with a texture.
    bool shown;
};

class NativeTemplateTest : public NativeAdTest, public ::testing::WithParamInterface<TemplateCase> {};

// The first frame sends the request and the ad arrives in a later one, so the frames stepped after
// the marks hold the whole display step and nothing of the start-up.
TEST_P(NativeTemplateTest, DisplayStepRunsOncePerDelivery) {
    const auto& c = GetParam();
    // The literal has to differ from both configured template ids, otherwise the unknown case
    // would turn into one of the known ones.
    const std::string id = c.which ? templ(c.which) : "55555555";
    deliver(id);
    auto& native = makeNative();
    frames(1);
    const size_t lines = logMark();
    const size_t mark = callMark();
    // Ten frames are far more than one display step needs. Since lines and calls are compared as
    // complete lists, a step that ran again in a later frame would add entries and fail the test.
    frames(10);
    // Whole lines are compared, so the spelling must match the component's output exactly. The
    // asset names follow the order in which deliver listed them.
    std::vector<std::string> expected = {"temlate id : " + id, "available assets name : Image2",
                                         "available assets name : MainImage",
                                         "available assets name : Headline"};
    // For "First" this makes five lines, the four above and "template 1 displayed"; for "Unknown"
    // it stays at four.
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(linesSince(lines), expected);
    // Texture and headline are fetched before the template id is read. An unknown template
    // therefore causes the same four calls, and only the assignment to the widget is left out.
    EXPECT_EQ(callsSince(mark),
              (std::vector<std::string>{"admob.CustomNativeTemplateAd.GetTexture",
                                        "admob.CustomNativeTemplateAd.GetText",
                                        "admob.CustomNativeTemplateAd.GetCustomTemplateId",
                                        "admob.CustomNativeTemplateAd.GetAvailableAssetNames"}));
    EXPECT_EQ(entriesSince(mark, "admob.CustomNativeTemplateAd.GetTexture")[0].args["asset"], "Image2");
    EXPECT_EQ(entriesSince(mark, "admob.CustomNativeTemplateAd.GetText")[0].args["asset"], "Headline");
    // Expected in all three cases, so the headline is kept even when the template is unknown and
    // no picture appears.
    EXPECT_EQ(native.lastHeadline(), "Play now");
    if (c.shown) {
        // Must be an ASSERT, because the following lines read through the texture pointer.
        ASSERT_TRUE(raw->texture);
        EXPECT_EQ(raw->texture->width, 8); // Image2, not MainImage
        EXPECT_EQ(raw->texture->height, 4);
    } else {
        EXPECT_FALSE(raw->texture);
    }
    // The display step lowers the loaded flag again, which fits its four calls turning up just
    // once in ten frames.
    EXPECT_FALSE(native.isAdLoaded());
}

// The generator supplies the last part of each test name, so names in the table must be unique and
// made of letters, digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Templates, NativeTemplateTest,
                         ::testing::Values(TemplateCase{"First", 1, {"template 1 displayed"}, true},
                                           TemplateCase{"Second", 2, {"template 2 displayed"}, true},
                                           TemplateCase{"Unknown", 0, {}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers a tap before and after delivery. Early on, AdClicked has no ad to act on and must make no
// client call at all.
TEST_F(NativeAdTest, TapReportsOneClickOnMainImageAndOneImpression) {
    deliver(templ(1));
    auto& native = makeNative();
    size_t mark = callMark();
    native.AdClicked(); // nothing has arrived yet
    EXPECT_TRUE(callsSince(mark).empty());
    frames(10);
    // Displaying the ad does not report an impression; the tap below does, straight after the
    // click.
    EXPECT_EQ(sim().record().count("admob", "CustomNativeTemplateAd.RecordImpression"), 0u);

    mark = callMark();
    const size_t lines = logMark();
    native.AdClicked();
    EXPECT_EQ(callsSince(mark), (std::vector<std::string>{"admob.CustomNativeTemplateAd.PerformClick",
                                                          "admob.CustomNativeTemplateAd.RecordImpression"}));
    // The click is reported on "MainImage" although the picture on screen comes from "Image2", so
    // the two asset names must not be merged into one.
    EXPECT_EQ(entriesSince(mark, "admob.CustomNativeTemplateAd.PerformClick")[0].args["asset"], "MainImage");
    EXPECT_EQ(linesSince(lines), (std::vector<std::string>{"Clicking on native MainImage"}));
}

// With fills set to false the request is answered by the failure text from deliver. Thirty frames
// without a second LoadAd show that the component gives up after one attempt.
TEST_F(NativeAdTest, LoadFailureIsLoggedAndNeverRetried) {
    deliver(templ(1), false);
    makeNative();
    frames(30);
    EXPECT_TRUE(log->contains("Ad Loader fail event received with message: No fill"));
    EXPECT_EQ(sim().record().count("admob", "AdLoader.LoadAd"), 1u);
    EXPECT_FALSE(raw->texture);
}

// ---- StartApp banner reloader ----------------------------------------------------------------------

using engine::DeviceOrientation;
using engine::ScreenOrientation;

// One turn of the screen. An empty call list means that the frame must pass without touching the
// StartApp client.
struct OrientationStep {
    ScreenOrientation screen;
    std::vector<std::string> calls; // in the frame the screen turns
};

// The device orientation is set once and stays the same for all steps; only the screen orientation
// changes from step to step.
struct OrientationCase {
    const char* name;
    DeviceOrientation device;
    bool bottomBanner, topBanner;
    std::vector<OrientationStep> steps;
};

// A flip asks about each of the two banner positions. With neither banner present, the two
// questions are all that happens.
const std::vector<std::string> kNoBanners = {"startapp.IsBannerExist", "startapp.IsBannerExist"};
const std::vector<std::string> kBottomOnly = {"startapp.IsBannerExist", "startapp.RemoveBanner",
                                              "startapp.AddBanner", "startapp.IsBannerExist"};
// Each banner is removed and added again before the next position is asked about, so the two
// reloads do not interleave.
const std::vector<std::string> kBoth = {"startapp.IsBannerExist", "startapp.RemoveBanner",
                                        "startapp.AddBanner",     "startapp.IsBannerExist",
                                        "startapp.RemoveBanner",  "startapp.AddBanner"};

class StartAppReloadTest : public MediationTest, public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(StartAppReloadTest, ReloadsOnlyInTheFrameOfAFlip) {
    const auto& c = GetParam();
    auto& startApp = engine::AdClients::startApp();
    // These banners are added before the mark, so their AddBanner calls are not counted. Their
    // types differ from the "Automatic" expected later, which tells a reloaded banner from an
    // original one.
    if (c.bottomBanner)
        startApp.AddBanner(engine::StartAppBannerType::Standard, engine::StartAppBannerPosition::Bottom);
    if (c.topBanner)
        startApp.AddBanner(engine::StartAppBannerType::ThreeD, engine::StartAppBannerPosition::Top);
    engine::Application::setDeviceOrientation(c.device);
    // Only a device in LandscapeLeft starts with a landscape screen. FaceUp and LandscapeRight
    // start in Portrait, so the first step of the LandscapeRight case sets the value already
    // there.
    engine::Application::setScreenOrientation(c.device == DeviceOrientation::LandscapeLeft
                                                  ? ScreenOrientation::LandscapeLeft
                                                  : ScreenOrientation::Portrait);
    // Created after both orientations are set, so the component sees the starting position from
    // the outset. The two frames that follow contain no turn and must stay silent.
    engine::GameObject::Create("Banners").AddComponent<ads::StartAppBannerPlugin>();
    const size_t start = callMark();
    frames(2);
    EXPECT_TRUE(callsSince(start).empty());

    for (size_t i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        engine::Application::setScreenOrientation(c.steps[i].screen);
        const size_t mark = callMark();
        frames(1);
        EXPECT_EQ(callsSince(mark), c.steps[i].calls);
        for (const auto& add : entriesSince(mark, "startapp.AddBanner"))
            EXPECT_EQ(add.args["type"], "Automatic");
        // The expected lists hold call names without positions, so this check is what pins the
        // order of bottom first and top second.
        if (c.bottomBanner && c.topBanner && !c.steps[i].calls.empty()) {
            auto adds = entriesSince(mark, "startapp.AddBanner");
            ASSERT_EQ(adds.size(), 2u);
            EXPECT_EQ(adds[0].args["position"], "Bottom");
            EXPECT_EQ(adds[1].args["position"], "Top");
        }
        // The orientation now stays as it is. Silence over three frames proves that the reload
        // belongs to the frame of the flip and is not repeated while the new orientation lasts.
        const size_t later = callMark();
        frames(3);
        EXPECT_TRUE(callsSince(later).empty());
    }
}

// The "UpsideDownAndLandscapeRightAreNoFlips" case also checks what comes after the ignored turns:
// from Portrait, two steps cause no calls, and the third, to LandscapeLeft, still reloads the
// bottom banner.
INSTANTIATE_TEST_SUITE_P(Orientations, StartAppReloadTest,
                         ::testing::Values(OrientationCase{"PortraitToLandscapeAndBack",
                                                           DeviceOrientation::Portrait,
                                                           true,
                                                           false,
                                                           {{ScreenOrientation::LandscapeLeft, kBottomOnly},
                                                            {ScreenOrientation::Portrait, kBottomOnly}}},
                                           OrientationCase{"StartInLandscape",
                                                           DeviceOrientation::LandscapeLeft,
                                                           true,
                                                           false,
                                                           {{ScreenOrientation::Portrait, kBottomOnly},
                                                            {ScreenOrientation::LandscapeLeft, kBottomOnly}}},
                                           OrientationCase{"DeviceFlatNeverReloads",
                                                           DeviceOrientation::FaceUp,
                                                           true,
                                                           true,
                                                           {{ScreenOrientation::LandscapeLeft, {}},
                                                            {ScreenOrientation::Portrait, {}},
                                                            {ScreenOrientation::LandscapeLeft, {}}}},
                                           OrientationCase{"DeviceLandscapeRightNeverReloads",
                                                           DeviceOrientation::LandscapeRight,
                                                           true,
                                                           false,
                                                           {{ScreenOrientation::Portrait, {}},
                                                            {ScreenOrientation::LandscapeLeft, {}}}},
                                           OrientationCase{"UpsideDownAndLandscapeRightAreNoFlips",
                                                           DeviceOrientation::Portrait,
                                                           true,
                                                           false,
                                                           {{ScreenOrientation::PortraitUpsideDown, {}},
                                                            {ScreenOrientation::LandscapeRight, {}},
                                                            {ScreenOrientation::LandscapeLeft, kBottomOnly}}},
                                           OrientationCase{"FlipWithoutBanners",
                                                           DeviceOrientation::Portrait,
                                                           false,
                                                           false,
                                                           {{ScreenOrientation::LandscapeLeft, kNoBanners}}},
                                           OrientationCase{"BottomThenTop",
                                                           DeviceOrientation::Portrait,
                                                           true,
                                                           true,
                                                           {{ScreenOrientation::LandscapeLeft, kBoth}}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
