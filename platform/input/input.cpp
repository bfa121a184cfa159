#include "platform/input/input.hpp"

#include <array>
#include <map>

#include "platform/core/world.hpp"

namespace engine {

namespace {
struct InputState {
    std::map<std::string, float, std::less<>> axes;
    std::map<std::string, bool, std::less<>> buttons;
    std::set<std::string, std::less<>> buttonsDownQueued, buttonsDown;
    std::set<KeyCode> keysQueued, keysDown, keysHeld;
    glm::vec2 pointer{0.0f};
    bool pointerDown = false;
};
InputState& I() {
    static InputState s;
    return s;
}

constexpr std::array<std::pair<std::string_view, KeyCode>, 47> kNames{{
    {"Alpha0", KeyCode::Alpha0},
    {"Alpha1", KeyCode::Alpha1},
    {"Alpha2", KeyCode::Alpha2},
    {"Alpha3", KeyCode::Alpha3},
    {"Alpha4", KeyCode::Alpha4},
    {"Alpha5", KeyCode::Alpha5},
    {"Alpha6", KeyCode::Alpha6},
    {"Alpha7", KeyCode::Alpha7},
    {"Alpha8", KeyCode::Alpha8},
    {"Alpha9", KeyCode::Alpha9},
    {"Escape", KeyCode::Escape},
    {"Space", KeyCode::Space},
    {"Return", KeyCode::Return},
    {"Backspace", KeyCode::Backspace},
    {"Tab", KeyCode::Tab},
    {"UpArrow", KeyCode::UpArrow},
    {"DownArrow", KeyCode::DownArrow},
    {"LeftArrow", KeyCode::LeftArrow},
    {"RightArrow", KeyCode::RightArrow},
    {"A", KeyCode::A},
    {"B", KeyCode::B},
    {"C", KeyCode::C},
    {"D", KeyCode::D},
    {"E", KeyCode::E},
    {"F", KeyCode::F},
    {"G", KeyCode::G},
    {"H", KeyCode::H},
    {"I", KeyCode::I},
    {"J", KeyCode::J},
    {"K", KeyCode::K},
    {"L", KeyCode::L},
    {"M", KeyCode::M},
    {"N", KeyCode::N},
    {"O", KeyCode::O},
    {"P", KeyCode::P},
    {"Q", KeyCode::Q},
    {"R", KeyCode::R},
    {"S", KeyCode::S},
    {"T", KeyCode::T},
    {"U", KeyCode::U},
    {"V", KeyCode::V},
    {"W", KeyCode::W},
    {"X", KeyCode::X},
    {"Y", KeyCode::Y},
    {"Z", KeyCode::Z},
    {"Mouse0", KeyCode::Mouse0},
    {"Mouse1", KeyCode::Mouse1},
}};
} // namespace

KeyCode keyCodeFromName(std::string_view name) {
    for (auto& [n, k] : kNames)
        if (n == name) return k;
    return KeyCode::None;
}

std::string keyCodeName(KeyCode key) {
    for (auto& [n, k] : kNames)
        if (k == key) return std::string(n);
    return "None";
}

float Input::GetAxis(std::string_view name) {
    auto it = I().axes.find(name);
    return it == I().axes.end() ? 0.0f : it->second;
}

bool Input::GetButton(std::string_view name) {
    auto it = I().buttons.find(name);
    return it != I().buttons.end() && it->second;
}

bool Input::GetButtonDown(std::string_view name) {
    return I().buttonsDown.count(name) > 0;
}
bool Input::GetKeyDown(KeyCode key) {
    return I().keysDown.count(key) > 0;
}
bool Input::GetKey(KeyCode key) {
    return I().keysHeld.count(key) > 0;
}
glm::vec2 Input::mousePosition() {
    return I().pointer;
}
bool Input::touching() {
    return I().pointerDown;
}

void Input::setAxis(const std::string& name, float value) {
    I().axes[name] = value;
}

void Input::setButton(const std::string& name, bool held) {
    auto& was = I().buttons[name];
    if (held && !was) I().buttonsDownQueued.insert(name);
    was = held;
}

void Input::pressKey(KeyCode key) {
    I().keysQueued.insert(key);
    I().keysHeld.insert(key);
}

void Input::releaseKey(KeyCode key) {
    I().keysHeld.erase(key);
}

void Input::setPointer(glm::vec2 position, bool down) {
    I().pointer = position;
    I().pointerDown = down;
}

void Input::beginFrame() {
    auto& s = I();
    s.keysDown.swap(s.keysQueued);
    s.keysQueued.clear();
    s.buttonsDown.swap(s.buttonsDownQueued);
    s.buttonsDownQueued.clear();
}

void Input::reset() {
    I() = InputState{};
}

void Input::installFramePhase() {
    static bool done = false;
    if (done) return;
    done = true;
    World::addHook(World::Hook::Input, [] { beginFrame(); });
    World::addResetHandler([] { reset(); });
}

} // namespace engine
