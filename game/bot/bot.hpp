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
#include <vector>

#include "game/bot/pilot.hpp"
#include "game/bot/world_view.hpp"

namespace game::bot {

struct BotOptions {
    uint64_t seed = 1;
    int firstLevel = 1;          // the level tapped first on the level map (it must be unlocked)
    int lastLevel = 10;          // stop after this level
    double levelTimeLimit = 400; // game seconds after which a level counts as not finished
    bool standStill = false;     // in a level: touch nothing but the panels (losing runs)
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

    const std::vector<LevelResult>& results() const { return results_; }
    // Every level up to lastLevel was finished.
    bool allFinished() const;
    bool done() const { return done_; }
    // The bot's own log lines (also written to the debug log with the prefix "bot: ").
    const std::vector<std::string>& log() const { return log_; }
    const WorldView& view() const { return view_; }

private:
    enum class Stage { FrontEnd, Starting, Playing, Ended, Done };
    void note(const std::string& text);
    // A tap on a button by path; false (and logged once per path and reason) when it did not act.
    bool tap(const std::string& path);
    void frontEnd(const std::string& scene);
    void startLevel();
    void play();
    void endLevel(LevelResult::Outcome outcome);
    void afterEnd();
    bool closePanels();
    // Works the tutorial's current step; false when no step is showing.
    bool tutorialStep(Orders& orders);
    Orders plan();
    // Fights the nearest zombie that threatens, or the given targets; true when aiming.
    bool engage(Orders& orders, const std::vector<Foe>& foes, float range, bool anyDistance);
    void countShots();
    // Walks away from the zombies, staying `avoidRadius` clear of `avoid`.
    void evade(Orders& orders, const glm::vec3& avoid, float avoidRadius,
               std::optional<glm::vec3> toward = std::nullopt);
    // Where the mission wants the soldier to go next, if anywhere.
    std::optional<glm::vec3> objective() const;

    BotOptions options_;
    WorldView view_;
    Pilot pilot_;
    std::mt19937_64 rng_;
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
    engine::Ref<engine::GameObject> engaged_;
    double engagedClearAt_ = 0;
};

} // namespace game::bot
