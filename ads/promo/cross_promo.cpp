/*
 * Runs the cross-promotion interstitial from feed fetch to tap. A fetch goes through prepare(),
 * which finds the widgets and hides the ad, and setThumb(), which requests the chosen game's
 * picture; complete() sets the network flag. showTovikAds() needs that flag and a finished request
 * in www, and sets shown_, which the StandStill source reads. Closing clears shown_ and starts the
 * next fetch, so a new picture loads while the ad is hidden. saveState() and restoreState() carry
 * the idle, hidden state across a replay checkpoint.
 */
#include "ads/promo/cross_promo.hpp"

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/log_text.hpp"
#include "platform/core/stand_still.hpp"
#include "platform/core/trace.hpp"
#include "platform/services/url_opener.hpp"

namespace ads {

const char* toString(CrossPromoState s) {
    switch (s) {
    case CrossPromoState::Waiting:
        return "Waiting";
    case CrossPromoState::Loading:
        return "Loading";
    case CrossPromoState::Ready:
        return "Ready";
    case CrossPromoState::Shown:
        return "Shown";
    }
    // Reached only by a value outside the enumerators. With no default in the switch, compilers
    // can warn when a new state lacks a case.
    return "?";
}

const PromoFeedComponent::Texts& CrossPromo::texts() const {
    static const Texts t{"CrossPromo", "Tovik Interstitial ERROR: ", "name matched intersitial", false};
    return t;
}

// The quoted names are what data and bindings refer to, so renaming one breaks whatever uses it.
void CrossPromo::reflect(engine::TypeBuilder<CrossPromo>& t) {
    t.template field<std::string>("crossPromoXMLUrlIOS", &CrossPromo::crossPromoXMLUrlIOS)
        .template field<std::string>("crossPromoXMLUrlAndroid", &CrossPromo::crossPromoXMLUrlAndroid)
        .template field<std::string>("crossPromoXMLUrlWeb", &CrossPromo::crossPromoXMLUrlWeb)
        .field("txtTitle", &CrossPromo::txtTitle)
        .field("imgPromo512", &CrossPromo::imgPromo512)
        .method("showTovikAds", &CrossPromo::showTovikAds)
        .method("goPromoGame", &CrossPromo::goPromoGame)
        .method("closePromoGame", &CrossPromo::closePromoGame)
        .method("requestTovikAds", &CrossPromo::requestTovikAds);
}

void CrossPromo::Start() {
    // A restored component already holds its game and picture; fetching here would replace them
    // and depart from the recorded run.
    if (!restored_) startFetch();
}

void CrossPromo::OnEnable() {
    // The handle doubles as the "registered" mark, so a repeated enable adds no second source. The
    // lambda captures this, which is why OnDisable must remove it.
    if (!standStill_) standStill_ = engine::StandStill::addSource([this] { return shown_; });
}

void CrossPromo::OnDisable() {
    engine::StandStill::removeSource(standStill_);
    standStill_ = 0;
}

engine::CanvasGroup* CrossPromo::group() const {
    return gameObject().GetComponent<engine::CanvasGroup>();
}

// The order of the tests matters: until a first fetch completes the answer is Waiting, even with a
// picture request under way. After a close, www keeps the previous finished request until
// setThumb() replaces it, so Ready can be reported while the next feed is still loading.
CrossPromoState CrossPromo::state() const {
    if (!network) return CrossPromoState::Waiting;
    if (shown_) return CrossPromoState::Shown;
    if (!www || !www->isDone()) return CrossPromoState::Loading;
    return CrossPromoState::Ready;
}

// Fetch step 1. Every lookup that can fail comes before the first change, so a run that fails here
// neither hides nor raises anything.
void CrossPromo::prepare() {
    engine::GameObject* parent = gameObject().parentObject();
    engine::Canvas* canv = parent ? parent->GetComponent<engine::Canvas>() : nullptr;
    if (!canv)
        throw FeedError("CrossPromo on '" + gameObject().name + "': the parent object carries no Canvas");
    thisCanv = canv;
    // A reference set in the scene or found by an earlier fetch is kept; the lookup by name runs
    // only while it is empty.
    if (!txtTitle) {
        engine::GameObject* go = engine::GameObject::Find("_t8t_title");
        engine::Text* t = go ? go->GetComponent<engine::Text>() : nullptr;
        if (!t) throw FeedError("CrossPromo: no active object \"_t8t_title\" with a Text");
        txtTitle = t;
    }
    if (!imgPromo512) {
        engine::GameObject* go = engine::GameObject::Find("_promo512");
        engine::RawImage* r = go ? go->GetComponent<engine::RawImage>() : nullptr;
        if (!r) throw FeedError("CrossPromo: no active object \"_promo512\" with a RawImage");
        imgPromo512 = r;
    }
    engine::CanvasGroup* g = group();
    if (!g) throw FeedError("CrossPromo on '" + gameObject().name + "': no CanvasGroup on its object");

    // Above every canvas of the loaded scenes; the list holds this canvas too, so each fetch raises it.
    for (engine::Canvas* c : engine::UI::allCanvases())
        if (c->sortingOrder >= thisCanv->sortingOrder) thisCanv->sortingOrder = c->sortingOrder + 1;
    // The raise above takes one pass: with orders 1, 2 (this canvas) and 7 visited in that
    // sequence, this one goes to 3, then 8.
    thisCanv->setEnabled(false);
    g->alpha = 0.0f;
    shown_ = false;
}

// www is set before the wait, so state() and showTovikAds() see the new request as unfinished at
// once. The local pointer keeps this request alive, and the failure report tied to it, even if www
// is replaced meanwhile.
engine::Task CrossPromo::setThumb() {
    auto request = engine::WebRequest::GetTexture(thumbURL);
    www = request;
    if (txtTitle) txtTitle->text = promoText;
    co_await request;
    reportPictureFailure(*request);
}

void CrossPromo::showTovikAds() {
    if (!network) return;
    if (!www || !www->isDone()) {
        engine::Debug::Log("no ads available");
        return;
    }
    if (thisCanv) thisCanv->setEnabled(true);
    // A failed picture request counts as completed; it shows whatever it yielded (no texture).
    if (imgPromo512) imgPromo512->texture = www->texture();
    if (engine::CanvasGroup* g = group()) g->alpha = 1.0f;
    shown_ = true;
    engine::Trace::event("ad_shown", "network", "CrossPromo", "format", "Interstitial");
}

void CrossPromo::goPromoGame() {
    if (link.empty())
        engine::Debug::LogWarning("CrossPromo: no game chosen yet, nothing to open");
    else if (!engine::UrlOpener::open(link))
        engine::Debug::LogWarning("CrossPromo: store link not opened: " + engine::escapeForLog(link));
    // Runs whether or not the link opened, so a missing or refused link never leaves the ad on
    // screen.
    closePromoGame();
}

void CrossPromo::closePromoGame() {
    // Closing a hidden ad records no event, but still starts a fetch below.
    if (shown_) engine::Trace::event("ad_closed", "network", "CrossPromo", "format", "Interstitial");
    if (engine::CanvasGroup* g = group()) g->alpha = 0.0f;
    if (thisCanv) thisCanv->setEnabled(false);
    shown_ = false;
    startFetch();
}

void CrossPromo::requestTovikAds() {
    startFetch();
}

namespace {

// Picture bytes are rarely valid UTF-8, which JSON text requires, hence hex. Byte 0xAB gives
// digits[10] and digits[11], "ab". The loop variable is unsigned because a negative char would
// index outside the table.
std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Accepts only what toHex() writes: an even length and lowercase digits. "4f" gives 4 * 16 + 15 =
// 79; empty text gives empty bytes and true. On false, out may be partly filled.
bool fromHex(const std::string& text, std::string& out) {
    if (text.size() % 2) return false;
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    out.resize(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<char>(hi * 16 + lo);
    }
    return true;
}

} // namespace

// A running coroutine or download cannot be written as data, so those cases are refused before out
// is touched.
std::string CrossPromo::saveState(nlohmann::json& out) const {
    if (shown_) return "the cross promotion is on screen";
    if (hasRunningCoroutines()) return "the cross promotion is fetching its feed or picture";
    if (www && !www->isDone()) return "the cross promotion's picture is still downloading";
    nlohmann::json picture = nullptr;
    if (www)
        picture = {{"url", www->url()},
                   {"status", www->responseCode()},
                   {"error", www->error()},
                   {"body", toHex(www->text())}};
    // imageShown is true only when the widget holds the current request's texture; a picture left
    // from an earlier game gives false.
    const engine::CanvasGroup* g = group();
    out = {
        {"countAds", countAds},
        {"promoText", promoText},
        {"thumbURL", thumbURL},
        {"link", link},
        {"network", network},
        {"picture", std::move(picture)},
        {"canvas",
         thisCanv ? nlohmann::json{{"sortingOrder", thisCanv->sortingOrder}, {"enabled", thisCanv->enabled()}}
                  : nlohmann::json(nullptr)},
        {"alpha", g ? g->alpha : 1.0f},
        {"title", txtTitle ? nlohmann::json(txtTitle->text) : nlohmann::json(nullptr)},
        {"imageShown", imgPromo512 && www && imgPromo512->texture && imgPromo512->texture == www->texture()}};
    return {};
}

// A missing key or wrong type throws from the JSON library instead of returning a message. After
// either kind of failure the component is partly restored.
std::string CrossPromo::restoreState(const nlohmann::json& st) {
    restored_ = true;
    countAds = st.at("countAds").get<int32_t>();
    promoText = st.at("promoText").get<std::string>();
    thumbURL = st.at("thumbURL").get<std::string>();
    link = st.at("link").get<std::string>();
    network = st.at("network").get<bool>();
    www.reset();
    if (const auto& p = st.at("picture"); !p.is_null()) {
        std::string body;
        if (!fromHex(p.at("body").get<std::string>(), body)) return "the saved picture's bytes do not read";
        www = engine::WebRequest::finished(p.at("url").get<std::string>(), engine::ResponseKind::Picture,
                                           p.at("status").get<long>(), p.at("error").get<std::string>(),
                                           std::move(body));
    }
    if (const auto& c = st.at("canvas"); !c.is_null()) {
        // As the first fetch's preparation found it.
        engine::GameObject* parent = gameObject().parentObject();
        engine::Canvas* canv = parent ? parent->GetComponent<engine::Canvas>() : nullptr;
        if (!canv) return "the cross promotion made again has no canvas";
        thisCanv = canv;
        thisCanv->sortingOrder = c.at("sortingOrder").get<int>();
        thisCanv->setEnabled(c.at("enabled").get<bool>());
    }
    if (engine::CanvasGroup* g = group()) g->alpha = st.at("alpha").get<float>();
    if (const auto& t = st.at("title"); !t.is_null() && txtTitle) txtTitle->text = t.get<std::string>();
    if (st.at("imageShown").get<bool>() && imgPromo512 && www) imgPromo512->texture = www->texture();
    // saveState() refuses while the ad is shown, so a saved state is always a hidden one.
    shown_ = false;
    return {};
}

} // namespace ads
