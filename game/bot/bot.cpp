#include "game/bot/bot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/bot/tuning.hpp"
#include "game/flow/briefing.hpp"
#include "game/flow/game_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/core/roster.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/stand_still.hpp"
#include "platform/core/time.hpp"
#include "platform/core/transform.hpp"
#include "platform/nav/nav_mesh.hpp"
#include "platform/services/ad_clients.hpp"
#include "platform/services/application.hpp"
#include "platform/services/simulated_ads.hpp"
#include "platform/ui/navigation.hpp"
#include "platform/ui/ui.hpp"

namespace game::bot {

using engine::GameObject;

namespace {

float radians(float degrees) {
    return static_cast<float>(degrees * M_PI / 180.0);
}

// A point `distance` from `from` along the yaw `a` (radians, 0 along +Z).
glm::vec3 along(const glm::vec3& from, float a, float distance) {
    return from + glm::vec3(std::sin(a), 0, std::cos(a)) * distance;
}

glm::vec3 nearestPoint(const std::vector<glm::vec3>& points, const glm::vec3& from) {
    glm::vec3 best = points.front();
    for (const glm::vec3& p : points)
        if (flatDistance(p, from) < flatDistance(best, from)) best = p;
    return best;
}

const char* outcomeName(LevelResult::Outcome o) {
    switch (o) {
    case LevelResult::Outcome::Complete:
        return "complete";
    case LevelResult::Outcome::GameOver:
        return "game-over";
    case LevelResult::Outcome::TimedOut:
        break;
    }
    return "timed-out";
}

bool shown(const engine::Ref<GameObject>& go) {
    return go && go->activeInHierarchy();
}

// The first button under a panel that is switched on, as a path to tap.
std::string buttonUnder(GameObject& panel) {
    if (panel.GetComponent<engine::Button>() && panel.activeInHierarchy()) return panel.path();
    for (engine::Transform* child : panel.transform().children()) {
        GameObject& go = child->gameObject();
        if (!go.activeInHierarchy()) continue;
        if (std::string p = buttonUnder(go); !p.empty()) return p;
    }
    return {};
}

// The path of an active button named "Close" under the object, or empty.
std::string closeButtonUnder(GameObject& go) {
    for (engine::Transform* child : go.transform().children()) {
        GameObject& c = child->gameObject();
        if (!c.activeInHierarchy()) continue;
        if (c.name == "Close" && c.GetComponent<engine::Button>()) return c.path();
        if (std::string p = closeButtonUnder(c); !p.empty()) return p;
    }
    return {};
}

} // namespace

std::string LevelResult::line() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "level %d %s %s %.1fs shots %d hits %d health %.0f", level,
                  missionName(mission), outcomeName(outcome), seconds, shots, hits, health);
    return buf;
}

const char* skillName(Skill skill) {
    switch (skill) {
    case Skill::Expert:
        return "expert";
    case Skill::Novice:
        return "novice";
    case Skill::Still:
        break;
    }
    return "still";
}

std::optional<Skill> skillFromName(std::string_view name) {
    for (Skill s : {Skill::Expert, Skill::Novice, Skill::Still})
        if (name == skillName(s)) return s;
    return std::nullopt;
}

namespace {

PilotLimits limitsOf(const BotOptions& o) {
    PilotLimits l;
    if (o.skill != Skill::Novice) return l;
    l.maxTurnRate = o.novice.maxTurnRate;
    l.aimError = o.novice.aimError;
    l.fireWithin = o.novice.fireWithin;
    l.speedKeys = false;
    l.fireAtWill = false;
    return l;
}

SightLimits sightOf(const BotOptions& o) {
    SightLimits l;
    l.reaction = o.novice.reaction;
    return l;
}

} // namespace

Bot::Bot(BotOptions options)
    : options_(options), pilot_(options.seed, limitsOf(options)), sight_(sightOf(options)),
      rng_(options.seed), frameRng_(options.seed ^ 0x5eedf00dULL), nextLevel_(options.firstLevel) {
    if (options_.skill == Skill::Still) options_.standStill = true;
}

