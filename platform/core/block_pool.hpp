#pragma once
// Fixed-size blocks for the engine's small, numerous allocations (internal to platform/core).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// Blocks in classes of 64 bytes up to 2 KiB, carved from chunks that are kept for the life of the pool;
// larger requests go to the general heap. Each class carves its own chunks, so objects of one size made
// in sequence lie side by side and a walk in creation order reads memory in order; blocks start on cache
// lines. One pool per thread: a block freed on another thread only joins that thread's free list.
// Under AddressSanitizer every request goes to the general heap, so use after free is still caught.
//
// A class carves 64 KiB chunks until it holds kLargeClass bytes; after that it carves chunks of 2 MiB,
// aligned to their size and offered to the system for huge pages (Linux and Android). A walk over ten
// thousand objects then needs a handful of address translations instead of one per 4 KiB page. Only a
// class that is already large pays for that: at most one part-used 2 MiB chunk each.
class BlockPool {
public:
    static constexpr size_t kGranule = 64;
    static constexpr size_t kClasses = 32;
    static constexpr size_t kChunk = 64 * 1024;
    static constexpr size_t kLargeClass = 1024 * 1024;
    static constexpr size_t kLargeChunk = 2 * 1024 * 1024;
    // True when every request goes to the general heap (built with AddressSanitizer).
    static bool bypassed();
    // How the pools serve requests: as above, without the large chunks (64 KiB chunks only), or every
    // request from the general heap (plain new/delete). For a benchmark that weighs them in one program:
    // settable only before the first pool is made (false after), since a block must go back the way it
    // came.
    enum class Way { Pool, SmallChunksOnly, Heap };
    static bool setWay(Way way);

    BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    // Returns the chunks: every block must have been released or be no longer used.
    ~BlockPool();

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
    struct Chunk {
        std::byte* base;
        size_t alignment;
    };
    static size_t classOf(size_t size) { return size == 0 ? 0 : (size - 1) / kGranule; }
    void addChunk(size_t c);
    Free* free_[kClasses] = {};
    Carve carve_[kClasses] = {};
    size_t carved_[kClasses] = {}; // bytes of chunks each class has taken
    std::vector<Chunk> chunks_;
    bool heap_;        // every request to the general heap
    bool largeChunks_; // 2 MiB chunks once a class is large
};

// Coroutine frames and scheduler entries.
BlockPool& coroutinePool();
// Game objects and components.
BlockPool& objectPool();

} // namespace engine
