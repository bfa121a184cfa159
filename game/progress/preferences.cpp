#include "game/progress/preferences.hpp"

#include <memory>

#include "platform/store/key_value_store.hpp"

namespace game {

namespace {
std::unique_ptr<Preferences>& instanceSlot() {
    static std::unique_ptr<Preferences> p;
    return p;
}
} // namespace

Preferences& Preferences::Instance() {
    auto& slot = instanceSlot();
    if (!slot) {
        slot.reset(new Preferences());
        slot->Load();
    }
    return *slot;
}

void Preferences::ResetInstanceForTests() {
    instanceSlot().reset();
}

void Preferences::Load() {
    auto& store = engine::KeyValueStore::Default();
    level_ = store.GetInt(kLevelKey, 1);
    levelUnlock_ = store.GetInt(kLevelUnlockKey, 1);
    score_ = store.GetInt(kScoreKey, 0);
    rateUs_ = store.GetInt(kRateUsKey, 1);
    control_ = store.GetInt(kControlKey, 1);
    swordSelected_ = store.GetInt(kSwordSelectedKey, 1);
    sword1Unlock_ = store.GetInt(kSword1UnlockKey, 0);
    sword2Unlock_ = store.GetInt(kSword2UnlockKey, 0);
    player1_ = store.GetInt(kPlayer1Key, 0);
    player2_ = store.GetInt(kPlayer2Key, 0);
}

void Preferences::Save() {
    auto& store = engine::KeyValueStore::Default();
    store.SetInt(kLevelKey, level_);
    store.SetInt(kLevelUnlockKey, levelUnlock_);
    store.SetInt(kScoreKey, score_);
    store.SetInt(kRateUsKey, rateUs_);
    store.SetInt(kControlKey, control_);
    store.SetInt(kSwordSelectedKey, swordSelected_);
    store.SetInt(kSword1UnlockKey, sword1Unlock_);
    store.SetInt(kSword2UnlockKey, sword2Unlock_);
    store.SetInt(kPlayer1Key, player1_);
    store.SetInt(kPlayer2Key, player2_);
    // A failed flush is logged by the store and retried by the next one.
    store.Save();
}

void Preferences::Reset() {
    auto& store = engine::KeyValueStore::Default();
    store.DeleteAll();
    store.Save();
    Load();
}

void Preferences::set(int& field, int v) {
    field = v;
    Save();
}

void Preferences::SetLevel(int v) {
    set(level_, v);
}
void Preferences::SetLevelUnlock(int v) {
    set(levelUnlock_, v);
}
void Preferences::SetScore(int v) {
    set(score_, v);
}
void Preferences::SetRateUs(int v) {
    set(rateUs_, v);
}
void Preferences::SetSwordSelected(int v) {
    set(swordSelected_, v);
}
void Preferences::SetSword1Unlock(int v) {
    set(sword1Unlock_, v);
}
void Preferences::SetSword2Unlock(int v) {
    set(sword2Unlock_, v);
}
void Preferences::SetPlayer1(int v) {
    set(player1_, v);
}
void Preferences::SetPlayer2(int v) {
    set(player2_, v);
}
void Preferences::SetControl(int v) {
    set(control_, v);
}

} // namespace game
