// The engine's block pool: blocks of one class are distinct, start on cache lines and lie side by side,
// also once the class has moved on to its large chunks; freed blocks are handed out again.
#include "platform/core/block_pool.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using engine::BlockPool;

namespace {

uintptr_t address(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

TEST(BlockPoolTest, BlocksAreDistinctAlignedAndSideBySideThroughLargeChunks) {
    if (BlockPool::bypassed()) GTEST_SKIP() << "under AddressSanitizer every request goes to the heap";
    constexpr size_t kRequest = 430, kBlock = 448; // one class: 7 cache lines
    BlockPool pool;
    // Enough blocks to fill the small chunks and then more than one large chunk.
    const size_t n = (BlockPool::kLargeClass + 2 * BlockPool::kLargeChunk) / kBlock;
    std::vector<std::byte*> blocks;
    for (size_t i = 0; i < n; ++i) {
        auto* p = static_cast<std::byte*>(pool.allocate(kRequest));
        ASSERT_EQ(address(p) % BlockPool::kGranule, 0u) << "block " << i;
        std::memset(p, static_cast<int>(i % 251), kRequest);
        blocks.push_back(p);
        // A block from another class in between takes nothing from this class's chunk.
        pool.release(pool.allocate(100), 100);
    }
    size_t breaks = 0;
    for (size_t i = 0; i < n; ++i) {
        const int mark = static_cast<int>(i % 251);
        ASSERT_EQ(static_cast<int>(blocks[i][0]), mark) << "block " << i << " overwritten";
        ASSERT_EQ(static_cast<int>(blocks[i][kRequest - 1]), mark) << "block " << i << " overwritten";
        if (i > 0 && address(blocks[i]) != address(blocks[i - 1]) + kBlock) ++breaks;
    }
    // Blocks part only where a new chunk begins.
    const size_t smallChunks = BlockPool::kLargeClass / BlockPool::kChunk;
    EXPECT_LE(breaks, smallChunks + 2);
    // The large chunks begin once the class holds kLargeClass bytes, on a boundary of their size. The
    // first large block is found by its index: a small chunk may land on such a boundary by chance.
    const size_t largeStart = smallChunks * (BlockPool::kChunk / kBlock);
    ASSERT_LT(largeStart, n);
    EXPECT_EQ(address(blocks[largeStart]) % BlockPool::kLargeChunk, 0u);
    const size_t perLarge = BlockPool::kLargeChunk / kBlock;
    for (size_t i = largeStart + 1; i < largeStart + perLarge; ++i)
        ASSERT_EQ(address(blocks[i]), address(blocks[i - 1]) + kBlock) << "block " << i;

    // Freed blocks come back last freed first, before anything new is carved.
    for (std::byte* p : blocks)
        pool.release(p, kRequest);
    EXPECT_EQ(pool.allocate(kRequest), blocks.back());
    EXPECT_EQ(pool.allocate(kRequest), blocks[n - 2]);
}

} // namespace