double Bot::frameDelta(double nominal) {
    if (!novice() || options_.frameJitter <= 0) return nominal;
    std::uniform_real_distribution<double> vary(-options_.frameJitter, options_.frameJitter);
    return nominal * (1.0 + vary(frameRng_));
}

const std::vector<Foe>& Bot::zombies() const {
    return novice() ? sight_.zombies() : view_.zombies();
}

const std::vector<Foe>& Bot::soldiers() const {
    return novice() ? sight_.soldiers() : view_.soldiers();
}

const std::vector<Foe>& Bot::dummies() const {
    return novice() ? sight_.dummies() : view_.dummies();
}

const std::vector<glm::vec3>& Bot::openFinishPoints() const {
    if (!novice()) return view_.openFinishPoints();
    knownFinish_.clear();
    for (const glm::vec3& p : view_.openFinishPoints())
        if (sight_.knowsPlace(p)) knownFinish_.push_back(p);
    return knownFinish_;
}

std::optional<glm::vec3> Bot::carPosition() const {
    const auto car = view_.carPosition();
    return car && (!novice() || sight_.knowsPlace(*car)) ? car : std::nullopt;
}

std::optional<glm::vec3> Bot::bombSpot() const {
    const auto spot = view_.bombSpot();
    return spot && (!novice() || sight_.knowsPlace(*spot)) ? spot : std::nullopt;
}

const Cue* Bot::cueFor(std::string_view method) const {
    const Cue* c = view_.cueFor(method);
    if (!c || !novice() || c->kind != Cue::Kind::Place) return c;
    return c->object && sight_.knowsPlace(c->object->transform().position()) ? c : nullptr;
}

void Bot::explore(Orders& o) {
    // Look round once (at the pace the pilot turns), then walk a few seconds one way, and look again.
    const double now = engine::Time::time();
    const glm::vec3 pos = view_.playerPosition();
    const float yaw = view_.playerYaw();
    explored_ = true;
    if (!exploring_) {
        exploring_ = true;
        lookedRound_ = 0;
        exploreWalkUntil_ = 0;
        note("looking round");
    } else {
        lookedRound_ += std::fabs(yawDifference(lastExploreYaw_, yaw));
    }
    lastExploreYaw_ = yaw;
    if (now < exploreWalkUntil_ && view_.canMove()) {
        o.walkTo = exploreGoal_;
        o.arriveRadius = Tuning::wanderArrive;
        return;
    }
    if (lookedRound_ < Tuning::lookRound || !view_.canMove()) {
        o.aimAt = along(pos, radians(yaw + 90.0f), Tuning::lookAhead);
        return;
    }
    // The level lies ahead of where the soldier started: walk into it.
    std::uniform_real_distribution<float> way(-Tuning::wanderCone, Tuning::wanderCone);
    exploreGoal_ = along(pos, radians(startYaw_ + way(rng_)), Tuning::wanderDistance);
    exploreWalkUntil_ = now + Tuning::wanderFor;
    lookedRound_ = 0;
    o.walkTo = exploreGoal_;
}

bool Bot::allFinished() const {
    if (results_.empty()) return false;
    for (const LevelResult& r : results_)
        if (!r.finished()) return false;
    return results_.back().level >= options_.lastLevel;
}

void Bot::note(const std::string& text) {
    // Lines in a level carry the level's game time; the front end has none (its pace follows the
    // ads and downloads, the levels do not).
    std::string line = text;
    if (stage_ == Stage::Playing || stage_ == Stage::Ended) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "[%d %.2f] ", current_.level, engine::Time::time() - levelStart_);
        line = stamp + text;
    }
    log_.push_back(line);
    engine::Debug::Log("bot: " + text);
}

