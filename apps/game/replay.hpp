#pragma once
// The game's side of recording and replay: what a recording starts from (the build, the content, the
// store and settings files), feeding a recorded input event back to the engine, and the bug-report
// bundle the window writes on F12.
#include <string>

#include "platform/core/recording.hpp"

namespace app {

// The whole file's bytes ("" when it cannot be read).
std::string readFileBytes(const std::string& path);
bool writeFileBytes(const std::string& path, const std::string& bytes);

// The header of a recording that starts now: the store at `storePath`, the settings at `settingsPath`.
engine::RecordingHeader recordingHeader(const std::string& storePath, const std::string& settingsPath,
                                        uint64_t seed, const std::string& startScene, bool windowed);

// Why a recording cannot be replayed by this build with this content ("" when it can).
std::string replayMismatch(const engine::RecordingHeader& header);

// Feeds one recorded input event to the engine the way it first arrived.
void applyRecordedEvent(const engine::RecordEvent& e);

// Seconds of play a bug report replays (at least; see Recording::encode).
constexpr double kBugReportSeconds = 60;

// While recording, each scene load is offered as a checkpoint with the store and settings files as
// they are then; the window's and the game's own say on it (no panel or ad up, no download under way,
// no unsaved progress) is added to the recording's guards.
void installCheckpoints(const std::string& storePath, const std::string& settingsPath);

// Writes a bug-report bundle (the recording of the last kBugReportSeconds or more, game.log, the store, the
// settings and the screenshot) as bugreport-YYYYMMDD-HHMMSS.dzbug in `folder`; the path written, or "" with a
// log line.
std::string writeBugReport(const std::string& folder, const std::string& png, const std::string& storePath,
                           const std::string& settingsPath);

} // namespace app
