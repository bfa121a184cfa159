#pragma once
// 32 named layers and masks over them. Layers 0-7 are built in; the rest are named by the game.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class LayerMask {
public:
    static constexpr int kCount = 32;
    // -1 for an unknown name.
    static int NameToLayer(std::string_view name);
    static std::string LayerToName(int layer);
    // Mask with the bits of every named layer; unknown names are ignored.
    static uint32_t GetMask(std::initializer_list<std::string_view> names);
    static void SetLayerName(int layer, std::string name);
    static void resetNames();

    uint32_t value = 0;
    bool contains(int layer) const { return layer >= 0 && layer < kCount && (value >> layer) & 1u; }
};

} // namespace engine