bool Bot::press(const std::string& path, glm::vec2 screen, std::string& why) const {
    const engine::UI::PressResult result =
        options_.press ? options_.press(path, screen, &why) : engine::UI::press(path);
    if (result != engine::UI::PressResult::Pressed && why.empty()) why = engine::UI::describe(result);
    return result == engine::UI::PressResult::Pressed;
}

bool Bot::tap(const std::string& path) {
    const double now = engine::Time::unscaledTime();
    if (lastTapAt_ >= 0 && now - lastTapAt_ < Tuning::tapEvery) return false;
    lastTapAt_ = now;
    const glm::vec2 screen{static_cast<float>(engine::Application::screenWidth()),
                           static_cast<float>(engine::Application::screenHeight())};
    std::string why;
    if (press(path, screen, why)) {
        note("tap " + path);
        lastRefusal_.clear();
        return true;
    }
    const std::string refusal = path + ": " + why;
    if (refusal != lastRefusal_) note("tap refused " + refusal);
    lastRefusal_ = refusal;
    // Something drawn on top (a full-screen promotion, a panel): close it the way a player would,
    // with the Close button of the panel that covers the button.
    static const std::string kCovered = "covered by ";
    if (why.rfind(kCovered, 0) == 0)
        if (GameObject* cover = GameObject::FindByPathIncludingInactive(why.substr(kCovered.size())))
            for (GameObject* up = cover; up;
                 up = up->transform().parent() ? &up->transform().parent()->gameObject() : nullptr)
                if (const std::string close = closeButtonUnder(*up); !close.empty()) {
                    if (press(close, screen, why)) note("tap " + close);
                    break;
                }
    return false;
}

bool Bot::beforeFrame() {
    if (done_) return false;
    const engine::Scene* active = engine::SceneManager::GetActiveScene();
    const std::string scene = active && !engine::SceneManager::hasPendingLoad() ? active->name() : "";
    if (scene != scene_) {
        scene_ = scene;
        sceneSince_ = engine::Time::unscaledTime();
        if (stage_ == Stage::Playing || stage_ == Stage::Starting) {
            // Left the level without seeing its end.
            if (stage_ == Stage::Playing) endLevel(LevelResult::Outcome::TimedOut);
        }
        if (stage_ != Stage::Done) stage_ = Stage::FrontEnd;
        Pilot::release();
    }
    if (scene.empty()) return true;

    // A full-screen ad covers everything: close it as a player would.
    if (auto* ads = engine::AdClients::simulated(); ads && ads->currentlyShowing()) {
        Pilot::release();
        tap("Ad/Close");
        return !done_;
    }
    // The publisher's own interstitial stands the game still too: Escape closes it, as a player's.
    if (engine::StandStill::covered()) {
        Pilot::release();
        const double now = engine::Time::unscaledTime();
        if (lastTapAt_ < 0 || now - lastTapAt_ >= Tuning::tapEvery) {
            lastTapAt_ = now;
            const glm::vec2 screen{static_cast<float>(engine::Application::screenWidth()),
                                   static_cast<float>(engine::Application::screenHeight())};
            if (options_.back)
                options_.back(screen);
            else
                engine::UiNavigation::back(screen);
            note("escape from a full-screen promotion");
        }
        return !done_;
    }

    switch (stage_) {
    case Stage::FrontEnd:
        if (scene == "GamePlay") {
            if (engine::Time::unscaledTime() - sceneSince_ >= Tuning::levelSettle) startLevel();
        } else {
            frontEnd(scene);
        }
        break;
    case Stage::Starting:
    case Stage::Playing:
        play();
        break;
    case Stage::Ended:
        afterEnd();
        break;
    case Stage::Done:
        break;
    }
    return !done_;
}

