#pragma once
// Fixed-size blocks for the engine's small, numerous allocations (internal to platform/core).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

// Blocks in classes of 64 bytes up to 2 KiB, carved from 64 KiB chunks that are kept for the process;
// larger requests go to the general heap. Each class carves its own chunks, so objects of one size made
// in sequence lie side by side and a walk in creation order reads memory in order; blocks start on cache
// lines. One pool per thread: a block freed on another thread only joins that thread's free list.
// Under AddressSanitizer every request goes to the general heap, so use after free is still caught.
class BlockPool {
public:
    static constexpr size_t kGranule = 64;
    static constexpr size_t kClasses = 32;
    static constexpr size_t kChunk = 64 * 1024;

    void* allocate(size_t size);
    void release(void* p, size_t size) noexcept;

private:
    struct Free {
        Free* next;
    };
    struct Carve {
        std::byte* cursor = nullptr;
        size_t left = 0;
    };
    static size_t classOf(size_t size) { return size == 0 ? 0 : (size - 1) / kGranule; }
    Free* free_[kClasses] = {};
    Carve carve_[kClasses] = {};
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
};

// Coroutine frames and scheduler entries.
BlockPool& coroutinePool();
// Game objects and components.
BlockPool& objectPool();

} // namespace engine
