// The browser build's client: the same WebRequest and Http on emscripten's fetch (the browser's own
// HTTP stack), with the desktop's rules: http and https only, the overall deadline, the stall guard,
// the size caps, the status line as the error of a status >= 400, and done only inside Http::poll().
// The browser follows redirects itself (same-origin feeds need none); pictures are decoded in poll().
#ifdef __EMSCRIPTEN__
#include "platform/net/web_request.hpp"

#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"

namespace engine {

namespace {

// Holds raw pointers only. Get() adds a request, and poll() or the request's destructor takes it
// out, so the list never keeps a request alive.
struct HttpState {
    std::vector<WebRequest*> active; // created, not yet done
    HttpSettings defaults;
};

// Built on first use, which also registers Http::poll() as a frame poller, exactly once. The
// object is never deleted, so a request destroyed during static destruction can still reach the
// list.
HttpState& state() {
    static HttpState* s = [] {
        auto* st = new HttpState;
        FramePollers::add([] { Http::poll(); });
        return st;
    }();
    return *s;
}

// Returns false with the reason in why, which Get() turns into the request's error. Nothing is
// sent for a refused URL.
bool checkUrl(const std::string& url, std::string& why) {
    if (url.empty()) {
        why = "empty URL";
        return false;
    }
    const size_t colon = url.find(':');
    // The text before the first colon must be non-empty and made of scheme characters. In
    // "/a?t=1:2" the colon is at 6, but the prefix "/a?t=1" holds a slash, so it counts as having
    // no scheme.
    if (colon == std::string::npos || colon == 0 ||
        !std::all_of(url.begin(), url.begin() + static_cast<long>(colon),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; })) {
        why = "URL without a scheme: " + url;
        return false;
    }
    std::string s = url.substr(0, colon);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    if (s != "http" && s != "https") {
        why = "unsupported URL scheme \"" + s + "\" (only http and https): " + url;
        return false;
    }
    if (url.compare(colon, 3, "://") != 0 || url.size() <= colon + 3) {
        why = "malformed URL: " + url;
        return false;
    }
    return true;
}

// What the fetch callbacks write; owned by the fetch until it ends, so a request dropped mid-transfer
// never leaves a callback pointing at freed memory.
struct Slot {
    // Null once the request has let go of the transfer. onEnd() then frees the slot itself.
    WebRequest* owner = nullptr;
    bool ended = false; // success or error arrived
    bool ok = false;
    unsigned short status = 0;
    std::string statusText;
    std::string body;
    unsigned long long received = 0;
    // Stays 0 while the size is unknown, and progress() then reports 0 instead of dividing by it.
    unsigned long long total = 0;
};

} // namespace

struct WebRequest::Private {
    emscripten_fetch_t* fetch = nullptr;
    // Non-null only while a transfer is attached. poll(), progress() and bytesReceived() use it to
    // tell a running request from a settled one.
    Slot* slot = nullptr;
    size_t cap = 0;
    // The outcome is settled but done_ is not set yet. Only poll() turns this into done_, so a bad
    // URL or an abort is also reported from there.
    bool finishPending = false;
    double started = 0;      // ms, emscripten_get_now()
    double lastProgress = 0; // ms of the last byte count change
    unsigned long long lastBytes = 0;
    // Never null, so text() can dereference it before any response has arrived.
    std::shared_ptr<std::string> body = std::make_shared<std::string>();

    // Common end of success and failure. It copies the results into the slot, because closing the
    // fetch frees the fetch's own data, and leaves the judging to poll().
    static void onEnd(emscripten_fetch_t* f, bool ok) {
        auto* slot = static_cast<Slot*>(f->userData);
        slot->ended = true;
        slot->ok = ok;
        slot->status = f->status;
        slot->statusText = f->statusText;
        if (f->data && f->numBytes > 0) slot->body.assign(f->data, static_cast<size_t>(f->numBytes));
        // Never lets the count go down: if progress reported 1200 bytes and the failed fetch ends
        // with 0, received stays 1200.
        slot->received = std::max<unsigned long long>(slot->received, f->numBytes);
        if (!slot->owner) { // nobody waits: the request was dropped or aborted
            emscripten_fetch_close(f);
            delete slot;
        }
    }
    static void onSuccess(emscripten_fetch_t* f) { onEnd(f, true); }
    static void onError(emscripten_fetch_t* f) { onEnd(f, false); }
    static void onProgress(emscripten_fetch_t* f) {
        auto* slot = static_cast<Slot*>(f->userData);
        slot->received = f->dataOffset + f->numBytes;
        slot->total = f->totalBytes;
    }

    // Stops the transfer; the slot stays with the fetch if it has not ended yet.
    void release() {
        if (!slot) return;
        if (slot->ended) {
            emscripten_fetch_close(fetch);
            delete slot;
        } else {
            slot->owner = nullptr; // freed by the fetch's last callback
        }
        slot = nullptr;
        fetch = nullptr;
    }
};