void Bot::frontEnd(const std::string& scene) {
    if (engine::Time::unscaledTime() - sceneSince_ < Tuning::frontEndPause) return;
    if (scene == "PrivacyPolicy")
        tap("PrivacyPolicy/Continue");
    else if (scene == "MainMenu")
        tap("MainMenu/Play");
    else if (scene == "CharacterSelection")
        tap("Selection/Start");
    else if (scene == "LevelSelection")
        tap("LevelSelection/LevelMap/Level" + std::to_string(nextLevel_));
}

void Bot::startLevel() {
    view_.beginLevel();
    pilot_.reset();
    sight_.reset();
    sight_.prepare(view_);
    candidates_.reserve(view_.foeCount());
    knownFinish_.reserve(view_.finishPoints().size());
    corners_.reserve(Pilot::kMaxCorners);
    exploring_ = false;
    startYaw_ = view_.playerYaw();
    current_ = LevelResult{};
    current_.level = view_.level();
    current_.mission = view_.mission();
    levelStart_ = engine::Time::time();
    lastGunTimer_ = -1;
    lastHealth_.clear();
    tutorialSeen_ = -1;
    bombRun_ = false;
    haveRefuge_ = false;
    escaping_ = false;
    escapingUntil_ = 0;
    stage_ = Stage::Playing;
    char buf[160];
    std::snprintf(buf, sizeof buf, "level %d: %s, %zu zombies, %zu targets%s", current_.level,
                  missionName(current_.mission), view_.zombies().size(), view_.soldiers().size(),
                  view_.player() ? "" : ", no soldier");
    note(buf);
}

void Bot::countShots() {
    // The gun's timer falling back marks a shot.
    if (const float t = view_.gunTimer(); t >= 0) {
        if (lastGunTimer_ >= 0 && t + 1e-6f < lastGunTimer_) ++current_.shots;
        lastGunTimer_ = t;
    }
    size_t i = 0;
    auto scan = [&](const std::vector<Foe>& foes) {
        for (const Foe& f : foes) {
            if (i >= lastHealth_.size()) lastHealth_.push_back(f.health);
            if (f.health < lastHealth_[i]) ++current_.hits;
            lastHealth_[i] = f.health;
            ++i;
        }
    };
    scan(view_.zombies());
    scan(view_.soldiers());
}

void Bot::play() {
    const GameManager* gm = GameManager::Instance.get();
    const bool won = gm && (shown(gm->pnLevelComplete) || (gm->isCompleted && !gm->isOver));
    const bool lost = gm && !won && (shown(gm->pnGameOver) || (gm->isOver && !gm->isCompleted));
    if (!view_.refresh()) {
        Pilot::release();
        if (!won && !lost) return;
    }
    if (novice()) sight_.update(view_, engine::Time::time());
    countShots();
    current_.health = view_.health();
    if (won || lost) {
        endLevel(won ? LevelResult::Outcome::Complete : LevelResult::Outcome::GameOver);
        return;
    }
    if (engine::Time::time() - levelStart_ > options_.levelTimeLimit) {
        endLevel(LevelResult::Outcome::TimedOut);
        return;
    }
    if (closePanels()) {
        Pilot::release();
        return;
    }
    if (options_.standStill) {
        Pilot::release();
        return;
    }
    explored_ = false;
    Orders orders = plan();
    // A first-time player who sees nothing to do looks for it (the tutorial's panels say what to do).
    if (novice() && !orders.walkTo && !orders.aimAt && !view_.tutorialPanel()) explore(orders);
    if (!explored_) exploring_ = false;
    pilot_.drive(view_, orders, engine::Time::time());
}

bool Bot::closePanels() {
    // The mission briefing stops the game: read it and close it.
    // (Found first, tapped after: a tap may make or destroy components.)
    GameObject* briefing = nullptr;
    engine::Roster<MissionUI>::forEach([&](const MissionUI& ui) {
        GameObject* panel = ui.panelMission.get();
        if (!briefing && panel && panel->activeInHierarchy() && ui.gameObject().activeInHierarchy())
            briefing = panel;
    });
    if (!briefing) return false;
    if (const std::string close = buttonUnder(*briefing); !close.empty()) tap(close);
    return true;
}

