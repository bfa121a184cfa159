#include "platform/core/object.hpp"

#include <atomic>

namespace engine {

namespace {
std::atomic<uint64_t> nextId{1};
}

Object::Object() : id_(nextId++), token_(std::make_shared<LifeToken>()) {}

Object::~Object() {
    token_->alive = false;
}

} // namespace engine
