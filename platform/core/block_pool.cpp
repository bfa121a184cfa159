#include "platform/core/block_pool.hpp"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define DZ_POOL_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DZ_POOL_BYPASS 1
#endif
#endif

namespace engine {

void* BlockPool::allocate(size_t size) {
#ifdef DZ_POOL_BYPASS
    return ::operator new(size);
#else
    const size_t c = classOf(size);
    if (c >= kClasses) return ::operator new(size);
    if (Free* f = free_[c]) {
        free_[c] = f->next;
        return f;
    }
    const size_t bytes = (c + 1) * kGranule;
    Carve& k = carve_[c];
    if (k.left < bytes) {
        chunks_.push_back(std::make_unique<std::byte[]>(kChunk + kGranule));
        const auto at = reinterpret_cast<uintptr_t>(chunks_.back().get());
        k.cursor = chunks_.back().get() + ((kGranule - at % kGranule) % kGranule);
        k.left = kChunk;
    }
    void* p = k.cursor;
    k.cursor += bytes;
    k.left -= bytes;
    return p;
#endif
}

void BlockPool::release(void* p, size_t size) noexcept {
#ifdef DZ_POOL_BYPASS
    (void)size;
    ::operator delete(p);
#else
    if (!p) return;
    const size_t c = classOf(size);
    if (c >= kClasses) return ::operator delete(p);
    Free* f = static_cast<Free*>(p);
    f->next = free_[c];
    free_[c] = f;
#endif
}

// Never destroyed: blocks still in use at exit are released after thread-local objects are gone.
BlockPool& coroutinePool() {
    static thread_local BlockPool* p = new BlockPool;
    return *p;
}

BlockPool& objectPool() {
    static thread_local BlockPool* p = new BlockPool;
    return *p;
}

} // namespace engine