WebRequest::WebRequest(std::string url, ResponseKind kind, const HttpSettings& settings)
    : url_(std::move(url)), kind_(kind), settings_(settings), p_(std::make_unique<Private>()) {}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url, ResponseKind kind) {
    return Get(std::move(url), kind, state().defaults);
}

std::shared_ptr<WebRequest> WebRequest::GetTexture(std::string url) {
    return Get(std::move(url), ResponseKind::Picture, state().defaults);
}

// The caller must keep the returned pointer: the active list does not own the request, and
// dropping it detaches the transfer. Failures at the start come back as a normal request whose
// error shows after the next poll().
std::shared_ptr<WebRequest> WebRequest::Get(std::string url, ResponseKind kind,
                                            const HttpSettings& settings) {
    auto& st = state();
    std::shared_ptr<WebRequest> r(new WebRequest(std::move(url), kind, settings));
    st.active.push_back(r.get());
    auto& p = *r->p_;
    p.cap = kind == ResponseKind::Picture ? settings.maxPictureBytes : settings.maxDocumentBytes;
    p.started = p.lastProgress = emscripten_get_now();

    std::string why;
    // The request is already in the active list here, so a refused URL finishes through poll()
    // like any other.
    if (!checkUrl(r->url_, why)) {
        r->error_ = why;
        p.finishPending = true;
        return r;
    }
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    // A negative setting becomes 0, which leaves the transfer without an overall deadline. When
    // the deadline does pass, it arrives as an ordinary error, and poll() recognises it by the
    // elapsed time.
    attr.timeoutMSecs = static_cast<unsigned long>(std::max(0L, settings.totalTimeoutMs));
    attr.onsuccess = &Private::onSuccess;
    attr.onerror = &Private::onError;
    attr.onprogress = &Private::onProgress;
    // Allocated before the fetch starts, since the callbacks reach it through userData and may
    // outlive the request.
    p.slot = new Slot;
    p.slot->owner = r.get();
    attr.userData = p.slot;
    p.fetch = emscripten_fetch(&attr, r->url_.c_str());
    // Without a fetch there is no callback to free the slot, so it is deleted here.
    if (!p.fetch) {
        delete p.slot;
        p.slot = nullptr;
        r->error_ = "could not start the transfer";
        p.finishPending = true;
    }
    return r;
}

// Makes a request that is done from the start, with a given result. It never joins the active list
// or starts a fetch, so poll() does not see it. A picture is decoded at once, and a failed decode
// becomes the request's error, as in poll().
std::shared_ptr<WebRequest> WebRequest::finished(std::string url, ResponseKind kind, long status,
                                                 std::string error, std::string body) {
    std::shared_ptr<WebRequest> r(new WebRequest(std::move(url), kind, state().defaults));
    r->responseCode_ = status;
    r->error_ = std::move(error);
    *r->p_->body = std::move(body);
    r->done_ = true;
    r->textureTried_ = kind == ResponseKind::Picture; // a document's picture is decoded when asked for
    if (!r->textureTried_) return r;
    if (r->error_.empty())
        r->texture_ = decodeTexture(reinterpret_cast<const uint8_t*>(r->p_->body->data()),
                                    r->p_->body->size(), r->url_, &r->textureError_, r->settings_.picture);
    if (r->error_.empty() && !r->texture_) r->error_ = r->textureError_;
    if (!r->error_.empty()) r->textureError_ = r->error_;
    return r;
}

// Leaving the list comes first, so no later poll() meets a dangling pointer. For a request that is
// already done the erase finds nothing.
WebRequest::~WebRequest() {
    auto& st = state();
    st.active.erase(std::remove(st.active.begin(), st.active.end(), this), st.active.end());
    p_->release();
}

const std::string& WebRequest::text() const {
    return *p_->body;
}
// Counts from the slot while a transfer is attached, then from the stored body. A request ended by
// a stall or a size cap therefore reports 0, as its body was never stored.
size_t WebRequest::bytesReceived() const {
    return p_->slot ? static_cast<size_t>(p_->slot->received) : p_->body->size();
}

float WebRequest::progress() const {
    if (done_ && error_.empty()) return 1.0f;
    if (!p_->slot || p_->slot->total == 0) return 0.0f;
    const float f =
        static_cast<float>(static_cast<double>(p_->slot->received) / static_cast<double>(p_->slot->total));
    // Kept below 1 so that 1.0 means finished without error. 500 of 1000 bytes gives 0.5, while
    // 1000 of 1000 still gives 0.999 until poll() completes the request.
    return std::clamp(f, 0.0f, 0.999f);
}