void Bot::endLevel(LevelResult::Outcome outcome) {
    Pilot::release();
    pilot_.endSlowMotion(view_);
    current_.outcome = outcome;
    current_.seconds = engine::Time::time() - levelStart_;
    results_.push_back(current_);
    note(current_.line());
    endedAt_ = engine::Time::unscaledTime();
    stage_ = Stage::Ended;
    nextLevel_ = current_.level + 1;
    if (!current_.finished() || current_.level >= options_.lastLevel) {
        stage_ = Stage::Done;
        done_ = true;
    }
}

void Bot::afterEnd() {
    if (engine::Time::unscaledTime() - endedAt_ < Tuning::afterEnd) return;
    const GameManager* gm = GameManager::Instance.get();
    if (gm && gm->nextButton) tap(gm->nextButton->path());
}

bool Bot::engage(Orders& o, const std::vector<Foe>& foes, float range, bool anyDistance) {
    const glm::vec3 pos = view_.playerPosition();
    const double now = engine::Time::time();
    // Those in reach, and the one being fought among them.
    candidates_.clear();
    const Foe* engaged = nullptr;
    for (size_t i = 0; i < foes.size(); ++i) {
        const Foe& f = foes[i];
        if (!f.alive) continue;
        const float d = flatDistance(f.position, pos);
        if (!anyDistance && d > range) continue;
        if (f.object.get() == engaged_.get())
            engaged = &f;
        else
            candidates_.emplace_back(d, i);
    }
    const Foe* best = nullptr;
    // Stay on the target being fought while it is up and only briefly out of the line of fire.
    if (engaged) {
        if (view_.clearShot(engaged->position, engaged->object.get())) engagedClearAt_ = now;
        if (now - engagedClearAt_ < Tuning::engagedGrace) best = engaged;
    }
    // Otherwise the nearest in the line of fire (the first in the list among equals): nearest first,
    // so the first clear one ends the casts.
    if (!best) {
        std::sort(candidates_.begin(), candidates_.end());
        for (const auto& [d, i] : candidates_)
            if (view_.clearShot(foes[i].position, foes[i].object.get())) {
                best = &foes[i];
                break;
            }
    }
    if (!best) {
        engaged_ = nullptr;
        return false;
    }
    if (best->object.get() != engaged_.get()) {
        engaged_ = best->object.get();
        engagedClearAt_ = now;
    }
    const float d = std::max(Tuning::nearestAim, flatDistance(best->position, pos));
    o.aimAt = best->position;
    o.aimObject = best->object.get();
    o.aimTolerance = static_cast<float>(std::atan(best->radius * Tuning::aimWithinRadius / d) * 180.0 / M_PI);
    o.fire = true;
    return true;
}

namespace {
// The tutorial's steps in order: the method each one's control or place calls.
constexpr const char* kTutorialSteps[] = {"CharacterMove", "CharacterRotate", "PickUpCar",
                                          "GunAimSet",     "ShootFire",       "PlayerHealth",
                                          "MissionHelp",   "MissionKey",      "Radar"};
} // namespace

