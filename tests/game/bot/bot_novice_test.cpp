// The novice bot in the small arena: it still wins, and it keeps a first-time player's limits. The
// checks are made from the outside, frame by frame: when each zombie first showed on the screen, how
// far the soldier turned, where the gun pointed while the trigger was held, the game's time scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "arena.hpp"
#include "game/bot/bot.hpp"
#include "game/progress/preferences.hpp"
#include "platform/app/screen_press.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "platform/input/input.hpp"
#include "support/engine_fixture.hpp"

namespace {

using bot_testing::ArenaOptions;
using game::bot::Bot;
using game::bot::BotOptions;
using game::bot::Foe;
using game::bot::LevelResult;
using game::bot::Sight;
using game::bot::Skill;
using game::bot::yawDifference;
using game::bot::yawOf;

struct Frame {
    double time = 0;
    float yaw = 0;
    bool firing = false;
    float timeScale = 1;
    const engine::GameObject* aimedAt = nullptr; // the live zombie nearest the gun's line while firing
    float aimOff = 0;                            // degrees between the gun's line and that zombie
};

struct Watched {
    std::vector<Frame> frames;
    std::map<const engine::GameObject*, double> firstOnScreen;
    std::map<const engine::GameObject*, double> firstShotAt;
    std::vector<LevelResult> results;
};

class NoviceArena : public testing_support::EngineTest {
protected:
    Watched run(const ArenaOptions& arena, Skill skill = Skill::Novice, double maxSeconds = 200) {
        bot_testing::registerArena(arena);
        game::Preferences::Instance().SetLevel(1);
        BotOptions options;
        options.skill = skill;
        options.lastLevel = 1;
        options.seed = 5;
        std::string error;
        EXPECT_TRUE(engine::SceneManager::LoadSceneNow("GamePlay", &error)) << error;
        options.press = engine::ScreenPress::press;
        Bot bot(options);
        Watched w;
        const int frames = static_cast<int>(maxSeconds * 60);
        for (int f = 0; f < frames && bot.beforeFrame(); ++f) {
            const game::bot::WorldView& view = bot.view();
            if (view.player()) {
                Frame fr;
                fr.time = engine::Time::time();
                fr.yaw = view.playerYaw();
                fr.firing = bot.pilot().firing();
                fr.timeScale = engine::Time::timeScale();
                for (const Foe& z : view.zombies()) {
                    if (!z.alive) continue;
                    if (!w.firstOnScreen.contains(z.object.get()) &&
                        Sight::onScreen(view, z.position + glm::vec3(0, 1, 0), z.object.get()))
                        w.firstOnScreen[z.object.get()] = fr.time;
                    if (const engine::GameObject* m = view.muzzle(); m && fr.firing) {
                        const float off = std::fabs(yawDifference(
                            yawOf(m->transform().forward()), yawOf(z.position - m->transform().position())));
                        if (!fr.aimedAt || off < fr.aimOff) {
                            fr.aimedAt = z.object.get();
                            fr.aimOff = off;
                        }
                    }
                }
                if (fr.aimedAt && !w.firstShotAt.contains(fr.aimedAt)) w.firstShotAt[fr.aimedAt] = fr.time;
                w.frames.push_back(fr);
            }
            engine::World::step(bot.frameDelta(1.0 / 60.0));
        }
        engine::Input::reset();
        w.results = bot.results();
        if (::testing::Test::HasFailure() || getenv("DZ_BOT_LOG"))
            for (const auto& l : bot.log())
                std::printf("  bot: %s\n", l.c_str());
        return w;
    }
};

// Each shot is taken with the gun within 5 degrees of a zombie, and the first shot at a zombie comes
// at least 350 ms after it first showed on the screen (the arena's wall hides those behind it); the
// expert, without the delay, shoots sooner after a zombie shows, which is what the check would catch.
class NoviceArenaSkill : public NoviceArena, public ::testing::WithParamInterface<Skill> {};

TEST_P(NoviceArenaSkill, ShootsOnlyWithinFiveDegreesAndNotBeforeItHadTimeToReact) {
    const Skill skill = GetParam();
    double quickest = 1e9;
    ArenaOptions arena;
    arena.wall = false;
    arena.zombiesAt = {{0, 0, 20}, {-8, 0, 24}, {10, 0, 22}};
    const Watched w = run(arena, skill);
    ASSERT_EQ(w.results.size(), 1u);
    EXPECT_TRUE(w.results[0].finished()) << w.results[0].line();
    ASSERT_EQ(w.firstShotAt.size(), 3u) << "a shot at each zombie";
    for (const auto& [zombie, shotAt] : w.firstShotAt) {
        ASSERT_TRUE(w.firstOnScreen.contains(zombie)) << zombie->name << " shot before it showed";
        quickest = std::min(quickest, shotAt - w.firstOnScreen.at(zombie));
    }
    if (skill == Skill::Novice)
        for (const Frame& f : w.frames)
            if (f.firing) {
                ASSERT_NE(f.aimedAt, nullptr) << "fired at " << f.time << " with no zombie up";
                EXPECT_LE(f.aimOff, 5.0f + 1e-3f) << "fired at " << f.time;
            }
    if (skill == Skill::Novice) {
        EXPECT_GE(quickest, 0.35 - 1e-6);
        EXPECT_LT(quickest, 1.5) << "it does react";
    } else {
        EXPECT_LT(quickest, 0.35) << "the check tells a bot without the delay apart";
    }
}
INSTANTIATE_TEST_SUITE_P(Skills, NoviceArenaSkill, ::testing::Values(Skill::Novice, Skill::Expert),
                         [](const ::testing::TestParamInfo<Skill>& i) {
                             return std::string(i.param == Skill::Novice ? "Novice" : "Expert");
                         });

// On a soldier that turns at 400 degrees a second the novice turns at most 180 a second over any
// stretch of the run (one frame's turn of slack), yet wins; it never touches the slow-motion keys,
// even for far targets narrower than a frame's turn (the expert slows the game there).
struct TurnCase {
    const char* name;
    ArenaOptions arena;
};
std::vector<TurnCase> turnCases() {
    ArenaOptions fast;
    fast.turnSpeed = 400;
    ArenaOptions sniper;
    sniper.mission = game::Mission::Mission3;
    sniper.zombies = 1;
    sniper.wall = false;
    sniper.turnSpeed = 400;
    sniper.soldiers = {{-10, 0, 25}, {12, 0, 20}, {0, 0, -20}};
    return {{"clock", fast}, {"sniper", sniper}};
}
void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << c.name;
}
class NoviceArenaTurning : public NoviceArena, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(NoviceArenaTurning, TurnsAtMost180DegreesASecondAndNeverSlowsTheGame) {
    const TurnCase& c = GetParam();
    const Watched w = run(c.arena);
    ASSERT_EQ(w.results.size(), 1u);
    EXPECT_TRUE(w.results[0].finished()) << w.results[0].line();
    const float frameTurn = 400.0f * 1.1f / 60.0f;
    float fastest = 0; // the most turned in any half second
    for (size_t i = 0; i < w.frames.size(); ++i) {
        EXPECT_EQ(w.frames[i].timeScale, 1.0f) << "at " << w.frames[i].time;
        float turned = 0;
        for (size_t j = i + 1; j < w.frames.size() && w.frames[j].time - w.frames[i].time <= 1.0; ++j) {
            turned += std::fabs(yawDifference(w.frames[j - 1].yaw, w.frames[j].yaw));
            const double span = w.frames[j].time - w.frames[i].time;
            ASSERT_LE(turned, 180.0 * span + frameTurn + 0.01)
                << "from " << w.frames[i].time << " to " << w.frames[j].time;
            if (span <= 0.5) fastest = std::max(fastest, turned);
        }
    }
    EXPECT_GT(fastest, 60.0f) << "the cap, not the plan, held the turning";
}
INSTANTIATE_TEST_SUITE_P(Missions, NoviceArenaTurning, ::testing::ValuesIn(turnCases()),
                         [](const ::testing::TestParamInfo<TurnCase>& i) {
                             return std::string(i.param.name);
                         });

} // namespace
