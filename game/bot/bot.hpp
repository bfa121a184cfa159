#pragma once
// The bot that plays the game the way a player does: it taps through the front end to the level map,
// picks the first level, plays it to its end, taps the next-level button, and so on through the
// levels. In a level it sees what a player sees (the soldier, the zombies, the targets, the mission's
// places, the HUD) and acts only through the player's inputs (see Pilot) and taps on buttons under the
// rules of a tap on the screen (ScreenPress). Each finished or lost level gives one summary line.
//
// Drive it once before every frame (beforeFrame) from whatever runs the frame loop: the game's
// headless loop (deadzone --bot) or a test. Its choices depend only on what it sees and on its seed,
// so a run with the same seed on the same content repeats exactly.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/bot/pilot.hpp"
#include "game/bot/sight.hpp"
#include "game/bot/world_view.hpp"
#include "platform/ui/ui.hpp"

namespace game::bot {

// How the bot plays: `Expert` sees the whole level and aims to the frame; `Novice` plays like a
// first-time player (NoviceLimits, Sight); `Still` stands still in a level (a losing run).
enum class Skill { Expert, Novice, Still };
const char* skillName(Skill skill);
std::optional<Skill> skillFromName(std::string_view name);

// The hands and eyes of a first-time player.
struct NoviceLimits {
    double reaction = 0.35;  // seconds before a newly seen zombie or target is acted on
    float aimError = 3.0f;   // degrees: each aim is off by up to this much
    float maxTurnRate = 180; // degrees per second
    float fireWithin = 5.0f; // degrees between the gun's line and the target within which it fires
};

struct BotOptions {
    uint64_t seed = 1;
    Skill skill = Skill::Expert;
    NoviceLimits novice;
    int firstLevel = 1;          // the level tapped first on the level map (it must be unlocked)
    int lastLevel = 10;          // stop after this level
    double levelTimeLimit = 400; // game seconds after which a level counts as not finished
    double frameJitter = 0.1;    // the novice's frames vary by up to this fraction (frameDelta)
    bool standStill = false;     // in a level: touch nothing but the panels (losing runs; Skill::Still)
    // How a tap on a button by path is made: the shell's rule of a tap on the screen (an ad or a panel
    // on top keeps it from the button; "Ad/Close" closes the ad), which the game does not link. Without
    // one, a plain press by path (engine::UI::press), which knows no overlays.
    using Press = engine::UI::PressResult (*)(const std::string& path, glm::vec2 screen, std::string* why);
    Press press = nullptr;
    // How Escape is pressed: the shell's navigation, which a recording keeps. Without one, straight
    // to the navigation (engine::UiNavigation::back), which a recording does not see.
    using Back = void (*)(glm::vec2 screen);
    Back back = nullptr;
};

struct LevelResult {
    int level = 0;
    MissionKind mission = MissionKind::Unknown;
    enum class Outcome { Complete, GameOver, TimedOut } outcome = Outcome::TimedOut;
    double seconds = 0; // game seconds from the level's start to its end
    int shots = 0;
    int hits = 0;
    float health = -1; // left at the end (-1: not shown)
    bool finished() const { return outcome == Outcome::Complete; }
    // "level 3 sniper complete 41.2s shots 40 hits 12 health 80"
    std::string line() const;
};

class Bot {
public:
    explicit Bot(BotOptions options = {});

    // Reads the world and sets this frame's inputs and presses. False once the run is over.
    bool beforeFrame();
    // The frame delta to step a headless run with, given the nominal one: the novice plays on frames
    // that vary by up to a tenth, as a window's do (seeded, so a run still repeats); the others on the
    // nominal delta. With the soldier turning a fixed angle per frame, fixed frames would allow only a
    // fixed set of headings, and a far target between two of them could never be hit.
    double frameDelta(double nominal);

