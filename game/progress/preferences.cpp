#include "game/progress/preferences.hpp"

#include <memory>

#include "platform/store/key_value_store.hpp"

namespace game {

namespace {

struct Entry {
    const char* key;
    int defaultValue;
};
// Indexed by Preferences::Field: the load and save order of the record.
constexpr Entry kEntries[Preferences::kFieldCount] = {
    {Preferences::kLevelKey, 1},        {Preferences::kLevelUnlockKey, 1},
    {Preferences::kScoreKey, 0},        {Preferences::kRateUsKey, 1},
    {Preferences::kControlKey, 1},      {Preferences::kSwordSelectedKey, 1},
    {Preferences::kSword1UnlockKey, 0}, {Preferences::kSword2UnlockKey, 0},
    {Preferences::kPlayer1Key, 0},      {Preferences::kPlayer2Key, 0},
};

std::unique_ptr<Preferences>& instanceSlot() {
    static std::unique_ptr<Preferences> p;
    return p;
}

} // namespace

Preferences::Preferences() {
    for (size_t i = 0; i < kFieldCount; ++i)
        values_[i] = kEntries[i].defaultValue;
}

Preferences::~Preferences() {
    if (listener_) engine::KeyValueStore::Default().removeReloadListener(listener_);
}

Preferences& Preferences::Instance() {
    auto& slot = instanceSlot();
    if (!slot) {
        slot.reset(new Preferences());
        Preferences* self = slot.get();
        // The store read its file again (it was locked or unreadable at first): what it holds now is
        // the stored record with this record's changes on top.
        self->listener_ = engine::KeyValueStore::Default().addReloadListener([self] { self->Load(); });
        self->Load();
    }
    return *slot;
}

void Preferences::ResetInstanceForTests() {
    instanceSlot().reset();
}

void Preferences::Load() {
    const auto& store = engine::KeyValueStore::Default();
    for (size_t i = 0; i < kFieldCount; ++i)
        values_[i] = store.GetInt(kEntries[i].key, kEntries[i].defaultValue);
    if (store.isLoaded()) changedSinceRead_ = 0;
}

void Preferences::Save() {
    auto& store = engine::KeyValueStore::Default();
    const bool whole = store.isLoaded();
    for (size_t i = 0; i < kFieldCount; ++i)
        if (whole || (changedSinceRead_ & (1u << i))) store.SetInt(kEntries[i].key, values_[i]);
    // A failed flush is logged by the store and retried by it.
    store.Save();
}

void Preferences::Reset() {
    auto& store = engine::KeyValueStore::Default();
    store.DeleteAll();
    changedSinceRead_ = 0;
    store.Save();
    Load();
}

void Preferences::set(Field f, int v) {
    setUnsaved(f, v);
    Save();
}

void Preferences::setUnsaved(Field f, int v) {
    const auto i = static_cast<size_t>(f);
    values_[i] = v;
    auto& store = engine::KeyValueStore::Default();
    if (!store.isLoaded()) changedSinceRead_ |= 1u << i;
    store.SetInt(kEntries[i].key, v);
}

} // namespace game
