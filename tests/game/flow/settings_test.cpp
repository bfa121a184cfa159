// The player's settings: kept in their own file in the config folder, applied the moment they change,
// read back on the next start, and a damaged file gives the defaults with one line saying why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "game/flow/front_end_audio.hpp"
#include "game/flow/settings.hpp"
#include "platform/audio/audio.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/input/controls.hpp"
#include "platform/services/app_settings.hpp"
#include "platform/ui/ui.hpp"
#include "support/engine_fixture.hpp"

using game::GameSettings;
using game::SettingsValues;

namespace {

class Settings : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        file_ = (dir() / "config" / "deadzone" / "settings.json").string();
        GameSettings::setPath(file_);
    }
    void TearDown() override {
        GameSettings::setPath("");
        GameSettings::load(); // the defaults back in force for later tests
        EngineTest::TearDown();
    }
    std::string fileText() const {
        std::ifstream in(file_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void writeFile(const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(file_).parent_path());
        std::ofstream(file_) << text;
    }
    // As on the next start of the game: nothing in memory, the file read again.
    void restart() { GameSettings::setPath(file_); }
    std::string file_;
};

} // namespace

TEST_F(Settings, ThePathFollowsXdgConfigHome) {
    GameSettings::setPath("");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/dz-config-test", 1);
    EXPECT_EQ(GameSettings::path(), "/tmp/dz-config-test/deadzone/settings.json");
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(Settings, PanelChangesApplyAtOnceAndAreKeptAcrossARestart) {
    std::string err;
    ASSERT_TRUE(engine::SceneLoader::installBuildList("build.json", err)) << err;
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow("MainMenu", &err)) << err;
    frames(2);
    EXPECT_EQ(GameSettings::current(), SettingsValues{}); // no file yet: the defaults
    EXPECT_FALSE(std::filesystem::exists(file_));
    // The menu's tune plays at the default music volume.
    auto* null = engine::Audio::nullBackend();
    ASSERT_NE(null, nullptr);
    ASSERT_NE(game::FrontEndAudio::music(), nullptr);

    ASSERT_EQ(engine::UI::press("MainMenu/SettingsButton"), engine::UI::PressResult::Pressed);
    frames(2);
    for (const char* p : {"Settings/Box/Music/Down", "Settings/Box/Music/Down", "Settings/Box/Effects/Up",
                          "Settings/Box/Sensitivity/Up", "Settings/Box/ControlsSize/Down",
                          "Settings/Box/ControlsSide/Toggle", "Settings/Box/Fullscreen/Toggle"})
        ASSERT_EQ(engine::UI::press(p), engine::UI::PressResult::Pressed) << p;

    // Applied at once: sound channels, the controls kit's look, the window's settings and the labels.
    EXPECT_FLOAT_EQ(engine::Audio::volume(engine::AudioChannel::Music), 0.4f);
    EXPECT_FLOAT_EQ(engine::Audio::volume(engine::AudioChannel::Effects), 0.9f);
    EXPECT_FLOAT_EQ(engine::Controls::settings().lookSensitivity, 1.25f);
    const engine::AppSettings& app = engine::AppSettings::current();
    EXPECT_FLOAT_EQ(app.controlsScale, 0.9f);
    EXPECT_TRUE(app.controlsOnLeft);
    EXPECT_TRUE(app.fullscreen);
    auto label = [](const char* path) {
        return engine::GameObject::FindByPathIncludingInactive(path)->GetComponent<engine::Text>()->text;
    };
    EXPECT_EQ(label("Settings/Box/Music/Value"), "40%");
    EXPECT_EQ(label("Settings/Box/ControlsSide/Toggle/Label"), "Fire left");
    // The next click is heard at the new effects volume.
    null->events.clear();
    ASSERT_EQ(engine::UI::press("Settings/Box/Music/Up"), engine::UI::PressResult::Pressed);
    game::FrontEndAudio::playEffect(engine::AudioClip::load(game::kClickSound));
    ASSERT_FALSE(null->events.empty());
    EXPECT_FLOAT_EQ(null->events.back().volume, 0.9f);
    ASSERT_EQ(engine::UI::press("Settings/Box/Music/Down"), engine::UI::PressResult::Pressed);

    // Written at once, in its own file; the progress store does not carry it.
    const std::string text = fileText();
    EXPECT_NE(text.find("\"controlsSide\": \"left\""), std::string::npos) << text;
    EXPECT_FALSE(engine::KeyValueStore::Default().HasKey("musicVolume"));

    // Next start: the same values, applied before any screen shows.
    engine::Audio::setVolume(engine::AudioChannel::Music, 1.0f);
    engine::AppSettings::current() = {};
    restart();
    const SettingsValues v = GameSettings::current();
    EXPECT_FLOAT_EQ(v.musicVolume, 0.4f);
    EXPECT_FLOAT_EQ(v.effectsVolume, 0.9f);
    EXPECT_FLOAT_EQ(v.lookSensitivity, 1.25f);
    EXPECT_FLOAT_EQ(v.controlsSize, 0.9f);
    EXPECT_TRUE(v.controlsOnLeft);
    EXPECT_TRUE(v.fullscreen);
    EXPECT_FLOAT_EQ(engine::Audio::volume(engine::AudioChannel::Music), 0.4f);
    EXPECT_TRUE(engine::AppSettings::current().fullscreen);
}

