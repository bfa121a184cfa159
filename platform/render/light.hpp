#pragma once
// Lights. A directional light shines along its object's forward axis (+Z) from infinitely far; a
// point light shines from its object's position out to `range`; a spot light shines from its position
// along its forward axis, out to `range`, in a cone of `spotAngle` degrees (full angle). The renderer
// walks Light::all() and, for each drawn object, the point and spot lights whose range reaches its
// bounds (reaches()).
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.hpp"
#include "platform/data/mesh.hpp"
#include "platform/data/registry.hpp"

namespace engine {

enum class LightType { Directional, Point, Spot };

class Light : public Component {
public:
    LightType type = LightType::Point;
    glm::vec4 color{1.0f};   // RGBA 0..1 (alpha unused)
    float intensity = 1.0f;  // >= 0, multiplies color
    float range = 10.0f;     // metres, > 0; point and spot lights fade to nothing at this distance
    float spotAngle = 30.0f; // degrees, full cone angle in (0, 180); spot lights
    bool shadows = false;    // casts shadows (the renderer gives a shadow map to a directional light)

    // Whether the light can reach any point of the box: always for directional lights, else the range
    // sphere (and for spot lights the cone's bounding sphere) against the box.
    bool reaches(const Bounds& worldBounds) const;

    // Active-and-enabled lights, in no particular order.
    static const std::vector<Light*>& all();

    void OnEnable() override;
    void OnDisable() override;
    static void reflect(TypeBuilder<Light>& t);

private:
    size_t listIndex_ = 0;
};

} // namespace engine
