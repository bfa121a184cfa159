#pragma once
// TestPromo: a test component of the ad layer. When created it asks for the splash ad; its `Show`
// (for a button) asks for the level map's sequence, 0.
#include "platform/core/component.hpp"
#include "platform/data/registry.hpp"

namespace ads {

class TestPromo : public engine::Component {
public:
    static void reflect(engine::TypeBuilder<TestPromo>& t);
    void Awake() override;
    void Show();
};

} // namespace ads
