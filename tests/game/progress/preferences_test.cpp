/*
 * Checks the game's progress record by comparing two maps of the same shape: the values its
 * getters return and the rows found in the database file. A test changes the record or the default
 * store, then expects both maps to equal the defaults plus its own changes. Record and default
 * store are shared by the whole process, so the fixture resets both before and after a test, the
 * record first.
 */
#include "game/progress/preferences.hpp"

#include <gtest/gtest.h>

#include <map>

#include "platform/store/key_value_store.hpp"
#include "tests/platform/store/store_test_files.hpp"

using engine::KeyValueStore;
using game::Preferences;

namespace {

using Entries = std::map<std::string, long long>;

// Also the expected file content after a first flushed write, since the record is stored whole, so
// the keys must match the store's entry names.
const Entries kDefaults = {{"level", 1},   {"levelUnlock", 1},   {"score", 0},        {"rateUs", 1},
                           {"control", 1}, {"swordSelected", 1}, {"sword1Unlock", 0}, {"sword2Unlock", 0},
                           {"player1", 0}, {"player2", 0}};

// Keyed like the file's rows, so one map comparison covers all ten fields and a value landing in
// the wrong field shows up.
Entries recordValues(const Preferences& p) {
    return {{"level", p.Level()},
            {"levelUnlock", p.LevelUnlock()},
            {"score", p.Score()},
            {"rateUs", p.RateUs()},
            {"control", p.Control()},
            {"swordSelected", p.SwordSelected()},
            {"sword1Unlock", p.Sword1Unlock()},
            {"sword2Unlock", p.Sword2Unlock()},
            {"player1", p.Player1()},
            {"player2", p.Player2()}};
}

// Each test gets its own store file as the default store and a new record over it.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { restart(); }
    void TearDown() override {
        Preferences::ResetInstanceForTests();
        KeyValueStore::ResetDefaultForTests();
    }
    // Like a new launch of the game: store and record are opened again from the file.
    void restart() {
        // Without dropping the record, Instance() would go on returning values from memory and a
        // test of reloading would prove nothing.
        Preferences::ResetInstanceForTests();
        KeyValueStore::ResetDefaultForTests(path);
    }
    // Reads the file through a connection of its own, so a change still pending in the store does
    // not appear here.
    Entries fileEntries() { return storetest::RawDb(path).entries(); }

    storetest::TempDir dir;
    // Must stay declared after dir, because members are initialised in declaration order and this
    // one calls it.
    std::string path = dir.file("progress.db");
};

TEST_F(PreferencesTest, EmptyStoreGivesDefaults) {
    EXPECT_EQ(recordValues(Preferences::Instance()), kDefaults);
    EXPECT_EQ(&Preferences::Instance(), &Preferences::Instance());
    EXPECT_TRUE(fileEntries().empty()) << "loading writes nothing";
}

TEST_F(PreferencesTest, EverySetterStoresTheWholeRecordOnDisk) {
    struct Case {
        const char* key;
        void (Preferences::*set)(int);
        bool flushes = true; // the menu visit counter waits for the next flush
    };
    const Case cases[] = {{"level", &Preferences::SetLevel},
                          {"levelUnlock", &Preferences::SetLevelUnlock},
                          {"score", &Preferences::SetScore},
                          {"rateUs", &Preferences::SetRateUs, false},
                          {"control", &Preferences::SetControl},
                          {"swordSelected", &Preferences::SetSwordSelected},
                          {"sword1Unlock", &Preferences::SetSword1Unlock},
                          {"sword2Unlock", &Preferences::SetSword2Unlock},
                          {"player1", &Preferences::SetPlayer1},
                          {"player2", &Preferences::SetPlayer2}};
    Entries expected = kDefaults;
    // Incremented before each call, so level gets 41, levelUnlock 42 and so on up to 50 for
    // player2. No value repeats or equals a default, so a setter writing the wrong field is
    // caught.
    int value = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const Entries before = fileEntries();
        (Preferences::Instance().*c.set)(++value);
        // Expectations add up over the loop: rateUs becomes 44 here while the file still says 1,
        // and the following SetControl(45) must bring both 44 and 45 to disk.
        expected[c.key] = value;
        EXPECT_EQ(recordValues(Preferences::Instance()), expected);
        if (c.flushes) {
            EXPECT_EQ(fileEntries(), expected) << "flushed before the setter returned";
        } else {
            EXPECT_EQ(fileEntries(), before) << "kept pending";
        }
    }
}

TEST_F(PreferencesTest, OneWriteWritesBackEveryOtherField) {
    {
        // Saved before the first Instance() call of this test, so the record loads level 5 instead
        // of the default 1.
        KeyValueStore::Default().SetInt("level", 5);
        KeyValueStore::Default().SetInt("PolicyAgreed", 1);
        ASSERT_TRUE(KeyValueStore::Default().Save());
    }
    auto& prefs = Preferences::Instance();
    EXPECT_EQ(prefs.Level(), 5);
    // An entry changed behind the record's back is overwritten with the record's value.
    KeyValueStore::Default().SetInt("score", 99);
    ASSERT_TRUE(KeyValueStore::Default().Save());

    prefs.SetPlayer1(1);
    // Score is expected as 0, not the 99 saved above: the record loaded 0 earlier and SetPlayer1
    // writes that back. PolicyAgreed is no field of the record, so it stays.
    Entries expected = kDefaults;
    expected["level"] = 5;
    expected["player1"] = 1;
    expected["PolicyAgreed"] = 1;
    EXPECT_EQ(fileEntries(), expected);
}

TEST_F(PreferencesTest, ResetEmptiesTheStoreUntilTheNextWrite) {
    auto& prefs = Preferences::Instance();
    prefs.SetLevelUnlock(6);
    prefs.SetPlayer2(1);
    KeyValueStore::Default().SetInt("PolicyAgreed", 1);
    ASSERT_TRUE(KeyValueStore::Default().Save());

    prefs.Reset();
    EXPECT_EQ(&prefs, &Preferences::Instance()) << "Reset changes values, not the object";
    EXPECT_EQ(recordValues(prefs), kDefaults);
    EXPECT_TRUE(fileEntries().empty()) << "consent flag and every field erased, no defaults written";
    EXPECT_FALSE(KeyValueStore::Default().HasKey("PolicyAgreed"));

    // Reading again from the emptied file shows that the defaults do not merely come from the
    // object Reset() changed.
    restart();
    EXPECT_EQ(recordValues(Preferences::Instance()), kDefaults);
    Preferences::Instance().SetLevel(2);
    Entries expected = kDefaults;
    expected["level"] = 2;
    EXPECT_EQ(fileEntries(), expected);
}

TEST_F(PreferencesTest, ValuesSurviveANewLaunch) {
    Preferences::Instance().SetLevel(4);
    Preferences::Instance().SetLevelUnlock(9);
    // Goes from 1 to 2 but is only left pending by this setter; the SetScore call after it flushes
    // the whole record, this field included.
    Preferences::Instance().SetRateUs(Preferences::Instance().RateUs() + 1);
    Preferences::Instance().SetScore(-17);
    Entries before = recordValues(Preferences::Instance());

    restart();
    EXPECT_EQ(recordValues(Preferences::Instance()), before);
    EXPECT_EQ(Preferences::Instance().RateUs(), 2);
}

} // namespace
