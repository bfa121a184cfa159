/*
 * Draws a debug window with tabs for the scene tree, the log, the ad lines and frame timings, and
 * lets field values be changed while the game runs. Fields are shown and typed as JSON: fieldText
 * writes a value through the field's codec, and setField parses the typed text and reads it back
 * through the same codec. Edits made in the window pass through edit(), which records them if a
 * recording is running, and then through Inspector::applyEdit, which finds its target by object id
 * and component index. The log tab reads from a LogRing guarded by a mutex, and the window's state
 * lives in statics between frames.
 */
#include "platform/app/inspector.hpp"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>

#include "platform/core/component.hpp"
#include "platform/core/frame_profile.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/recording.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/world.hpp"
#include "platform/data/assets.hpp"
#include "platform/data/registry.hpp"

namespace engine {

namespace {

// As the scene loader shows a refused value: the JSON, cut at 60 characters.
std::string brief(const json& j) {
    std::string s = j.dump();
    // 57 characters plus the three dots make 60.
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}

// A live edit: the codec's verdict kept as the message; references are looked up by object path.
class EditReader : public FieldReader {
public:
    // The first refusal is kept and later ones are ignored. setField takes a non-empty message as
    // a failure, whatever the codec returned.
    std::string message;
    bool expected(const std::string& what, const json& got) override {
        if (message.empty()) message = "expected " + what + ", got " + brief(got);
        return false;
    }
    // The scene is already built during a live edit, so the reference is resolved at once instead
    // of being deferred. It is either a root's name or a path below one: "Canvas/Panel" matches
    // the root "Canvas", whose transform then looks up "Panel". Roots of the active scene are
    // searched in order and the first hit wins.
    void deferReference(const std::string& ref,
                        std::function<bool(GameObject*, std::string&)> assign) override {
        GameObject* target = nullptr;
        if (const Scene* scene = SceneManager::GetActiveScene())
            for (GameObject* root : scene->rootObjects()) {
                if (root->name == ref) target = root;
                const std::string prefix = root->name + "/";
                // rfind with position 0 tests whether the text starts with the prefix. The slash
                // in the prefix keeps a root "Can" from matching "Canvas/Panel".
                if (!target && ref.rfind(prefix, 0) == 0)
                    if (Transform* t = root->transform().Find(ref.substr(prefix.size())))
                        target = &t->gameObject();
                if (target) break;
            }
        std::string what;
        if (!target) {
            if (message.empty()) message = "no object at \"" + ref + "\"";
            return;
        }
        // `assign` can still turn the object down; its reason is kept unless an earlier one is
        // there.
        if (!assign(target, what) && message.empty()) message = what;
    }
    bool assetPath(const std::string& path, const char* kind) override {
        if (isSafeContentPath(path)) return true;
        if (message.empty())
            message = std::string("expected a relative path to a ") + kind + ", got \"" + path + "\"";
        return false;
    }
    // A live edit reads one field, whose box already shows where a message belongs, so no path is
    // tracked.
    void push(const std::string&) override {}
    void pop() override {}
};

class TextWriter : public FieldWriter {
public:
    json reference(const GameObject* target) override { return target ? json(target->name) : json(nullptr); }
};

// Appends the object before its children, depth first, so the flat list together with `depth` is
// enough to rebuild the tree.
void addRows(GameObject& go, int depth, std::vector<Inspector::Row>& out) {
    Inspector::Row r;
    r.depth = depth;
    r.label = go.name;
    r.active = go.activeSelf();
    r.activeInHierarchy = go.activeInHierarchy();
    r.id = go.instanceId();
    r.children = go.transform().childCount();
    out.push_back(std::move(r));
    for (Transform* child : go.transform().children())
        addRows(child->gameObject(), depth + 1, out);
}

// Edit boxes by component and field, so a half-typed value survives the next frame.
struct EditBox {
    // Starts zeroed, and the copy in drawComponents fills at most 511 bytes, so the last byte
    // remains the terminator.
    char text[512] = {};
    // Whether the box had the keyboard when it was last drawn; while set, the live value does not
    // overwrite the text.
    bool editing = false;
    std::string message;
};
// Entries are created when a field is first drawn, and draw() empties the map when the window is
// closed with its close button. References into a std::map stay valid while others are inserted.
std::map<std::pair<const Component*, std::string>, EditBox>& editBoxes() {
    static std::map<std::pair<const Component*, std::string>, EditBox> boxes;
    return boxes;
}

// The node's ImGui id is the instance id, so siblings with the same name stay separate. The
// selection is kept as an id too, not as a pointer that could outlive its object.
void drawNode(GameObject& go, uint64_t& selected) {
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (go.transform().childCount() == 0) flags |= ImGuiTreeNodeFlags_Leaf;
    if (go.instanceId() == selected) flags |= ImGuiTreeNodeFlags_Selected;
    // Grey means inactive for whatever reason, a switched-off parent included, while the
    // "(inactive)" suffix shows the object's own flag. The pop below must test the same condition
    // to keep ImGui's style stack balanced.
    if (!go.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(150, 150, 150, 255));
    const bool open = ImGui::TreeNodeEx(reinterpret_cast<void*>(static_cast<uintptr_t>(go.instanceId())),
                                        flags, "%s%s", go.name.c_str(), go.activeSelf() ? "" : " (inactive)");
    if (!go.activeInHierarchy()) ImGui::PopStyleColor();
    // A click on the arrow opens or closes the node without changing the selection.
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) selected = go.instanceId();
    if (!open) return;
    for (Transform* child : go.transform().children())
        drawNode(child->gameObject(), selected);
    ImGui::TreePop();
}

// Edits change the run, so a recording keeps them for its replay.
bool edit(GameObject& go, int index, const std::string& field, const std::string& text,
          std::string& message) {
    // Noted before the edit is applied, so an edit that is then refused is in the recording as
    // well. Object id and component index are stored because a pointer would mean nothing in
    // another run.
    if (Recording::recording()) {
        RecordEvent e =
            Recording::event(RecordKind::InspectorEdit, {static_cast<int64_t>(go.instanceId()), index});
        e.s = field;
        e.t = text;
        Recording::note(e);
    }
    return Inspector::applyEdit(go.instanceId(), index, field, text, message);
}

void drawComponents(GameObject& go) {
    bool active = go.activeSelf();
    std::string ignored;
    // Index -1 stands for the object itself: applyEdit then sets its active flag and ignores the
    // field name.
    if (ImGui::Checkbox("active", &active)) edit(go, -1, "", active ? "true" : "false", ignored);
    ImGui::SameLine();
    ImGui::TextUnformatted(go.name.c_str());
    for (size_t index = 0; index < go.components().size(); ++index) {
        Component& c = *go.components()[index];
        // Two components of the same type have the same header text, so the address keeps their
        // ImGui ids apart.
        ImGui::PushID(&c);
        if (ImGui::CollapsingHeader(c.type().name.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
            for (const FieldInfo& f : fieldsOf(c.type())) {
                if (!f.heading.empty())
                    ImGui::TextColored(ImVec4(0.95f, 0.8f, 0.3f, 1), "%s", f.heading.c_str());
                EditBox& box = editBoxes()[{&c, f.name}];
                ImGui::PushID(f.name.c_str());
                // Follows the live value unless the player is typing in it or it shows a refusal.
                if (!box.editing && box.message.empty())
                    std::strncpy(box.text, Inspector::fieldText(c, f.name).c_str(), sizeof box.text - 1);
                // True when Enter is pressed, so text abandoned in another way is not applied and
                // the live value replaces it on the next frame. After a refusal the box keeps the
                // text and the message until an edit is accepted.
                if (ImGui::InputText(f.name.c_str(), box.text, sizeof box.text,
                                     ImGuiInputTextFlags_EnterReturnsTrue)) {
                    std::string message;
                    if (edit(go, static_cast<int>(index), f.name, box.text, message))
                        box.message.clear();
                    else
                        box.message = message;
                }
                // IsItemActive asks about the last item drawn, so this has to come before the
                // message text below.
                box.editing = ImGui::IsItemActive();
                if (!box.message.empty())
                    ImGui::TextColored(ImVec4(1, 0.4f, 0.3f, 1), "%s", box.message.c_str());
                ImGui::PopID();
            }
        }
        ImGui::PopID();
    }
}

// Ignores case in `text` alone, so the filter must arrive in lower case, as LogRing::lines passes
// it: "ad l" finds "Ad loaded", while "Ad" would find nothing.
bool holds(const std::string& text, const std::string& lowerFilter) {
    if (lowerFilter.empty()) return true;
    const auto it =
        std::search(text.begin(), text.end(), lowerFilter.begin(), lowerFilter.end(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return it != text.end();
}

void drawScene(uint64_t& selected) {
    ImGui::BeginChild("tree", ImVec2(260, 0), true);
    if (Scene* scene = SceneManager::GetActiveScene()) {
        ImGui::TextDisabled("%s", scene->name().c_str());
        for (GameObject* root : scene->rootObjects())
            drawNode(*root, selected);
    }
    ImGui::TextDisabled("persistent");
    for (GameObject* root : SceneManager::persistentScene().rootObjects())
        drawNode(*root, selected);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("components", ImVec2(0, 0), true);
    // Looked up again on each draw; 0 means nothing is selected, and an id that no longer resolves
    // falls back to the hint.
    if (GameObject* go = selected ? World::findByInstanceId(selected) : nullptr)
        drawComponents(*go);
    else
        ImGui::TextDisabled("select an object in the tree");
    ImGui::EndChild();
}

void drawLog() {
    static char filter[128] = {};
    static int lowest = static_cast<int>(LogLevel::Info);
    ImGui::SetNextItemWidth(260);
    ImGui::InputTextWithHint("##filter", "filter", filter, sizeof filter);
    static const char* const levels[] = {"debug", "info", "warning", "error"};
    for (int l = 0; l < 4; ++l) {
        ImGui::SameLine();
        ImGui::RadioButton(levels[l], &lowest, l);
    }
    ImGui::SameLine();
    if (ImGui::Button("Clear")) Inspector::log()->clear();
    // This is a copy, so drawing runs without the ring's lock and log writers are not held up by
    // it. The radio button's index is cast directly to a LogLevel, so `levels` must keep the
    // enum's order.
    const auto lines = Inspector::log()->lines(filter, static_cast<LogLevel>(lowest));
    ImGui::BeginChild("log", ImVec2(0, 0), true, ImGuiWindowFlags_HorizontalScrollbar);
    // Read before this frame's lines are added, so it tells whether the view was at the bottom
    // before new text arrived.
    const bool atEnd = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
    ImGuiListClipper clipper;
    // The clipper submits just the rows in view, which keeps a long log cheap; it counts on rows
    // of equal height.
    clipper.Begin(static_cast<int>(lines.size()));
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const LogLine& line = lines[static_cast<size_t>(i)];
            const ImVec4 colour = line.level == LogLevel::Error     ? ImVec4(1, 0.4f, 0.3f, 1)
                                  : line.level == LogLevel::Warning ? ImVec4(1, 0.8f, 0.3f, 1)
                                  : line.level == LogLevel::Debug   ? ImVec4(0.6f, 0.6f, 0.6f, 1)
                                                                    : ImVec4(0.9f, 0.9f, 0.9f, 1);
            ImGui::TextColored(colour, "%s", line.text.c_str());
        }
    if (atEnd) ImGui::SetScrollHereY(1.0f); // follows new lines unless scrolled back
    ImGui::EndChild();
}

void drawAds(const std::function<std::vector<std::string>()>& adLines) {
    // The callback may be unset, which shows the same as an empty list.
    const std::vector<std::string> lines = adLines ? adLines() : std::vector<std::string>{};
    if (lines.empty()) ImGui::TextDisabled("no ad controller");
    bool decisions = false;
    for (const std::string& line : lines) {
        // The sequences' plans come first, then the decisions ("#n seq ..."), newest last.
        if (!decisions && !line.empty() && line[0] == '#') {
            decisions = true;
            ImGui::Separator();
            ImGui::TextDisabled("latest decisions");
        }
        ImGui::TextUnformatted(line.c_str());
    }
}

void drawFrame() {
    // The whole frame, as the window sees it: the time between two inspector draws.
    static auto previous = std::chrono::steady_clock::now();
    static double frameMs = 0;
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - previous).count();
    previous = now;
    // A moving average that takes a twentieth of each new frame: at 16 ms, a frame of 26 ms moves
    // it to 16.5. A gap of more than a second replaces the average instead of being blended in.
    frameMs = frameMs == 0 || ms > 1000 ? ms : frameMs * 0.95 + ms * 0.05;
    double stepMs = 0;
    for (int p = 0; p < FrameProfile::Count; ++p)
        stepMs += FrameProfile::averageMs(static_cast<FrameProfile::Phase>(p));
    // The two figures are averaged separately, so the step can briefly exceed the frame; the max
    // keeps the difference from showing as negative.
    ImGui::Text("frame %.2f ms   World::step %.2f ms   outside the step (events, GUI, present) %.2f ms",
                frameMs, stepMs, std::max(0.0, frameMs - stepMs));
    ImGui::Separator();
    // Cells are filled from left to right and NextColumn ends each one, so a row needs exactly
    // three calls or the later rows shift.
    ImGui::Columns(3, "phases", false);
    ImGui::SetColumnWidth(0, 130);
    ImGui::SetColumnWidth(1, 150);
    ImGui::TextDisabled("phase");
    ImGui::NextColumn();
    ImGui::TextDisabled("ms (last / average)");
    ImGui::NextColumn();
    ImGui::TextDisabled("share of the step");
    ImGui::NextColumn();
    for (int p = 0; p < FrameProfile::Count; ++p) {
        const auto phase = static_cast<FrameProfile::Phase>(p);
        ImGui::TextUnformatted(FrameProfile::name(phase));
        ImGui::NextColumn();
        ImGui::Text("%6.3f / %6.3f", FrameProfile::lastMs(phase), FrameProfile::averageMs(phase));
        ImGui::NextColumn();
        // Before any timing has come in the step's sum is 0, and the test avoids dividing by it.
        ImGui::ProgressBar(stepMs > 0 ? static_cast<float>(FrameProfile::averageMs(phase) / stepMs) : 0.0f,
                           ImVec2(-1, 0), "");
        ImGui::NextColumn();
    }
    ImGui::Columns(1);
}

} // namespace

// Copies the text, since the view may not outlive the call, then drops the oldest lines until the
// ring is back within its capacity.
void LogRing::write(LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(text)});
    while (lines_.size() > capacity_)
        lines_.pop_front();
}

