#pragma once
// The front-end screens, one controlling component per scene: consent, splash, main menu, character
// selection, level map and loading screen. Each acts on its scene's first frame (Start) and through
// its button handlers; none keeps state across scenes except the store, Preferences and
// SelectionHandler::PlayerNumber.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.hpp"
#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/data/assets.hpp"
#include "platform/data/registry.hpp"
#include "platform/ui/ui.hpp"

namespace game {

// Scene names loaded by name.
inline constexpr const char* kSceneMainMenu = "MainMenu";
inline constexpr const char* kSceneCharacterSelection = "CharacterSelection";
inline constexpr const char* kSceneLevelSelection = "LevelSelection";
inline constexpr const char* kSceneLoading = "LoadingScene";
inline constexpr const char* kSceneGamePlay = "GamePlay";

// Store entry of the privacy consent: 1 once accepted, anything else (or missing) means not accepted.
inline constexpr const char* kPolicyAgreedKey = "PolicyAgreed";

// Consent screen, on the first scene of the build list. Hides its own object when consent is given.
class PrivacyPolicyController : public engine::Component {
public:
    std::string PrivacyPolicyLink; // the publisher's privacy-policy page (a setting of the scene)

    void Start() override;
    void OnClickPrivayButton();
    void OnClickQuitButton();
    void OnClickContinueButton();
    static void reflect(engine::TypeBuilder<PrivacyPolicyController>& t);
};

// Splash screen: starts the activity indicator, then loads "MainMenu" after 3 seconds of game time.
class SplashScene : public engine::Component {
public:
    void Start() override;
    static void reflect(engine::TypeBuilder<SplashScene>&) {}

private:
    engine::Task lateStart();
};

class MainMenuUI : public engine::Component {
public:
    std::shared_ptr<engine::AudioClip> BtnClickClip;
    engine::Ref<engine::GameObject> TemporaryLoading; // hidden when the menu opens
    engine::Ref<engine::GameObject> promoIcon;        // activated when the menu opens
    engine::Ref<engine::AudioSource> srcBtnClick;     // added to the menu's object when it opens
    engine::Ref<engine::GameObject> quitButton;       // shown on desktop platforms only

    void Start() override;
    void OnGUI() override;
    void btn_Play();
    void btn_More_Fun();
    void btn_rate_Now();
    void btn_Quit(); // desktop only: the button is hidden on phones
    void PlaySound();
    static void reflect(engine::TypeBuilder<MainMenuUI>& t);
};

class SelectionHandler : public engine::Component {
public:
    engine::Ref<engine::GameObject> parentPlayer; // children: the character models, in character order
    engine::Ref<engine::GameObject> parentSpecs;  // children: the matching description panels
    engine::Ref<engine::GameObject> startButton;  // carries the start Button
    engine::Ref<engine::Text> information;        // lock text under the character
    // A locked character's portrait is dimmed and its child "Lock" shown; the start button's
    // TapMessage carries the lock text, so pressing it says why it does not go on.

    // Chosen character, 0-based; memory only. Reset to 0 each time the selection screen opens; read by
    // the game scene to pick the player's model.
    inline static int PlayerNumber = 0;

    void Start() override;
    void previous();
    void next();
    void back();
    void startBtn();
    // Shows character `characterNo` with its panel and sets the start button and the lock text.
    void enableCharacter(int characterNo);
    static void reflect(engine::TypeBuilder<SelectionHandler>& t);

private:
    int characterCount() const;
};

class LevelSelection : public engine::Component {
public:
    std::shared_ptr<engine::AudioClip> BtnClickClip;
    engine::Ref<engine::AudioSource> srcBtnClick;    // added when the map opens; nothing plays through it
    bool Reset = false;                              // developer switch: erase all progress on open
    bool UnlockAll = false;                          // developer switch: unlock all levels but the last
    engine::Ref<engine::GameObject> promoIcon;       // held, not used
    std::vector<engine::Ref<engine::Button>> levels; // button k starts level k + 1; child "lock" has an Image
    std::shared_ptr<engine::Sprite> lockSprite;
    bool multipleLocks = false; // locked button k shows multipleLockSprite[k] instead of lockSprite
    std::vector<std::shared_ptr<engine::Sprite>> multipleLockSprite;

    void Start() override;
    void btnSelectLevel(int levelNum); // 1-based level number
    void btn_back();
    // Large-style activity indicator, started (and never stopped by the game).
    static void startDialog();
    static void reflect(engine::TypeBuilder<LevelSelection>& t);

private:
    void lockPass();
};

// Loading screen: time scale 1, banner, then "GamePlay" after 3 seconds of game time. Meanwhile it
// reads the game scene's file and loads the pictures, sounds and prefabs it names into the asset
// caches, one per frame, so the game scene's own load finds them ready. The bar shows the smaller of
// the work done and the wait passed; what is not loaded by then loads with the scene.
class LoadingScene : public engine::Component {
public:
    engine::Ref<engine::Image> progressBar; // Filled image, fillAmount 0..1
    engine::Ref<engine::Text> progressLabel;

    void Start() override;
    void Update() override;
    // Fraction of the game scene's assets loaded so far (1 once all are, or when there are none).
    float workDone() const;
    static void reflect(engine::TypeBuilder<LoadingScene>& t);

private:
    engine::Task ssss();
    void collect();
    std::vector<std::string> pending_; // asset paths still to load, in file order
    size_t total_ = 0;
    size_t done_ = 0;
    double startedAt_ = 0;
};

} // namespace game