bool Bot::tutorialStep(Orders& o) {
    int k = -1;
    GameObject* panel = view_.tutorialPanel(&k);
    if (!panel || k < 0 || k >= 9) return false;
    const double now = engine::Time::time();
    if (k != tutorialSeen_) {
        tutorialSeen_ = k;
        tutorialShownAt_ = now;
        note("tutorial step " + std::to_string(k + 1) + " " + kTutorialSteps[k] + ": " + panel->name);
    }
    // A control counts from its first use: rest a moment, then use it; again every cycle.
    const double phase = std::fmod(now - tutorialShownAt_, Tuning::drillCycle);
    const glm::vec3 pos = view_.playerPosition();
    const float yaw = radians(view_.playerYaw());
    const glm::vec3 ahead = along(pos, yaw, Tuning::drillReach);
    const glm::vec3 side = pos + glm::vec3(std::cos(yaw), 0, -std::sin(yaw)) * Tuning::drillReach;
    const Cue* cue = view_.cueFor(kTutorialSteps[k]);
    if (cue && cue->kind == Cue::Kind::Place && !cueFor(kTutorialSteps[k])) {
        explore(o); // a marker not seen yet: look for it
        return true;
    }
    if (!cue) {
        if (phase >= Tuning::panelTapAt)
            if (const std::string b = buttonUnder(*panel); !b.empty()) tap(b);
        return true;
    }
    const bool use = phase >= Tuning::drillFrom && phase < Tuning::drillUntil;
    switch (cue->kind) {
    case Cue::Kind::Axis:
        if (!use) break;
        if (cue->input == "Mouse X" || cue->input == "Mouse Y")
            o.aimAt = side;
        else
            o.walkTo = ahead;
        break;
    case Cue::Kind::Button:
        if (!use) break;
        // Fire at a practice target or a zombie when one is in the line of fire.
        if (!engage(o, dummies(), Tuning::drillTargets, false))
            engage(o, zombies(), Tuning::drillTargets, false);
        if (!o.aimAt) o.aimAt = ahead;
        o.fire = true;
        o.fireAlways = true;
        break;
    case Cue::Kind::Place:
        if (const GameObject* go = cue->object.get()) {
            o.walkTo = go->transform().position();
            o.arriveRadius = Tuning::onTheMark;
        }
        break;
    }
    return true;
}

void Bot::evade(Orders& o, const glm::vec3& avoid, float avoidRadius, std::optional<glm::vec3> toward) {
    const glm::vec3 pos = view_.playerPosition();
    const double now = engine::Time::time();
    if (!haveRefuge_ || now - refugeAt_ > Tuning::refugeFor ||
        flatDistance(pos, refuge_) < Tuning::refugeReached) {
        // Among points on a ring round the soldier that can be walked to, the one farthest from the
        // zombies (and from what they walk past), kept out of the danger zone.
        std::uniform_real_distribution<float> jitter(0.0f, 1.0f);
        const float start = jitter(rng_);
        float bestScore = -1e9f;
        bool found = false;
        for (int i = 0; i < Tuning::ringPoints; ++i) {
            const float a =
                (start + static_cast<float>(i)) * static_cast<float>(2.0 * M_PI / Tuning::ringPoints);
            glm::vec3 at;
            if (!reachable(along(pos, a, Tuning::ringRadius), at)) continue;
            const float score = refugeScore(at, a, avoid, avoidRadius, toward);
            if (score > bestScore) {
                bestScore = score;
                refuge_ = at;
                found = true;
            }
        }
        haveRefuge_ = found;
        refugeAt_ = now;
    }
    if (haveRefuge_) {
        o.walkTo = refuge_;
        o.arriveRadius = Tuning::refugeArrive;
    }
}

bool Bot::reachable(const glm::vec3& want, glm::vec3& at) {
    const engine::NavMesh* mesh = view_.navMesh();
    at = want;
    if (!mesh) return true;
    bool complete = false;
    if (!mesh->FindPath(view_.playerPosition(), want, Tuning::pathSnap, corners_, &complete) || !complete)
        return false;
    at = corners_.back();
    return true;
}

