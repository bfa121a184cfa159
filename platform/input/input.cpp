/*
 * Keeps the state behind named axes, named buttons, keys and the pointer, and answers the game's
 * queries from it. Axis and button writes go to slots that hold a script half and a device half
 * side by side; axis reads combine the two on the spot, while button queries answer from values
 * that beginFrame fixes for the frame. Key presses are queued until that same call. All functions
 * share one state object, and nothing here takes a lock. The free functions at the top translate
 * between key codes and their names.
 */
#include "platform/input/input.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/core/recording.hpp"
#include "platform/input/controls.hpp"

#include "platform/core/misuse.hpp"
#include "platform/core/world.hpp"

namespace engine {

namespace {

struct AxisSlot {
    std::string name;
    float script = 0.0f;
    // Kept apart from the script value so that neither writer overwrites the other; GetAxis picks
    // between them.
    float device = 0.0f;
};

struct ButtonSlot {
    std::string name;
    bool script = false;
    bool device = false;
    bool pressedSinceFrame = false;  // the raw hold rose since the last beginFrame
    bool releasedSinceFrame = false; // the raw hold fell since the last beginFrame
    bool held = false;               // this frame's values
    bool down = false;
    bool up = false;
    bool raw() const { return script || device; }
};

struct InputState {
    std::vector<AxisSlot> axes;
    std::vector<ButtonSlot> buttons;
    // Name to position in the vectors above. The transparent comparator lets a string_view be
    // looked up without building a std::string.
    std::map<std::string, int, std::less<>> axisIndex, buttonIndex;
    // A press enters keysQueued and keysHeld at once; beginFrame moves the queued keys to
    // keysDown.
    std::set<KeyCode> keysQueued, keysDown, keysHeld;
    glm::vec2 pointer{0.0f};
    bool pointerDown = false;
};
InputState& I() {
    static InputState s;
    return s;
}

// Looking up an unknown name adds no slot. The pointer is good only until buttonSlot appends,
// since the vector may then reallocate.
const ButtonSlot* findButton(std::string_view name) {
    auto it = I().buttonIndex.find(name);
    return it == I().buttonIndex.end() ? nullptr : &I().buttons[static_cast<size_t>(it->second)];
}

// Applies a change of the raw hold, remembering edges until the next frame begins.
void changeButton(ButtonSlot& b, bool script, bool device) {
    // Edges follow the combined hold, so it is read before either half changes. If the script
    // already holds the button, a device press raises no new edge, and the release comes only when
    // both have let go.
    const bool was = b.raw();
    b.script = script;
    b.device = device;
    if (b.raw() && !was) b.pressedSinceFrame = true;
    if (!b.raw() && was) b.releasedSinceFrame = true;
}

// Compares magnitudes but keeps the sign: -0.8 beats 0.5. On a tie the first argument wins, which
// in GetAxis is the script's value.
float larger(float a, float b) {
    return std::fabs(b) > std::fabs(a) ? b : a;
}

} // namespace

namespace {
// The size must match the number of rows. A larger size would leave blank rows whose code is
// KeyCode::None, and keyCodeName would then return an empty string for None.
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

// The match is exact, including case: "w" gives None, "W" gives KeyCode::W.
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
    auto it = I().axisIndex.find(name);
    if (it == I().axisIndex.end()) return 0.0f;
    const AxisSlot& a = I().axes[static_cast<size_t>(it->second)];
    // Clamped on reading, after the choice: a script value of 3 against a device value of -0.5
    // gives 1.
    return std::clamp(larger(a.script, a.device), -1.0f, 1.0f);
}

bool Input::GetButton(std::string_view name) {
    const ButtonSlot* b = findButton(name);
    return b && b->held;
}

bool Input::GetButtonDown(std::string_view name) {
    const ButtonSlot* b = findButton(name);
    return b && b->down;
}

bool Input::GetButtonUp(std::string_view name) {
    const ButtonSlot* b = findButton(name);
    return b && b->up;
}

bool Input::GetKeyDown(KeyCode key) {
    return I().keysDown.count(key) > 0;
}
bool Input::GetKey(KeyCode key) {
    // Follows pressKey and releaseKey immediately, even in mid-frame, whereas GetKeyDown changes
    // only when a frame begins.
    return I().keysHeld.count(key) > 0;
}
glm::vec2 Input::mousePosition() {
    return I().pointer;
}
bool Input::touching() {
    return I().pointerDown;
}

void Input::setAxis(const std::string& name, float value) {
    if (Recording::recording()) Recording::note(Recording::event(RecordKind::Axis, {}, {value}, name));
    const Recording::Outer outer;
    I().axes[static_cast<size_t>(axisSlot(name))].script = value;
}

void Input::setButton(const std::string& name, bool held) {
    if (Recording::recording()) Recording::note(Recording::event(RecordKind::Button, {held}, {}, name));
    const Recording::Outer outer;
    // The name is interned before the reference is formed, so growth of the vector cannot leave
    // the reference dangling.
    ButtonSlot& b = I().buttons[static_cast<size_t>(buttonSlot(name))];
    changeButton(b, held, b.device);
}

void Input::pressKey(KeyCode key) {
    if (Recording::recording())
        Recording::note(Recording::event(RecordKind::KeyPress, {static_cast<int64_t>(key)}));
    const Recording::Outer outer;
    I().keysQueued.insert(key);
    I().keysHeld.insert(key);
}

void Input::releaseKey(KeyCode key) {
    if (Recording::recording())
        Recording::note(Recording::event(RecordKind::KeyRelease, {static_cast<int64_t>(key)}));
    const Recording::Outer outer;
    // The queued press stays. A key pressed and released between two frames is still reported by
    // GetKeyDown in the next one, while GetKey is already false.
    I().keysHeld.erase(key);
}

void Input::setPointer(glm::vec2 position, bool down) {
    if (Recording::recording())
        Recording::note(Recording::event(RecordKind::Pointer, {down}, {position.x, position.y}));
    const Recording::Outer outer;
    I().pointer = position;
    I().pointerDown = down;
}

int Input::axisSlot(std::string_view name) {
    auto& s = I();
    if (auto it = s.axisIndex.find(name); it != s.axisIndex.end()) return it->second;
    // The new slot's number is the current size. Slots are only ever appended, which keeps numbers
    // handed out earlier valid.
    const int slot = static_cast<int>(s.axes.size());
    s.axes.push_back({std::string(name)});
    s.axisIndex.emplace(std::string(name), slot);
    return slot;
}

int Input::buttonSlot(std::string_view name) {
    auto& s = I();
    if (auto it = s.buttonIndex.find(name); it != s.buttonIndex.end()) return it->second;
    const int slot = static_cast<int>(s.buttons.size());
    s.buttons.push_back({std::string(name)});
    s.buttonIndex.emplace(std::string(name), slot);
    return slot;
}

int Input::axisSlotCount() {
    return static_cast<int>(I().axes.size());
}

int Input::buttonSlotCount() {
    return static_cast<int>(I().buttons.size());
}

namespace {
// A slot number comes from a controls mapping: one out of range is refused (never indexed) in every build.
bool slotInRange(int slot, int count, const char* kind) {
    return refuseUnless(slot >= 0 && slot < count, [&] {
        return "Input: " + std::string(kind) + " slot " + std::to_string(slot) + " is out of range (" +
               std::to_string(count) + " slots)";
    });
}
} // namespace

void Input::setDeviceAxis(int slot, float value) {
    if (!slotInRange(slot, axisSlotCount(), "axis")) return;
    I().axes[static_cast<size_t>(slot)].device = value;
}

float Input::deviceAxis(int slot) {
    if (!slotInRange(slot, axisSlotCount(), "axis")) return 0.0f;
    return I().axes[static_cast<size_t>(slot)].device;
}

void Input::setDeviceButton(int slot, bool held) {
    if (!slotInRange(slot, buttonSlotCount(), "button")) return;
    ButtonSlot& b = I().buttons[static_cast<size_t>(slot)];
    // Passes the script half back unchanged, so a device release cannot end a script's hold.
    changeButton(b, b.script, held);
}

void Input::beginFrame() {
    auto& s = I();
    // After the swap keysQueued holds last frame's keys, so it must be cleared or they would count
    // as down again a frame later.
    s.keysDown.swap(s.keysQueued);
    s.keysQueued.clear();
    // Sampling comes before the button loop so that holds it changes count in this frame's edges.
    Controls::sampleFrame();
    for (ButtonSlot& b : s.buttons) {
        // Held now, or pressed since the last frame even if already let go (a tap shows for a frame).
        const bool held = b.raw() || b.pressedSinceFrame;
        b.down = b.pressedSinceFrame;
        // Reads b.held while it still has last frame's value, so it must precede the assignment
        // below. A tap between frames gives held and down in the first frame, then up alone in the
        // second. A held button released and pressed again between frames reports down and up
        // together and stays held.
        b.up = b.held && (b.releasedSinceFrame || !held);
        b.held = held;
        b.pressedSinceFrame = b.releasedSinceFrame = false;
    }
}

void Input::reset() {
    auto& s = I();
    for (AxisSlot& a : s.axes)
        a.script = a.device = 0.0f;
    // Rebuilding the slot around its own name clears holds and pending edges alike, so a button
    // held at reset reports no release afterwards. The name and position survive, keeping
    // buttonIndex correct.
    for (ButtonSlot& b : s.buttons)
        b = ButtonSlot{std::move(b.name)};
    s.keysQueued.clear();
    s.keysDown.clear();
    s.keysHeld.clear();
    s.pointer = glm::vec2(0.0f);
    s.pointerDown = false;
    Controls::resetDevices();
}

void Input::installFramePhase() {
    // Guards against a double registration: a second beginFrame in the same frame would empty
    // keysDown and clear the down edges before the game read them.
    static bool done = false;
    if (done) return;
    done = true;
    World::addHook(World::Hook::Input, [] { beginFrame(); });
    World::addResetHandler([] { reset(); });
}

} // namespace engine
