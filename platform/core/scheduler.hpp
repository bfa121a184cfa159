#pragma once
// The coroutine and repeating-call scheduler, driven by World (internal to platform/core).
#include <cstddef>

namespace engine::scheduler {

// The frame's coroutine phase: resumes what is due, in start order.
void run();
// Frees the frames of sequences that ended (does nothing while a coroutine body runs).
void collect();
// Ends every sequence and frees them all (World::reset).
void reset();
// Live coroutines and repeating calls.
size_t count();
// > 0 while a coroutine body or repeating call runs, or a World::MemoryHold exists.
int& holds();

} // namespace engine::scheduler