float Bot::refugeScore(const glm::vec3& at, float a, const glm::vec3& avoid, float avoidRadius,
                       std::optional<glm::vec3> toward) {
    const glm::vec3 pos = view_.playerPosition();
    const glm::vec3 halfway = (at + pos) * 0.5f;
    auto zombieRoom = [&](const glm::vec3& p) {
        const Foe* z = nearestAlive(zombies(), p);
        return z ? std::min(Tuning::zombieHorizon, flatDistance(z->position, p)) : Tuning::zombieHorizon;
    };
    float score = std::min(zombieRoom(at), zombieRoom(halfway) * Tuning::midpointWeight);
    // A corner is a trap: prefer points with room to run on beyond them.
    if (const engine::NavMesh* mesh = view_.navMesh()) {
        const glm::vec3 beyond = along(pos, a, Tuning::beyondRadius);
        bool complete = false;
        if (!mesh->FindPath(at, beyond, Tuning::pathSnap, corners_, &complete) || !complete ||
            flatDistance(corners_.back(), beyond) > Tuning::beyondSlack)
            score -= Tuning::cornerPenalty;
    }
    // Places that kill (a trigger wired to the soldier's death) are kept well away from.
    for (const glm::vec3& d : view_.deadlyPlaces())
        if (flatDistance(d, at) < Tuning::deadlyRadius || flatDistance(d, halfway) < Tuning::deadlyRadius)
            score -= Tuning::deadlyPenalty;
    // Turning round costs time: prefer the way the soldier faces.
    score -= std::fabs(yawDifference(view_.playerYaw(), yawOf(at - pos))) / Tuning::turnCost;
    // Running is also a way to get on: prefer points nearer the objective.
    if (toward) score -= Tuning::towardWeight * (flatDistance(at, *toward) - flatDistance(pos, *toward));
    const float fromDanger = flatDistance(at, avoid);
    if (fromDanger < avoidRadius)
        score -= Tuning::dangerPenalty + (avoidRadius - fromDanger) * Tuning::dangerPerMetre;
    return score;
}

std::optional<glm::vec3> Bot::objective() const {
    if (const auto& finish = openFinishPoints(); !finish.empty()) return finish.front();
    if (const Cue* goal = cueFor("MissionDone"); goal && goal->object)
        return goal->object->transform().position();
    if (view_.mission() == MissionKind::Tutorial) {
        int k = -1;
        if (view_.tutorialPanel(&k) && k >= 0 && k < 9)
            if (const Cue* c = cueFor(kTutorialSteps[k]); c && c->kind == Cue::Kind::Place && c->object)
                return c->object->transform().position();
    }
    if (const Foe* near = nearestAlive(soldiers(), view_.playerPosition())) return near->position;
    return std::nullopt;
}

Orders Bot::plan() {
    Orders o;
    if (keepClear(o)) return o;
    switch (view_.mission()) {
    case MissionKind::Tutorial:
        planTutorial(o);
        break;
    case MissionKind::Car:
        planCar(o);
        break;
    case MissionKind::Sniper:
        planSniper(o);
        break;
    case MissionKind::Bomb:
        planBomb(o);
        break;
    case MissionKind::Hunt:
    case MissionKind::Clock:
    case MissionKind::Unknown:
        planClockOrHunt(o);
        break;
    }
    return o;
}

bool Bot::keepClear(Orders& o) {
    // Too close for the gun (it fires from the muzzle, ahead of the soldier): get clear first, and
    // stay on the run until the nearest is a few steps off. The car and the bomb run keep walking.
    const MissionKind kind = view_.mission();
    if (!view_.canMove() || kind == MissionKind::Car || kind == MissionKind::Bomb) return false;
    const glm::vec3 pos = view_.playerPosition();
    const Foe* nearestZombie = nearestAlive(zombies(), pos);
    const float nearest = nearestZombie ? flatDistance(nearestZombie->position, pos) : 1e9f;
    int crowd = 0;
    for (const Foe& z : zombies())
        crowd += z.alive && flatDistance(z.position, pos) < Tuning::crowdRadius ? 1 : 0;
    const double now = engine::Time::time();
    // A target close by and in sight is worth the moment it takes, unless a zombie already strikes.
    if (view_.canFire() && kind == MissionKind::Hunt && nearest > Tuning::struckWithin &&
        engage(o, soldiers(), Tuning::closeTargetRange, false))
        return true;
    if (nearest < Tuning::tooClose || crowd >= Tuning::crowdSize) escapingUntil_ = now + Tuning::backOffFor;
    if (now < escapingUntil_ || (escaping_ && nearest < Tuning::clearAgain)) {
        if (!escaping_) {
            escaping_ = true;
            haveRefuge_ = false;
            note("zombies close: backing off");
        }
        evade(o, pos, 0.0f, objective());
        return true;
    }
    escaping_ = false;
    return false;
}