    const std::vector<LevelResult>& results() const { return results_; }
    // Every level up to lastLevel was finished.
    bool allFinished() const;
    bool done() const { return done_; }
    // The bot's own log lines (also written to the debug log with the prefix "bot: ").
    const std::vector<std::string>& log() const { return log_; }
    const WorldView& view() const { return view_; }
    const Sight& sight() const { return sight_; }
    const Pilot& pilot() const { return pilot_; }
    Skill skill() const { return options_.skill; }

private:
    enum class Stage { FrontEnd, Starting, Playing, Ended, Done };
    void note(const std::string& text);
    // A tap on a button by path; false (and logged once per path and reason) when it did not act.
    bool tap(const std::string& path);
    // One press through options_.press; false with the reason in `why` when it did not act.
    bool press(const std::string& path, glm::vec2 screen, std::string& why) const;
    void frontEnd(const std::string& scene);
    void startLevel();
    void play();
    void endLevel(LevelResult::Outcome outcome);
    void afterEnd();
    bool closePanels();
    // Works the tutorial's current step; false when no step is showing.
    bool tutorialStep(Orders& orders);
    // This frame's orders: keep clear of zombies, else the mission's plan.
    Orders plan();
    // Backs off from zombies too close for the gun (or takes a hunt's target close by); true when that
    // gave the orders.
    bool keepClear(Orders& orders);
    void planTutorial(Orders& orders);
    void planCar(Orders& orders);
    void planSniper(Orders& orders);
    void planBomb(Orders& orders);
    void planClockOrHunt(Orders& orders);
    // Fights the nearest zombie that threatens, or the given targets; true when aiming.
    bool engage(Orders& orders, const std::vector<Foe>& foes, float range, bool anyDistance);
    void countShots();
    // Walks away from the zombies, staying `avoidRadius` clear of `avoid`.
    void evade(Orders& orders, const glm::vec3& avoid, float avoidRadius,
               std::optional<glm::vec3> toward = std::nullopt);
    // Where a walk towards `want` over the mesh ends (`at`); false when it cannot be walked to.
    bool reachable(const glm::vec3& want, glm::vec3& at);
    // How good a refuge `at` is (ring direction `a`, radians): far from the zombies, room beyond, no
    // deadly places, little turning, on the way to `toward`, outside the danger zone.
    float refugeScore(const glm::vec3& at, float a, const glm::vec3& avoid, float avoidRadius,
                      std::optional<glm::vec3> toward);
    // Where the mission wants the soldier to go next, if anywhere.
    std::optional<glm::vec3> objective() const;
    // What the bot knows of the level: all of it for the expert, what the screen and the radar have
    // shown for the novice.
    bool novice() const { return options_.skill == Skill::Novice; }
    const std::vector<Foe>& zombies() const;
    const std::vector<Foe>& soldiers() const;
    const std::vector<Foe>& dummies() const;
    const std::vector<glm::vec3>& openFinishPoints() const;
    std::optional<glm::vec3> carPosition() const;
    std::optional<glm::vec3> bombSpot() const;
    const Cue* cueFor(std::string_view method) const;
    // Nothing known to do: look round, walk on a little, look again.
    void explore(Orders& orders);

    BotOptions options_;
    WorldView view_;
    Pilot pilot_;
    Sight sight_;
    std::mt19937_64 rng_;
    std::mt19937_64 frameRng_;
    std::vector<LevelResult> results_;
    std::vector<std::string> log_;
    Stage stage_ = Stage::FrontEnd;
    std::string scene_;
    double sceneSince_ = 0;
    double lastTapAt_ = -1;
    std::string lastRefusal_;
    bool done_ = false;
    int nextLevel_ = 1;

    // The level being played.
    LevelResult current_;
    double levelStart_ = 0;
    double endedAt_ = 0;
    float lastGunTimer_ = -1;
    std::vector<int> lastHealth_;
    int tutorialSeen_ = -1;
    double tutorialShownAt_ = 0;
    bool bombRun_ = false;
    glm::vec3 refuge_{0.0f};
    bool haveRefuge_ = false;
    double refugeAt_ = 0;
    bool escaping_ = false;
    double escapingUntil_ = 0;
    bool exploring_ = false;
    bool explored_ = false; // explore() gave this frame's orders
    float lookedRound_ = 0;
    float lastExploreYaw_ = 0;
    float startYaw_ = 0; // the soldier's facing when the level started
    double exploreWalkUntil_ = 0;
    glm::vec3 exploreGoal_{0.0f};
    engine::Ref<engine::GameObject> engaged_;
    // Buffers kept between frames so a frame allocates nothing.
    mutable std::vector<glm::vec3> knownFinish_;
    std::vector<glm::vec3> corners_;
    std::vector<std::pair<float, size_t>> candidates_; // engage(): distance and index of the foes in reach
    double engagedClearAt_ = 0;
};

} // namespace game::bot
