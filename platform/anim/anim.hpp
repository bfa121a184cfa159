#pragma once
// Animation: the Animator (parameters and a state graph from a controller file), the legacy Animation
// component (named clips with wrap modes), and the clip and controller files they play. See
// docs/anim.md for the file formats and the part names characters use.
#include "platform/anim/animation.hpp"
#include "platform/anim/animator.hpp"
#include "platform/anim/clip.hpp"
#include "platform/anim/controller.hpp"

namespace engine {

// Registers Animator and Animation (with their enums) in the component registry and installs the
// per-frame pass in the engine phase Systems. Safe to call more than once.
void registerAnimComponents();

} // namespace engine
