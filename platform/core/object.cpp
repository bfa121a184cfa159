#include "platform/core/object.hpp"

#include <atomic>

#include "platform/core/block_pool.hpp"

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

void* Object::operator new(std::size_t size) {
    return objectPool().allocate(size);
}

void Object::operator delete(void* p, std::size_t size) noexcept {
    objectPool().release(p, size);
}

} // namespace engine