// The filter is lowered once before the lock is taken, which keeps the locked part to the scan.
// The level test relies on LogLevel rising with severity.
std::vector<LogLine> LogRing::lines(const std::string& filter, LogLevel lowest) const {
    std::string lower = filter;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<LogLine> out;
    std::lock_guard lock(mutex_);
    for (const LogLine& line : lines_)
        if (line.level >= lowest && holds(line.text, lower)) out.push_back(line);
    return out;
}

void LogRing::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

const std::shared_ptr<LogRing>& Inspector::log() {
    static const std::shared_ptr<LogRing> ring = std::make_shared<LogRing>();
    return ring;
}

// Phase timing is switched together with the window, so its cost is paid while someone can see the
// figures.
void Inspector::setOpen(bool on) {
    open_ = on;
    FrameProfile::setEnabled(on);
}

// Lists the active scene's objects first and the persistent ones after them, the same order as the
// Scene tab.
std::vector<Inspector::Row> Inspector::tree() {
    std::vector<Row> rows;
    if (Scene* scene = SceneManager::GetActiveScene())
        for (GameObject* root : scene->rootObjects())
            addRows(*root, 0, rows);
    for (GameObject* root : SceneManager::persistentScene().rootObjects())
        addRows(*root, 0, rows);
    return rows;
}

