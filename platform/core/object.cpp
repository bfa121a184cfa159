/*
 * Gives each object the next id from an atomic counter and marks its shared life token dead on
 * destruction.
 */
#include "platform/core/object.hpp"

#include <atomic>

namespace engine {

namespace {
std::atomic<uint64_t> nextId{1};
}

Object::Object() : id_(nextId++), token_(std::make_shared<LifeToken>()) {}

uint64_t Object::nextInstanceId() {
    return nextId.load();
}

void Object::setNextInstanceId(uint64_t id) {
    nextId = id;
}

Object::~Object() {
    token_->alive = false;
}

} // namespace engine
