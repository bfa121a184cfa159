// The one translation unit that holds stb_image's implementation. Only PNG and JPEG are compiled in.
// The decoder's heap use goes through a counting allocator with a per-thread budget, so a small file
// that inflates to far more than its declared size (a PNG "zip bomb") fails with an allocation error
// instead of taking the machine's memory.
#include <cstdlib>
#include <cstring>

#include "platform/image/stb_budget.hpp"

namespace engine::detail {

namespace {
thread_local size_t budgetLimit = 0; // 0: no budget set
thread_local size_t budgetUsed = 0;

// Each block carries its size in a header so frees and reallocations can be counted.
constexpr size_t kHeader = 16;

void* budgetMalloc(size_t size) {
    if (budgetLimit != 0 && (size > budgetLimit || budgetUsed > budgetLimit - size)) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    budgetUsed += size;
    return block + kHeader;
}

void budgetFree(void* p) {
    if (!p) return;
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    budgetUsed -= size < budgetUsed ? size : budgetUsed;
    std::free(block);
}

void* budgetRealloc(void* p, size_t size) {
    if (!p) return budgetMalloc(size);
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    size_t old;
    std::memcpy(&old, block, sizeof old);
    if (size > old && budgetLimit != 0) {
        size_t grow = size - old;
        if (grow > budgetLimit || budgetUsed > budgetLimit - grow) return nullptr;
    }
    auto* moved = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
    if (!moved) return nullptr;
    std::memcpy(moved, &size, sizeof size);
    budgetUsed = budgetUsed - (old < budgetUsed ? old : budgetUsed) + size;
    return moved + kHeader;
}
} // namespace

StbBudget::StbBudget(size_t limitBytes) {
    budgetLimit = limitBytes;
    budgetUsed = 0;
}
StbBudget::~StbBudget() {
    budgetLimit = 0;
}

} // namespace engine::detail

#define STBI_MALLOC(sz) engine::detail::budgetMalloc(sz)
#define STBI_REALLOC(p, sz) engine::detail::budgetRealloc(p, sz)
#define STBI_FREE(p) engine::detail::budgetFree(p)
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