// The result is JSON, so a string field comes with its quotes, in the form setField expects back.
// An unknown field, or one without a writer, gives an empty string.
std::string Inspector::fieldText(const Component& c, const std::string& field) {
    const FieldInfo* f = findField(c.type(), field);
    if (!f || !f->write) return {};
    TextWriter w;
    return f->write(c, w).dump();
}

bool Inspector::setField(Component& c, const std::string& field, const std::string& text,
                         std::string& message) {
    const FieldInfo* f = findField(c.type(), field);
    if (!f || !f->read) {
        message = "no field \"" + field + "\" on " + c.type().name;
        return false;
    }
    // With exceptions turned off, bad text yields a discarded value to test for. A bare word such
    // as hello is refused here, while "hello" in quotes parses.
    const json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        message = "expected a JSON value, got " + text.substr(0, 60);
        return false;
    }
    // Read into the field only when the codec takes it: a refusal part way leaves it as it was.
    TextWriter w;
    const json before = f->write ? f->write(c, w) : json();
    EditReader r;
    // Both tests are needed: deferReference returns nothing, so a reference that was not found
    // shows up in the message alone, even if the codec reported success.
    const bool ok = f->read(c, value, r) && r.message.empty();
    if (!ok) {
        message = r.message.empty() ? "refused" : r.message;
        if (f->write) {
            // A second reader takes the write-back, so nothing it records can replace the reason
            // shown to the user.
            EditReader quiet;
            f->read(c, before, quiet);
        }
        return false;
    }
    return true;
}