// A document is decoded on the first call after it is done. The flag is set before the decode, so
// a body that is no picture is tried once and gives null from then on.
std::shared_ptr<Texture> WebRequest::texture() const {
    if (!done_) return nullptr;
    if (kind_ == ResponseKind::Document && !textureTried_) {
        textureTried_ = true;
        const auto& body = *p_->body;
        texture_ = decodeTexture(reinterpret_cast<const uint8_t*>(body.data()), body.size(), url_,
                                 &textureError_, settings_.picture);
    }
    return texture_;
}

void WebRequest::abort() {
    // A result that is already settled wins: aborting after that changes neither the error nor the
    // body.
    if (done_ || p_->finishPending) return;
    p_->release();
    error_ = "aborted";
    textureError_ = error_;
    p_->finishPending = true;
}

// Each request goes through up to two stages in one pass: a running transfer is judged against the
// caps, its end and the time limits, and a settled one is marked done and leaves the list.
void Http::poll() {
    auto& st = state();
    if (st.active.empty()) return;
    const double now = emscripten_get_now();
    // A copy, because finished requests are erased from st.active inside the loop.
    auto snapshot = st.active;
    for (WebRequest* r : snapshot) {
        auto& p = *r->p_;
        if (!p.finishPending && p.slot) {
            Slot& s = *p.slot;
            const HttpSettings& set = r->settings_;
            // Only a changed byte count renews the stall clock, so repeated progress callbacks
            // with the same count do not keep a transfer alive.
            if (s.received != p.lastBytes) {
                p.lastBytes = s.received;
                p.lastProgress = now;
            }
            // Tested before the end of the transfer, so a response that arrived whole but exceeds
            // the cap is refused too and its body is not stored.
            if (s.received > p.cap || s.body.size() > p.cap) {
                r->error_ = "response larger than " + std::to_string(p.cap) + " bytes";
            } else if (s.ended) {
                r->responseCode_ = s.status;
                if (s.ok && s.status < 400) {
                    *p.body = std::move(s.body);
                } else if (s.status >= 400) {
                    *p.body = std::move(s.body);
                    // The body of an error response is kept as well, so text() can show what the
                    // server sent. A 404 with status text "Not Found" gives the error "404 Not
                    // Found".
                    r->error_ = s.statusText.empty() ? std::to_string(s.status)
                                                     : std::to_string(s.status) + " " + s.statusText;
                } else {
                    r->error_ =
                        now - p.started >= static_cast<double>(set.totalTimeoutMs) && set.totalTimeoutMs > 0
                            ? "timed out after " + std::to_string(set.totalTimeoutMs) + " ms"
                            : "the browser could not fetch " + r->url_;
                }
            } else if (s.received == 0 && s.status == 0 &&
                       now - p.started > static_cast<double>(std::max(1L, set.connectTimeoutMs))) {
                // The slot's status is written only when the transfer ends, so for a running one
                // this depends on no byte having been counted since the start.
                r->error_ = "no answer within " + std::to_string(set.connectTimeoutMs) + " ms";
            } else if (now - p.lastProgress >
                           1000.0 * static_cast<double>(std::max(1L, set.lowSpeedSeconds)) &&
                       s.received > 0) {
                // Applies only after the first byte; before that the connect limit rules. With
                // lowSpeedSeconds at 30, the count must stand still for more than 30000 ms.
                r->error_ = "transfer stalled for " + std::to_string(set.lowSpeedSeconds) + " s";
            } else {
                continue; // still running
            }
            // The slot may be deleted here, so s must not be read below. The body has been moved
            // out already, and set belongs to the request and stays valid.
            p.release();
            if (!r->error_.empty()) {
                r->textureError_ = r->error_;
            } else if (r->kind_ == ResponseKind::Picture) {
                const auto& body = *p.body;
                r->texture_ = decodeTexture(reinterpret_cast<const uint8_t*>(body.data()), body.size(),
                                            r->url_, &r->textureError_, set.picture);
                r->textureTried_ = true;
                if (!r->texture_) r->error_ = r->textureError_;
            }
            // Falls through to the block below, so the request becomes done in this same pass.
            p.finishPending = true;
        }
        if (p.finishPending) {
            p.finishPending = false;
            r->done_ = true;
            st.active.erase(std::remove(st.active.begin(), st.active.end(), r), st.active.end());
        }
    }
}

// Includes requests that are settled but still wait for the next poll() to mark them done.
size_t Http::inFlight() {
    return state().active.size();
}

void Http::setDefaultSettings(const HttpSettings& settings) {
    state().defaults = settings;
}
HttpSettings Http::defaultSettings() {
    return state().defaults;
}
// The browser's fetch needs no library loaded first.
void Http::preload() {}

bool Http::libraryLoaded() {
    return true;
}

bool Http::asyncResolver() {
    return true; // the browser resolves names itself
}

} // namespace engine
#endif // __EMSCRIPTEN__
