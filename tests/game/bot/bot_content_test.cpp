// The bot on the shipped content: from the level map through all ten levels, each to level complete
// within its clock and alive, with the progress that saves; standing still loses; runs repeat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_run.hpp"
#include "game/flow/game_manager.hpp"
#include "game/progress/preferences.hpp"
#include "platform/app/screen_press.hpp"
#include "platform/net/web_request.hpp"
#include "platform/store/key_value_store.hpp"
#include "support/engine_fixture.hpp"

namespace {

using game::bot::Bot;
using game::bot::BotOptions;
using game::bot::LevelResult;
using game::bot::MissionKind;

class BotOnContent : public testing_support::EngineTest {
protected:
    // Plays levels first..last from a fresh start of the game (first scene on).
    Bot play(BotOptions options, double maxSeconds) {
        std::string error;
        EXPECT_TRUE(bot_testing::startContent(error)) << error;
        options.press = engine::ScreenPress::press;
        Bot bot(options);
        bot_testing::runBot(bot, maxSeconds);
        return bot;
    }
    static std::string summary(const Bot& bot) {
        std::string out;
        for (const LevelResult& r : bot.results())
            out += r.line() + "\n";
        return out;
    }
};

TEST_F(BotOnContent, PlaysAllTenLevelsFromTheLevelMapAndSavesTheProgress) {
    const Bot bot = play(BotOptions{}, 3600);
    ASSERT_EQ(bot.results().size(), 10u) << summary(bot);
    const MissionKind kinds[] = {MissionKind::Tutorial, MissionKind::Car,    MissionKind::Sniper,
                                 MissionKind::Clock,    MissionKind::Bomb,   MissionKind::Hunt,
                                 MissionKind::Clock,    MissionKind::Sniper, MissionKind::Car,
                                 MissionKind::Hunt};
    for (size_t i = 0; i < bot.results().size(); ++i) {
        const LevelResult& r = bot.results()[i];
        SCOPED_TRACE(r.line());
        EXPECT_EQ(r.level, static_cast<int>(i) + 1);
        EXPECT_EQ(r.mission, kinds[i]);
        EXPECT_TRUE(r.finished());
        EXPECT_GT(r.health, 0) << "health to spare";
        if (r.mission == MissionKind::Car) {
            EXPECT_LT(r.seconds, 31) << "inside the clock";
        }
        if (r.mission == MissionKind::Clock) {
            EXPECT_LT(r.seconds, 121) << "inside the clock";
        }
        if (r.mission == MissionKind::Car || r.mission == MissionKind::Bomb) {
            EXPECT_EQ(r.shots, 0) << "the weapon button is hidden";
        }
    }
    EXPECT_TRUE(bot.allFinished());

    // The progress as the store keeps it: read back from the file, not from memory.
    game::Preferences::ResetInstanceForTests();
    engine::KeyValueStore::ResetDefaultForTests(storePath());
    const game::Preferences& saved = game::Preferences::Instance();
    EXPECT_EQ(saved.LevelUnlock(), 10);
    EXPECT_EQ(saved.Level(), 10);
    EXPECT_EQ(saved.Player1(), 1) << "unlocked by level 3";
    EXPECT_EQ(saved.Player2(), 1) << "unlocked by level 7";
}

// A player who does nothing loses every level after the tutorial: to the clock, the zombies or the
// bomb that is never planted (the zombies get there first), well within the longest clock (120 s). The
// game's own state says so as well as the bot's summary.
class BotOnContentStandingStill : public BotOnContent, public ::testing::WithParamInterface<int> {};

TEST_P(BotOnContentStandingStill, LosesTheLevel) {
    game::Preferences::Instance().SetLevelUnlock(10);
    BotOptions still;
    still.firstLevel = still.lastLevel = GetParam();
    still.standStill = true;
    const Bot bot = play(still, 400);
    ASSERT_EQ(bot.results().size(), 1u);
    const LevelResult& r = bot.results()[0];
    EXPECT_EQ(r.outcome, LevelResult::Outcome::GameOver) << r.line();
    EXPECT_EQ(r.shots, 0);
    EXPECT_LT(r.seconds, 125) << r.line();
    ASSERT_TRUE(game::GameManager::Instance);
    EXPECT_TRUE(game::GameManager::Instance->isOver);
    EXPECT_FALSE(game::GameManager::Instance->isCompleted);
}
INSTANTIATE_TEST_SUITE_P(EveryLevelAfterTheTutorial, BotOnContentStandingStill, ::testing::Range(2, 11),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return "Level" + std::to_string(i.param);
                         });

TEST_F(BotOnContent, TheSameSeedGivesTheSameSummaryAndLog) {
    // The promotion feed comes from a server on this machine when one runs; its answer decides which
    // ads show when. Downloads are refused by their size cap in each run (the fixture's set-up between
    // the runs brings the defaults back), so both runs see the same ads.
    std::string summaries[2];
    std::vector<std::string> logs[2];
    for (int run = 0; run < 2; ++run) {
        refuseDownloads();
        BotOptions o;
        o.seed = 11;
        o.lastLevel = 6;
        const Bot bot = play(o, 1200);
        summaries[run] = summary(bot);
        // The levels' lines (stamped with the level and its game time). The front end's taps follow
        // the ads and the promotion downloads, which a feed server on the machine may answer.
        for (const std::string& line : bot.log())
            if (line.rfind("[", 0) == 0) logs[run].push_back(line);
        TearDown();
        SetUp();
    }
    EXPECT_NE(summaries[0], "");
    EXPECT_GT(logs[0].size(), 20u);
    EXPECT_EQ(summaries[0], summaries[1]);
    EXPECT_EQ(logs[0], logs[1]);
}

} // namespace
