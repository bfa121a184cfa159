#pragma once
// Internal to the picture decoder: bounds stb_image's heap use on the current thread while alive.
#include <cstddef>

namespace engine::detail {

class StbBudget {
public:
    explicit StbBudget(size_t limitBytes);
    ~StbBudget();
    StbBudget(const StbBudget&) = delete;
    StbBudget& operator=(const StbBudget&) = delete;
};

} // namespace engine::detail
