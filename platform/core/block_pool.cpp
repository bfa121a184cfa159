#include "platform/core/block_pool.hpp"

#include <atomic>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define DZ_POOL_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DZ_POOL_BYPASS 1
#endif
#endif

namespace engine {

bool BlockPool::bypassed() {
#ifdef DZ_POOL_BYPASS
    return true;
#else
    return false;
#endif
}

namespace {
std::atomic<BlockPool::Way> poolWay{BlockPool::Way::Pool};
std::atomic<bool> anyPoolMade{false};
} // namespace

bool BlockPool::setWay(Way way) {
    if (anyPoolMade.load()) return false;
    poolWay = way;
    return true;
}

BlockPool::BlockPool() : heap_(poolWay.load() == Way::Heap), largeChunks_(poolWay.load() == Way::Pool) {
    anyPoolMade = true;
}

BlockPool::~BlockPool() {
    for (const Chunk& k : chunks_)
        ::operator delete(k.base, std::align_val_t(k.alignment));
}

void BlockPool::addChunk(size_t c) {
    const bool large = largeChunks_ && carved_[c] >= kLargeClass;
    const size_t bytes = large ? kLargeChunk : kChunk;
    const size_t alignment = large ? kLargeChunk : kGranule;
    // The entry first, so a chunk is never left unowned (deleting a null base is harmless).
    Chunk& chunk = chunks_.emplace_back(Chunk{nullptr, alignment});
    chunk.base = static_cast<std::byte*>(::operator new(bytes, std::align_val_t(alignment)));
    std::byte* const base = chunk.base;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (large) madvise(base, bytes, MADV_HUGEPAGE); // advice only: without huge pages nothing changes
#endif
    carve_[c] = {base, bytes};
    carved_[c] += bytes;
}

void* BlockPool::allocate(size_t size) {
#ifdef DZ_POOL_BYPASS
    return ::operator new(size);
#else
    const size_t c = classOf(size);
    if (c >= kClasses || heap_) return ::operator new(size);
    if (Free* f = free_[c]) {
        free_[c] = f->next;
        return f;
    }
    const size_t bytes = (c + 1) * kGranule;
    Carve& k = carve_[c];
    if (k.left < bytes) addChunk(c); // the tail of the old chunk, smaller than one block, stays unused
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
    if (c >= kClasses || heap_) return ::operator delete(p);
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