TEST_F(Settings, ADamagedFileGivesTheDefaultsWithALoggedLine) {
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"{\"musicVolume\": 0.3, ", "not JSON"},
        {"[1, 2]", "not an object"},
        {"{\"musicVolume\": \"loud\"}", "musicVolume is not a number"},
        {"{\"effectsVolume\": 7}", "effectsVolume is out of range"},
        {"{\"lookSensitivity\": 0}", "lookSensitivity is out of range"},
        {"{\"controlsSide\": \"up\"}", "controlsSide is not"},
        {"{\"fullscreen\": 1}", "fullscreen is not true or false"},
        {std::string("\x00\x01\x02", 3), "binary"},
    };
    for (const auto& [content, what] : damaged) {
        SCOPED_TRACE(what);
        writeFile(content);
        log->clear();
        restart();
        EXPECT_EQ(GameSettings::current(), SettingsValues{});
        int lines = 0;
        for (const std::string& t : log->texts())
            if (t.rfind("Settings: " + file_ + " is damaged (", 0) == 0 &&
                t.find("using the defaults") != std::string::npos) {
                ++lines;
                if (what != "not JSON" && what != "binary") {
                    EXPECT_NE(t.find(what), std::string::npos) << t;
                }
            }
        EXPECT_EQ(lines, 1);
        EXPECT_FLOAT_EQ(engine::Audio::volume(engine::AudioChannel::Music), SettingsValues{}.musicVolume);
    }
    // A good partial file (from an older version) keeps its values and the defaults for the rest.
    writeFile("{\"musicVolume\": 0.2}");
    log->clear();
    restart();
    EXPECT_FLOAT_EQ(GameSettings::current().musicVolume, 0.2f);
    EXPECT_FLOAT_EQ(GameSettings::current().effectsVolume, SettingsValues{}.effectsVolume);
    EXPECT_TRUE(log->texts().empty() || log->texts().front().find("damaged") == std::string::npos);
    // The next change writes a whole good file over a damaged one.
    writeFile("garbage");
    restart();
    SettingsValues v = GameSettings::current();
    v.musicVolume = 0.7f;
    GameSettings::set(v);
    restart();
    EXPECT_FLOAT_EQ(GameSettings::current().musicVolume, 0.7f);
}

TEST_F(Settings, AFileNameWithControlCharactersStaysOnOneLogLine) {
    // The config folder comes from the environment; a name in it must not forge or recolour log lines.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"a\nSettings: forged", "a\\x0aSettings: forged"},
        {"b\r\x1b[31mred", "b\\x0d\\x1b[31mred"},
        {"c\xe2\x80\xa8sep", "c\\u{2028}sep"},
    };
    for (const auto& [name, shown] : names) {
        SCOPED_TRACE(shown);
        file_ = (dir() / name / "settings.json").string();
        writeFile("garbage");
        log->clear();
        restart();
        EXPECT_EQ(GameSettings::current(), SettingsValues{});
        const std::vector<std::string> lines = log->texts();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(
            lines[0].rfind("Settings: " + (dir() / shown / "settings.json").string() + " is damaged (", 0),
            0u)
            << lines[0];
        for (char c : lines[0])
            EXPECT_GE(static_cast<unsigned char>(c), 0x20) << lines[0];
    }
}
