#pragma once
// The player's saved progress: a process-wide record mirroring ten integer entries of the default
// key-value store.
//
// Property style: each field `X` has a getter `int X() const` and a setter `void SetX(int)`. Every
// setter stores the value, then writes all ten entries back and flushes the store to disk before it
// returns, so progress is never lost to a crash after a setter returned.
#include <string>

namespace game {

class Preferences {
public:
    // Entry names in the store (case-sensitive).
    static constexpr const char* kLevelKey = "level";
    static constexpr const char* kLevelUnlockKey = "levelUnlock";
    static constexpr const char* kScoreKey = "score";
    static constexpr const char* kRateUsKey = "rateUs";
    static constexpr const char* kControlKey = "control";
    static constexpr const char* kSwordSelectedKey = "swordSelected";
    static constexpr const char* kSword1UnlockKey = "sword1Unlock";
    static constexpr const char* kSword2UnlockKey = "sword2Unlock";
    static constexpr const char* kPlayer1Key = "player1";
    static constexpr const char* kPlayer2Key = "player2";

    // The record; the first call creates it with the defaults and loads it from the store.
    static Preferences& Instance();

    int Level() const { return level_; } // level being played, 1-based
    void SetLevel(int v);
    int LevelUnlock() const { return levelUnlock_; } // levels 1..LevelUnlock are playable
    void SetLevelUnlock(int v);
    int Score() const { return score_; }
    void SetScore(int v);
    int RateUs() const { return rateUs_; } // main-menu visit counter
    void SetRateUs(int v);
    int SwordSelected() const { return swordSelected_; }
    void SetSwordSelected(int v);
    int Sword1Unlock() const { return sword1Unlock_; }
    void SetSword1Unlock(int v);
    int Sword2Unlock() const { return sword2Unlock_; }
    void SetSword2Unlock(int v);
    int Player1() const { return player1_; } // character 1 unlocked (0/1)
    void SetPlayer1(int v);
    int Player2() const { return player2_; } // character 2 unlocked (0/1)
    void SetPlayer2(int v);
    int Control() const { return control_; }
    void SetControl(int v);

    // Erases every entry of the store (also entries this record does not own), flushes it and reloads,
    // which leaves every field at its default. Writes no defaults back.
    void Reset();

    // Tests: drops the record so the next Instance() creates and loads a new one (use after pointing
    // the default store at another file).
    static void ResetInstanceForTests();

private:
    Preferences() = default;
    void Load();
    void Save();
    void set(int& field, int v);

    int level_ = 1;
    int levelUnlock_ = 1;
    int score_ = 0;
    int rateUs_ = 1;
    int swordSelected_ = 1;
    int sword1Unlock_ = 0;
    int sword2Unlock_ = 0;
    int player1_ = 0;
    int player2_ = 0;
    int control_ = 1;
};

} // namespace game
