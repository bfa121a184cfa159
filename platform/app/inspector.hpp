#pragma once
// The in-game inspector (F2, or the debug overlay's switch): the scene tree, active and inactive
// objects alike, and the selected object's components with their registered fields, each editable
// live through the field's own codec, the one the scene files are read with, so a value the codec (or
// a field's guard) refuses is refused here with the same message. Closed, it costs one flag test.
//
// Beside the scene: the log (kept in memory from the window's start, filtered by text and level),
// the ad controller's sequences with what each will try next and its latest decisions (lines the game
// gives), and the frame's time by phase of World::step (measured only while the inspector is open).
//
// The model half (tree rows, a field's value as text, setting a field from text, the log's lines) has
// no ImGui in it and is what the tests drive; draw() lays it out in an ImGui window.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/log.hpp"

namespace engine {

// The newest log lines, at most `capacity` of them.
class LogRing : public LogSink {
public:
    explicit LogRing(size_t capacity = 4000, LogLevel minimum = LogLevel::Info)
        : LogSink(minimum), capacity_(capacity) {}
    void write(LogLevel level, std::string_view text) override;
    // Lines at `lowest` or above whose text holds `filter` (any case), oldest first.
    std::vector<LogLine> lines(const std::string& filter = {}, LogLevel lowest = LogLevel::Debug) const;
    void clear();

private:
    size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<LogLine> lines_;
};

class Component;
class GameObject;

class Inspector {
public:
    struct Row {
        int depth = 0;
        std::string label;  // the object's name
        bool active = true; // its own active flag
        bool activeInHierarchy = true;
        uint64_t id = 0; // World::findByInstanceId
        size_t children = 0;
    };
    // Every object of the active scene and of the persistent scene, parents before their children.
    static std::vector<Row> tree();

    // The field's current value as its scene-file JSON text.
    static std::string fieldText(const Component& c, const std::string& field);
    // Reads `text` (JSON) into the field through its codec. False with the codec's (or the guard's)
    // message in `message`, the field left as it was.
    static bool setField(Component& c, const std::string& field, const std::string& text,
                         std::string& message);

    // An edit made in the window, as recorded: the component at `index` of the object (-1: the
    // object's active flag, `text` "true" or "false"). False with the message as setField.
    static bool applyEdit(uint64_t objectId, int index, const std::string& field, const std::string& text,
                          std::string& message);

    static bool open() { return open_; }
    // Opening starts the frame's phase timing; closing stops it.
    static void setOpen(bool on);

    // The log panel's lines (the window adds it as a log sink for its lifetime).
    static const std::shared_ptr<LogRing>& log();
    // The ad panel's lines: the controller's sequences, their next steps and the latest decisions.
    static void setAdLines(std::function<std::vector<std::string>()> lines) { adLines_ = std::move(lines); }
    // The inspector window, inside an ImGui frame; no effect while closed.
    static void draw();

private:
    inline static bool open_ = false;
    inline static uint64_t selected_ = 0;
    inline static std::function<std::vector<std::string>()> adLines_;
};

} // namespace engine