// Takes ids, indices and text instead of pointers, so a recorded edit can be expressed in the same
// terms. The target may have gone since the edit was made; that is reported through `message` and
// false.
bool Inspector::applyEdit(uint64_t objectId, int index, const std::string& field, const std::string& text,
                          std::string& message) {
    GameObject* go = World::findByInstanceId(objectId);
    if (!go) {
        message = "the object is gone";
        return false;
    }
    if (index < 0) {
        // The exact text "true" activates the object and any other text deactivates it.
        go->SetActive(text == "true");
        return true;
    }
    // Negative values have been handled above, so the cast cannot wrap round to a huge index.
    if (static_cast<size_t>(index) >= go->components().size()) {
        message = "the component is gone";
        return false;
    }
    return setField(*go->components()[static_cast<size_t>(index)], field, text, message);
}

void Inspector::draw() {
    if (!open_) return;
    ImGui::SetNextWindowPos(ImVec2(560, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(700, 640), ImGuiCond_FirstUseEver);
    bool keep = true;
    // ImGui wants End after Begin even when Begin returns false, which is why it stands outside
    // this block, whereas EndTabBar and EndTabItem are due only when their Begin returned true.
    if (ImGui::Begin("Inspector (F2)", &keep, ImGuiWindowFlags_NoSavedSettings) &&
        ImGui::BeginTabBar("panels")) {
        if (ImGui::BeginTabItem("Scene")) {
            drawScene(selected_);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Log")) {
            drawLog();
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Ads")) {
            drawAds(adLines_);
            ImGui::EndTabItem();
        }
        if (ImGui::BeginTabItem("Frame")) {
            drawFrame();
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    ImGui::End();
    // Closing waits until the window has been ended. Half-typed text and old refusals are thrown
    // away, so reopening shows live values.
    if (!keep) {
        setOpen(false);
        editBoxes().clear();
    }
}

} // namespace engine
