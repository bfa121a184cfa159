#pragma once
// An operation that finishes on its own over several frames (a web request, an ad load). Coroutines can
// `co_await` any AsyncOperation: the wait ends on the first frame the operation reports done.
namespace engine {

class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    virtual bool isDone() const = 0;
};

} // namespace engine
