/*
 * Maps the 32 layer numbers to names and back, and builds bit masks from names. The single table
 * is shared by all callers and filled with defaults on first use; renaming changes it until a
 * reset.
 */
#include "platform/core/layers.hpp"

#include <array>
#include <string>

#include "platform/core/log.hpp"
#include "platform/core/misuse.hpp"

namespace engine {

namespace {
std::array<std::string, LayerMask::kCount> defaultNames() {
    std::array<std::string, LayerMask::kCount> n{};
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
    n[8] = "Shootable";
    n[9] = "Floor";
    n[10] = "Player";
    n[11] = "Enemy";
    return n;
}
std::array<std::string, LayerMask::kCount>& names() {
    static auto n = defaultNames();
    return n;
}
} // namespace

int LayerMask::NameToLayer(std::string_view name) {
    // Unnamed layers hold empty strings, so without this test an empty name would match the first
    // unnamed one.
    if (name.empty()) return -1;
    auto& n = names();
    for (int i = 0; i < kCount; ++i)
        if (n[i] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    return layer >= 0 && layer < kCount ? names()[layer] : std::string();
}

// Unknown names add no bit. With the default names, "Floor" (9) and "Player" (10) give 512 + 1024
// = 1536.
uint32_t LayerMask::GetMask(std::initializer_list<std::string_view> list) {
    uint32_t m = 0;
    for (auto name : list)
        if (int l = NameToLayer(name); l >= 0) m |= 1u << l;
    return m;
}

void LayerMask::SetLayerName(int layer, std::string name) {
    if (!refuseUnless(layer >= 0 && layer < kCount, [&] {
            return "Layer " + std::to_string(layer) + " can't be named '" + name + "' (0 to 31)";
        }))
        return;
    names()[layer] = std::move(name);
}

void LayerMask::resetNames() {
    names() = defaultNames();
}

} // namespace engine
