#pragma once
// Whether the per-frame walks (the callback lists' long spans, the scheduler's due list) fetch the
// memory of the items a few turns ahead while the current one runs. On unless a benchmark switches it
// off to weigh it; read once per walk.

namespace engine {

inline bool fetchAhead = true;

} // namespace engine
