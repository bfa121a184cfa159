#pragma once
// The player's saved progress: a process-wide record mirroring ten integer entries of the default
// key-value store.
//
// Property style: each field `X` has a getter `int X() const` and a setter `void SetX(int)`. Every
// setter stores the value, then writes all ten entries back and flushes the store to disk before it
// returns, so progress is never lost to a crash after a setter returned. A flush that would leave the
// file as it is writes nothing. The one exception is the main-menu visit counter (SetRateUs): it only
// paces a prompt, so it is kept pending and written with the next flush, and opening the menu writes
// nothing to disk.
//
// When the store cannot read its file yet (a lock held by another process, a log it cannot open), the
// record shows what the store could read (or the defaults) and a setter writes only the fields changed
// since, so no default and no provisional value is ever written over the stored record. Once the store
// has read the file it tells the record, which reloads: the stored values, with the changes made
// meanwhile on top.
#include <array>
#include <cstdint>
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

    // The fields in the order they are loaded and saved.
    enum class Field {
        Level,
        LevelUnlock,
        Score,
        RateUs,
        Control,
        SwordSelected,
        Sword1Unlock,
        Sword2Unlock,
        Player1,
        Player2
    };
    static constexpr size_t kFieldCount = 10;

    // The record; the first call creates it with the defaults and loads it from the store.
    static Preferences& Instance();

    int Level() const { return get(Field::Level); } // level being played, 1-based
    void SetLevel(int v) { set(Field::Level, v); }
    int LevelUnlock() const { return get(Field::LevelUnlock); } // levels 1..LevelUnlock are playable
    void SetLevelUnlock(int v) { set(Field::LevelUnlock, v); }
    int Score() const { return get(Field::Score); }
    void SetScore(int v) { set(Field::Score, v); }
    int RateUs() const { return get(Field::RateUs); }       // main-menu visit counter
    void SetRateUs(int v) { setUnsaved(Field::RateUs, v); } // written with the next flush
    int SwordSelected() const { return get(Field::SwordSelected); }
    void SetSwordSelected(int v) { set(Field::SwordSelected, v); }
    int Sword1Unlock() const { return get(Field::Sword1Unlock); }
    void SetSword1Unlock(int v) { set(Field::Sword1Unlock, v); }
    int Sword2Unlock() const { return get(Field::Sword2Unlock); }
    void SetSword2Unlock(int v) { set(Field::Sword2Unlock, v); }
    int Player1() const { return get(Field::Player1); } // character 1 unlocked (0/1)
    void SetPlayer1(int v) { set(Field::Player1, v); }
    int Player2() const { return get(Field::Player2); } // character 2 unlocked (0/1)
    void SetPlayer2(int v) { set(Field::Player2, v); }
    int Control() const { return get(Field::Control); }
    void SetControl(int v) { set(Field::Control, v); }

    int get(Field f) const { return values_[static_cast<size_t>(f)]; }
    // The one setter behind all of the above: stores the value and saves the record.
    void set(Field f, int v);
    // Stores the value without flushing: the next set() (or any save of the store) writes it.
    void setUnsaved(Field f, int v);

    // Erases every entry of the store (also entries this record does not own), flushes it and reloads,
    // which leaves every field at its default. Writes no defaults back.
    void Reset();

    // Tests: drops the record so the next Instance() creates and loads a new one (use after pointing
    // the default store at another file).
    static void ResetInstanceForTests();
    ~Preferences();

private:
    Preferences();
    void Load();
    void Save();

    std::array<int, kFieldCount> values_{};
    uint32_t changedSinceRead_ = 0; // fields set while the store had not read its file (bit per Field)
    unsigned listener_ = 0;
};

} // namespace game