void Bot::planTutorial(Orders& o) {
    // The steps first (zombies that come close are shot on the way), then the finish.
    const bool stepping = tutorialStep(o);
    if (!o.aimAt && view_.canFire())
        engage(o, zombies(), stepping ? Tuning::tutorialRange : Tuning::engageRange, false);
    const int count = view_.tutorialCount();
    const auto& finish = openFinishPoints();
    if (!stepping && !o.walkTo && (count < 0 || count >= 9) && !finish.empty()) {
        o.walkTo = nearestPoint(finish, view_.playerPosition());
        o.arriveRadius = Tuning::onTheSpot;
    }
}

void Bot::planCar(Orders& o) {
    if (const auto car = carPosition()) {
        o.walkTo = *car;
        o.arriveRadius = Tuning::onTheSpot;
    }
    if (view_.canFire()) engage(o, zombies(), Tuning::carRange, false);
}

void Bot::planSniper(Orders& o) {
    // The targets are the mission; zombies only when they are about to strike.
    if (!view_.canFire()) return;
    if (!engage(o, zombies(), Tuning::sniperStrike, false)) engage(o, soldiers(), 0, true);
    if (!o.aimAt) engage(o, zombies(), Tuning::engageRange, false);
}

void Bot::planBomb(Orders& o) {
    if (const auto spot = bombSpot()) {
        o.walkTo = *spot;
        o.arriveRadius = Tuning::onTheMark;
    } else if (view_.bombPlanted()) {
        if (!bombRun_) {
            bombRun_ = true;
            note("bomb planted: running clear");
        }
        evade(o, view_.bombSpotPosition(), Tuning::bombClear);
    }
    if (view_.canFire()) engage(o, zombies(), Tuning::bombRange, false);
}

void Bot::planClockOrHunt(Orders& o) {
    // Where the mission ends: an open finish point, else a place wired to the mission, else the
    // targets; zombies are fought when they close in, or hunted when nothing else is left.
    const Cue* goal = cueFor("MissionDone");
    const bool hunt = view_.mission() == MissionKind::Hunt && view_.soldiersLeft() > 0;
    if (view_.canFire()) {
        // A hunt takes the targets in sight first; zombies when they come near.
        if (!engage(o, zombies(), hunt ? Tuning::huntZombies : Tuning::clockZombies, false) && hunt &&
            !engage(o, soldiers(), Tuning::huntTargets, false))
            engage(o, zombies(), Tuning::huntFallback, false);
        if (!o.aimAt && !goal && !hunt) engage(o, zombies(), Tuning::engageRange, false);
    }
    const glm::vec3 pos = view_.playerPosition();
    if (const auto& finish = openFinishPoints(); !finish.empty()) {
        o.walkTo = nearestPoint(finish, pos);
        o.arriveRadius = Tuning::onTheSpot;
    } else if (goal && goal->object) {
        o.walkTo = goal->object->transform().position();
        o.arriveRadius = Tuning::onTheMark;
    } else if (hunt) {
        // Walk up to the nearest target until it can be shot.
        const Foe* near = nearestAlive(soldiers(), pos);
        if (near && !o.aimAt) o.walkTo = near->position;
        o.arriveRadius = Tuning::targetApproach;
    } else if (!o.aimAt) {
        // Go after the nearest zombie that is up.
        if (const Foe* near = nearestAlive(zombies(), pos)) {
            o.walkTo = near->position;
            o.arriveRadius = Tuning::zombieApproach;
        }
    }
}

} // namespace game::bot
