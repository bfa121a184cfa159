/*
 * Carries the player from consent and splash through the menus to the match. Each screen's Start()
 * prepares its scene, and a button handler or a timed coroutine loads the next one. What must
 * outlast a scene goes through the key-value store, Preferences or the static PlayerNumber: the
 * level map, for instance, writes the chosen level to Preferences, and LevelManager reads it in
 * the game scene. The loading screen also works through a list of assets, one per frame, while its
 * timer runs.
 */
#include "game/flow/screens.hpp"

#include <algorithm>
#include <cstring>

#include "game/flow/activity_indicator.hpp"
#include "game/flow/ad_calls.hpp"
#include "game/progress/preferences.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/data/json_file.hpp"
#include "platform/services/application.hpp"
#include "platform/services/url_opener.hpp"
#include "platform/store/key_value_store.hpp"
#include "platform/ui/toast.hpp"

namespace game {

using engine::SceneManager;

// ---- Consent --------------------------------------------------------------------------------------

namespace {
// The scene right after the one that holds `c` in the build list (the consent scene is the first).
int nextBuildIndex(const engine::Component& c) {
    // The persistent scene does not mark a place in the build list, so the active scene stands in
    // for it. With no scene at all the index counts as 0 and the result is 1.
    const engine::Scene* s = c.gameObject().scene();
    if (!s || s->isPersistent()) s = SceneManager::GetActiveScene();
    return (s ? s->buildIndex() : 0) + 1;
}
} // namespace

// A stored 1 skips the screen at once; a missing key reads as 0 and leaves the screen waiting for
// a button.
void PrivacyPolicyController::Start() {
    if (engine::KeyValueStore::Default().GetInt(kPolicyAgreedKey, 0) == 1) {
        gameObject().SetActive(false);
        SceneManager::LoadScene(nextBuildIndex(*this));
    }
}

void PrivacyPolicyController::OnClickPrivayButton() {
    engine::UrlOpener::open(PrivacyPolicyLink);
}

void PrivacyPolicyController::OnClickQuitButton() {
    engine::Application::Quit();
}

// Agreement is only recorded here. MainMenuUI::Start() asks the store whether this key is still
// pending and saves it then, so without that check the consent would stay unsaved until some other
// save.
void PrivacyPolicyController::OnClickContinueButton() {
    SceneManager::LoadScene(nextBuildIndex(*this));
    // Not flushed here: the next progress write (the main menu's visit counter) saves the store.
    engine::KeyValueStore::Default().SetInt(kPolicyAgreedKey, 1);
    gameObject().SetActive(false);
}

void PrivacyPolicyController::reflect(engine::TypeBuilder<PrivacyPolicyController>& t) {
    t.field("PrivacyPolicyLink", &PrivacyPolicyController::PrivacyPolicyLink)
        .method("OnClickPrivayButton", &PrivacyPolicyController::OnClickPrivayButton)
        .method("OnClickQuitButton", &PrivacyPolicyController::OnClickQuitButton)
        .method("OnClickContinueButton", &PrivacyPolicyController::OnClickContinueButton);
}

// ---- Splash ---------------------------------------------------------------------------------------

void SplashScene::Start() {
    // startDialog() is static, so the indicator can start here without a LevelSelection in the
    // scene.
    LevelSelection::startDialog();
    StartCoroutine(lateStart(), "lateStart");
}

engine::Task SplashScene::lateStart() {
    co_await engine::WaitForSeconds(3); // game time
    SceneManager::LoadScene(kSceneMainMenu);
}

// ---- Main menu ------------------------------------------------------------------------------------

void MainMenuUI::Start() {
    AdCalls::ShowBanner();
    srcBtnClick = &gameObject().AddComponent<engine::AudioSource>();
    if (TemporaryLoading) TemporaryLoading->SetActive(false);
    // The level-complete sequence leaves the listener paused.
    engine::AudioListener::setPause(false);
    // The time scale is global, so a paused or slowed match would otherwise carry over into the
    // menu.
    engine::Time::setTimeScale(1);

    auto& prefs = Preferences::Instance();
    // Counted up before the save below, so that a save made for the consent already holds the new
    // number.
    prefs.SetRateUs(prefs.RateUs() + 1);
    // The consent given on this launch is saved with the menu's first opening (the visit counter rides
    // along); an ordinary visit writes nothing to disk.
    if (auto& store = engine::KeyValueStore::Default(); store.isPending(kPolicyAgreedKey)) store.Save();
    const int visits = prefs.RateUs();
    engine::Debug::Log(std::to_string(visits));
    if (visits % 8 == 0) engine::Debug::Log("in rateus");

    if (promoIcon) promoIcon->SetActive(true);
    if (quitButton) {
        const engine::RuntimePlatform p = engine::Application::platform();
        quitButton->SetActive(p == engine::RuntimePlatform::Desktop || p == engine::RuntimePlatform::Editor);
    }
    AdCalls::SetBannerPositionTop();
    AdCalls::ShowBanner();
}

void MainMenuUI::OnGUI() {
    AdCalls::ShowSplashAd();
}

void MainMenuUI::btn_Play() {
    PlaySound();
    SceneManager::LoadScene(kSceneCharacterSelection);
}

void MainMenuUI::btn_More_Fun() {
    PlaySound();
    AdCalls::MoreFun();
}

void MainMenuUI::btn_rate_Now() {
    PlaySound();
    AdCalls::RateUs();
}

void MainMenuUI::btn_Quit() {
    engine::Application::Quit();
}

void MainMenuUI::PlaySound() {
    if (!srcBtnClick) return; // pressed before the menu opened
    srcBtnClick->clip = BtnClickClip;
    srcBtnClick->Play();
}

void MainMenuUI::reflect(engine::TypeBuilder<MainMenuUI>& t) {
    // srcBtnClick is not listed, because Start() creates it at run time.
    t.field("BtnClickClip", &MainMenuUI::BtnClickClip)
        .field("TemporaryLoading", &MainMenuUI::TemporaryLoading)
        .field("promoIcon", &MainMenuUI::promoIcon)
        .field("quitButton", &MainMenuUI::quitButton)
        .method("btn_Play", &MainMenuUI::btn_Play)
        .method("btn_Quit", &MainMenuUI::btn_Quit)
        .method("btn_More_Fun", &MainMenuUI::btn_More_Fun)
        .method("btn_rate_Now", &MainMenuUI::btn_rate_Now)
        .method("PlaySound", &MainMenuUI::PlaySound);
}

// ---- Character selection --------------------------------------------------------------------------

void SelectionHandler::Start() {
    // PlayerNumber is static and keeps its value across scenes. Without the reset the screen would
    // show character 0 while an earlier choice was still the one in force.
    PlayerNumber = 0;
    enableCharacter(0);
}

// Counted from the model children on each call, so adding a character to the scene needs no change
// here. An unset parent gives 0, which previous() and next() treat as nothing to do.
int SelectionHandler::characterCount() const {
    return parentPlayer ? static_cast<int>(parentPlayer->transform().childCount()) : 0;
}

void SelectionHandler::previous() {
    const int count = characterCount();
    if (count == 0) return;
    // Wraps at the front: with three characters, 2 goes to 1, 1 to 0, and 0 to 2.
    PlayerNumber = PlayerNumber <= 0 ? count - 1 : PlayerNumber - 1;
    enableCharacter(PlayerNumber);
}

void SelectionHandler::next() {
    const int count = characterCount();
    if (count == 0) return;
    // Wraps at the end: with three characters, 2 + 1 reaches the count and gives 0.
    PlayerNumber = PlayerNumber + 1 >= count ? 0 : PlayerNumber + 1;
    enableCharacter(PlayerNumber);
}

void SelectionHandler::back() {
    SceneManager::LoadScene(kSceneMainMenu);
}

// Makes no lock check of its own; enableCharacter() clears the button's interactable flag while a
// locked character is shown.
void SelectionHandler::startBtn() {
    SceneManager::LoadScene(kSceneLevelSelection);
}

// Hides every model and panel before showing one pair, so the result does not depend on what was
// visible before. PlayerNumber is not written here: previous() and next() set it first and pass it
// in.
void SelectionHandler::enableCharacter(int characterNo) {
    // Gives null for an unset parent, a negative index or a child that is not there, so a
    // character without a description panel is simply shown without one.
    auto childOf = [](const engine::Ref<engine::GameObject>& parent, int i) -> engine::GameObject* {
        if (!parent || i < 0) return nullptr;
        engine::Transform* c = parent->transform().GetChild(static_cast<size_t>(i));
        return c ? &c->gameObject() : nullptr;
    };
    const int count = characterCount();
    for (int i = 0; i < count; ++i) {
        if (auto* p = childOf(parentPlayer, i)) p->SetActive(false);
        if (auto* s = childOf(parentSpecs, i)) s->SetActive(false);
    }
    if (auto* p = childOf(parentPlayer, characterNo)) p->SetActive(true);
    if (auto* s = childOf(parentSpecs, characterNo)) s->SetActive(true);

    const auto& prefs = Preferences::Instance();
    bool unlocked = true;
    std::string text;
    // Only characters 1 and 2 can be locked, each by its own flag in Preferences, where 0 means
    // locked. Any other number counts as unlocked and leaves the text empty.
    if (characterNo == 1 && prefs.Player1() == 0) {
        unlocked = false;
        text = "Unlocks at level 3";
    } else if (characterNo == 2 && prefs.Player2() == 0) {
        unlocked = false;
        text = "Unlocks at level 7";
    }
    if (startButton) {
        if (auto* b = startButton->GetComponent<engine::Button>()) b->interactable = unlocked;
        // The TapMessage is added the first time a locked character is shown and then reused.
        // Moving on to an unlocked character overwrites its message with the empty text, so the
        // old lock reason does not linger.
        auto* hint = startButton->GetComponent<engine::TapMessage>();
        if (!hint && !unlocked) hint = &startButton->AddComponent<engine::TapMessage>();
        if (hint) hint->message = text;
    }
    if (information) information->text = text;
    // A locked portrait is dimmed under its lock.
    if (auto* p = childOf(parentPlayer, characterNo)) {
        if (auto* image = p->GetComponent<engine::Image>())
            image->color = unlocked ? glm::vec4(1.0f) : glm::vec4(0.32f, 0.32f, 0.36f, 1.0f);
        // The child is named "Lock" here, with a capital, while the level map's buttons use
        // "lock".
        if (engine::Transform* lock = p->transform().Find("Lock")) lock->gameObject().SetActive(!unlocked);
    }
}

void SelectionHandler::reflect(engine::TypeBuilder<SelectionHandler>& t) {
    t.field("parentPlayer", &SelectionHandler::parentPlayer)
        .field("parentSpecs", &SelectionHandler::parentSpecs)
        .field("startButton", &SelectionHandler::startButton)
        .field("information", &SelectionHandler::information)
        .method("previous", &SelectionHandler::previous)
        .method("next", &SelectionHandler::next)
        .method("back", &SelectionHandler::back)
        .method("startBtn", &SelectionHandler::startBtn)
        .method("enableCharacter", &SelectionHandler::enableCharacter);
}

// ---- Level map ------------------------------------------------------------------------------------

void LevelSelection::startDialog() {
    ActivityIndicator::setStyle(ActivityIndicator::Style::Large);
    ActivityIndicator::start();
}

void LevelSelection::Start() {
    AdCalls::ShowBanner();
    srcBtnClick = &gameObject().AddComponent<engine::AudioSource>();
    engine::Time::setTimeScale(1);
    auto& prefs = Preferences::Instance();
    // Both switches act before lockPass() so that it draws the changed progress, and Reset wins if
    // both are set. With 10 buttons UnlockAll stores 9, which opens levels 1 to 9 and leaves level
    // 10 locked.
    if (Reset)
        prefs.Reset();
    else if (UnlockAll)
        prefs.SetLevelUnlock(static_cast<int>(levels.size()) - 1);
    lockPass();
    AdCalls::ShowSequence(0);
}

// Brings each button in line with the stored unlock count, which says how many levels are open
// from the first one on.
void LevelSelection::lockPass() {
    const int unlocked = Preferences::Instance().LevelUnlock();
    for (size_t k = 0; k < levels.size(); ++k) {
        engine::Button* button = levels[k].get();
        if (!button) {
            engine::Debug::LogWarning("LevelSelection: level button " + std::to_string(k + 1) +
                                      " is missing");
            // A gap in the list does not shift the others: index k still stands for level k + 1.
            continue;
        }
        engine::Transform* lockT = button->transform().Find("lock");
        engine::GameObject* lock = lockT ? &lockT->gameObject() : nullptr;
        auto* hint = button->gameObject().GetComponent<engine::TapMessage>();
        // With 3 levels unlocked, k = 0 to 2 are open and k = 3, the button of level 4, is locked
        // and asks for level 3. The comparison is signed because an unlock count of 0 gives -1; as
        // an unsigned number that would be huge and would open every button.
        if (static_cast<long long>(k) > static_cast<long long>(unlocked) - 1) {
            button->setEnabled(false);
            // The renderer dims a button that cannot act; a press says what opens it.
            if (!hint) hint = &button->gameObject().AddComponent<engine::TapMessage>();
            hint->message = "Complete level " + std::to_string(k) + " to unlock";
            // A missing per-level picture falls back to the single lock picture.
            std::shared_ptr<engine::Sprite> picture = lockSprite;
            if (multipleLocks && k < multipleLockSprite.size() && multipleLockSprite[k])
                picture = multipleLockSprite[k];
            // Only the picture changes; whether the lock object is visible is left as the scene
            // has it.
            if (auto* image = lock ? lock->GetComponent<engine::Image>() : nullptr) image->sprite = picture;
        } else {
            button->setEnabled(true);
            if (hint) hint->message.clear();
            if (lock) lock->SetActive(false);
        }
    }
}

// The level must be stored before the game scene starts, since LevelManager::Start() takes it from
// Preferences. The number is not checked here; LevelManager brings one outside its range to the
// nearest level.
void LevelSelection::btnSelectLevel(int levelNum) {
    startDialog();
    Preferences::Instance().SetLevel(levelNum);
    SceneManager::LoadScene(kSceneLoading);
}

void LevelSelection::btn_back() {
    SceneManager::LoadScene(kSceneMainMenu);
}

void LevelSelection::reflect(engine::TypeBuilder<LevelSelection>& t) {
    t.field("BtnClickClip", &LevelSelection::BtnClickClip)
        .field("Reset", &LevelSelection::Reset)
        .field("UnlockAll", &LevelSelection::UnlockAll)
        .field("promoIcon", &LevelSelection::promoIcon)
        .field("levels", &LevelSelection::levels)
        .field("lockSprite", &LevelSelection::lockSprite)
        .field("multipleLocks", &LevelSelection::multipleLocks)
        .field("multipleLockSprite", &LevelSelection::multipleLockSprite)
        .method("btnSelectLevel", &LevelSelection::btnSelectLevel)
        .method("btn_back", &LevelSelection::btn_back);
}

// ---- Loading screen -------------------------------------------------------------------------------

void LoadingScene::Start() {
    // ssss() waits in game time, so a time scale of 0 left from before would keep this screen up
    // for good.
    engine::Time::setTimeScale(1);
    AdCalls::ShowBanner();
    startedAt_ = engine::Time::time();
    collect();
    StartCoroutine(ssss(), "ssss");
}

namespace {
// Asset paths named in a scene or prefab document: pictures, sounds and prefabs.
void assetPaths(const nlohmann::json& j, std::vector<std::string>& out) {
    // Walks the whole document depth first and appends to `out` without removing duplicates.
    // Prefabs are recognised by their key, pictures and sounds by their ending, wherever in the
    // document they stand.
    if (j.is_object()) {
        for (const auto& [key, value] : j.items()) {
            if (key == "prefab" && value.is_string()) out.push_back(value.get<std::string>());
            assetPaths(value, out);
        }
    } else if (j.is_array()) {
        for (const auto& v : j)
            assetPaths(v, out);
    } else if (j.is_string()) {
        const std::string& v = j.get_ref<const std::string&>();
        // The size must exceed the ending's length, so a bare ".png" without a name does not count
        // as a path.
        auto ends = [&](const char* ext) {
            const size_t n = std::strlen(ext);
            return v.size() > n && v.compare(v.size() - n, n, ext) == 0;
        };
        if (!v.empty() && v.front() != '#' && (ends(".png") || ends(".wav"))) out.push_back(v);
    }
}
} // namespace

// Goes from build.json to the game scene's file and from there to the asset paths in it. If either
// step fails, the list stays empty, workDone() gives 1 and the bar follows the clock alone.
void LoadingScene::collect() {
    std::string error;
    auto build = engine::readJsonFile(engine::Paths::content("build.json"), "build.json", error);
    std::string file;
    if (build && build->contains("scenes") && (*build)["scenes"].is_array())
        for (const auto& s : (*build)["scenes"])
            if (s.is_object() && s.value("name", "") == kSceneGamePlay) file = s.value("file", "");
    if (file.empty()) return;
    auto doc = engine::readJsonFile(engine::Paths::content(file), file, error);
    if (!doc) return; // the scene load itself reports what is wrong
    assetPaths(*doc, pending_);
    // unique() drops only neighbouring duplicates, hence the sort. For example b.wav, a.png, b.wav
    // becomes a.png, b.wav, and after the reversal a.png is the first to be popped.
    std::sort(pending_.begin(), pending_.end());
    pending_.erase(std::unique(pending_.begin(), pending_.end()), pending_.end());
    std::reverse(pending_.begin(), pending_.end()); // taken from the back
    total_ = pending_.size();
}

void LoadingScene::Update() {
    // One asset per frame keeps every frame short; prefabs add the assets they name.
    if (!pending_.empty()) {
        // Copied, not referenced, because pop_back() destroys the element.
        const std::string path = pending_.back();
        pending_.pop_back();
        auto ends = [&](const char* ext) {
            const size_t n = std::strlen(ext);
            return path.size() > n && path.compare(path.size() - n, n, ext) == 0;
        };
        if (ends(".png")) {
            if (auto sprite = engine::Sprite::load(path)) sprite->texture();
        } else if (ends(".wav")) {
            engine::AudioClip::load(path);
        } else if (auto prefab = engine::Prefab::load(path)) {
            // The total grows by what the prefab added: if the list goes from 4 to 7 entries,
            // total_ rises by 3. The new paths sit at the back and so load next.
            const size_t before = pending_.size();
            assetPaths(prefab->root, pending_);
            total_ += pending_.size() - before;
        }
        // An asset that failed to load counts as done too; otherwise the bar could not reach the
        // end.
        ++done_;
    }
    // The divisor matches the 3 seconds in ssss(); change both together. After 1.5 seconds this
    // gives 0.5, and the bar stays at half even when all assets are loaded.
    const float waited = static_cast<float>((engine::Time::time() - startedAt_) / 3.0);
    const float shown = std::clamp(std::min(workDone(), waited), 0.0f, 1.0f);
    if (progressBar) progressBar->setFillAmount(shown);
    // The cast cuts the fraction off, so 0.999 reads 99% and 100% appears only with a full bar.
    if (progressLabel)
        progressLabel->text = "Loading " + std::to_string(static_cast<int>(shown * 100.0f)) + "%";
}

float LoadingScene::workDone() const {
    return total_ == 0 ? 1.0f : static_cast<float>(done_) / static_cast<float>(total_);
}

void LoadingScene::reflect(engine::TypeBuilder<LoadingScene>& t) {
    t.field("progressBar", &LoadingScene::progressBar).field("progressLabel", &LoadingScene::progressLabel);
}

engine::Task LoadingScene::ssss() {
    co_await engine::WaitForSeconds(3); // game time
    SceneManager::LoadScene(kSceneGamePlay);
}

} // namespace game
