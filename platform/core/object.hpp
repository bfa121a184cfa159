#pragma once
// Base of everything that lives in a scene (objects and components) and the weak handle to it.
// A handle tests false once its target has been destroyed, so "does it still exist" is an ordinary
// check and never a dangling pointer. Memory of destroyed targets is reclaimed at the end of the frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

struct LifeToken {
    bool alive = true;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Unique for the process run; never reused.
    uint64_t instanceId() const { return id_; }
    // The id the next object gets (a replay that starts mid-session numbers its objects as the run did).
    static uint64_t nextInstanceId();
    static void setNextInstanceId(uint64_t id);
    const std::shared_ptr<LifeToken>& lifeToken() const { return token_; }
    bool alive() const { return token_->alive; }

protected:
    void markDead() { token_->alive = false; }

private:
    uint64_t id_;
    std::shared_ptr<LifeToken> token_;
};

template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : token_(target ? target->lifeToken() : nullptr), ptr_(target) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const { return token_ && token_->alive ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    void reset() {
        token_.reset();
        ptr_ = nullptr;
    }

private:
    std::shared_ptr<LifeToken> token_;
    T* ptr_ = nullptr;
};

} // namespace engine
