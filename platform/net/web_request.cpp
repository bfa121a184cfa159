// The desktop client, on libcurl; the browser build uses web_request_fetch.cpp instead.
#ifndef __EMSCRIPTEN__
#include "platform/net/web_request.hpp"

// libcurl's type checks are macros over the functions it exports; calls here go through pointers.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/core/log_text.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/recording.hpp"

namespace engine {

namespace {

// All header lines of one response together; more is refused (libcurl allows 100 KB per line).
constexpr size_t kMaxHeaderBytes = 256u << 10;

bool isHeader(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
    return true;
}

struct DecodeOutcome {
    std::shared_ptr<Texture> texture;
    std::string error;
};

constexpr const char* kCurlLibrary = "libcurl.so.4";

// libcurl and the TLS, compression and name-service libraries it pulls in are not linked: they are
// loaded at the first request, or beforehand on a worker thread (Http::preload), so neither start-up
// nor a run without network pays for them.
struct CurlApi {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_version_info) version_info;
    decltype(&::curl_url) url;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_strerror) url_strerror;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_free) free;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_strerror) multi_strerror;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
};

struct CurlLoad {
    const CurlApi* api = nullptr;
    std::string error;
};

// Set once loadCurl has the library and its functions (on whichever thread loaded it).
std::atomic<bool>& curlLoaded() {
    static std::atomic<bool> loaded{false};
    return loaded;
}

CurlLoad loadCurl() {
    CurlLoad out;
    void* lib = ::dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = ::dlerror();
        out.error = std::string("cannot load ") + kCurlLibrary + ": " + (why ? why : "not found");
        return out;
    }
    static CurlApi a{};
    const std::pair<void**, const char*> symbols[] = {
        {reinterpret_cast<void**>(&a.global_init), "curl_global_init"},
        {reinterpret_cast<void**>(&a.multi_init), "curl_multi_init"},
        {reinterpret_cast<void**>(&a.version_info), "curl_version_info"},
        {reinterpret_cast<void**>(&a.url), "curl_url"},
        {reinterpret_cast<void**>(&a.url_set), "curl_url_set"},
        {reinterpret_cast<void**>(&a.url_strerror), "curl_url_strerror"},
        {reinterpret_cast<void**>(&a.url_cleanup), "curl_url_cleanup"},
        {reinterpret_cast<void**>(&a.url_get), "curl_url_get"},
        {reinterpret_cast<void**>(&a.free), "curl_free"},
        {reinterpret_cast<void**>(&a.easy_cleanup), "curl_easy_cleanup"},
        {reinterpret_cast<void**>(&a.easy_init), "curl_easy_init"},
        {reinterpret_cast<void**>(&a.easy_setopt), "curl_easy_setopt"},
        {reinterpret_cast<void**>(&a.multi_add_handle), "curl_multi_add_handle"},
        {reinterpret_cast<void**>(&a.multi_strerror), "curl_multi_strerror"},
        {reinterpret_cast<void**>(&a.multi_perform), "curl_multi_perform"},
        {reinterpret_cast<void**>(&a.multi_info_read), "curl_multi_info_read"},
        {reinterpret_cast<void**>(&a.easy_getinfo), "curl_easy_getinfo"},
        {reinterpret_cast<void**>(&a.easy_strerror), "curl_easy_strerror"},
        {reinterpret_cast<void**>(&a.multi_remove_handle), "curl_multi_remove_handle"},
    };
    for (const auto& [slot, name] : symbols) {
        *slot = ::dlsym(lib, name);
        if (!*slot) {
            out.error = std::string(kCurlLibrary) + " lacks " + name;
            return out;
        }
    }
    out.api = &a;
    curlLoaded().store(true, std::memory_order_release);
    return out;
}

std::shared_future<CurlLoad>& curlLoading() {
    static std::shared_future<CurlLoad> f;
    return f;
}

// The library, loaded once (waiting for the preload if one runs); null with a log line if missing.
const CurlApi* curlApi() {
    static const CurlApi* api = [] {
        auto& f = curlLoading();
        CurlLoad l = f.valid() ? f.get() : loadCurl();
        if (!l.api) Debug::LogError("HTTP: " + l.error + "; requests fail");
        return l.api;
    }();
    return api;
}

const CurlApi& net() {
    return *curlApi();
}

// Process-wide client state. Created on first use and never destroyed: requests still alive during
// static destruction can then clean up safely.
struct HttpState {
    CURLM* multi = nullptr;
    std::vector<WebRequest*> active; // created, not yet done
    HttpSettings defaults;
    bool asyncDns = false;
    bool decodeThreads = true; // false: thread starts fail (tests of the fallback)
};

HttpState& state() {
    static HttpState* s = new HttpState;
    return *s;
}

// Whether libcurl has been loaded (by the preload's worker thread, or on the calling thread by a
// direct use); false before the load started and while it runs. Asked at every poll with requests in
// the list, so it reads a flag instead of asking the dynamic loader (which opens the library's file).
bool clientReady() {
    static bool ready = false;
    if (!ready) {
        auto& f = curlLoading();
        ready = f.valid() ? f.wait_for(std::chrono::seconds(0)) == std::future_status::ready
                          : curlLoaded().load(std::memory_order_acquire);
    }
    return ready;
}

// The state with libcurl set up (at the first request); false when the library is missing.
bool started() {
    static bool ok = [] {
        auto& st = state();
        if (!curlApi()) return false;
        net().global_init(CURL_GLOBAL_DEFAULT);
        st.multi = net().multi_init();
        const curl_version_info_data* info = net().version_info(CURLVERSION_NOW);
        st.asyncDns = info && (info->features & CURL_VERSION_ASYNCHDNS) != 0;
        if (!st.asyncDns)
            Debug::LogWarning("HTTP: libcurl resolves host names on the calling thread; a slow lookup can "
                              "hold up a frame");
        FramePollers::add([] { Http::poll(); });
        return true;
    }();
    return ok;
}

std::string describeSize(size_t bytes) {
    return std::to_string(bytes) + " bytes";
}

// The scheme must be given and must be http or https (compared case-insensitively).
bool checkUrl(const std::string& url, std::string& why) {
    if (url.empty()) {
        why = "empty URL";
        return false;
    }
    CURLU* u = net().url();
    if (!u) {
        why = "out of memory";
        return false;
    }
    CURLUcode rc = net().url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) {
        why = std::string("malformed URL: ") + url + " (" + net().url_strerror(rc) + ")";
        net().url_cleanup(u);
        return false;
    }
    char* scheme = nullptr;
    bool ok = false;
    if (net().url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme) {
        std::string s(scheme);
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        ok = s == "http" || s == "https";
        if (!ok) why = "unsupported URL scheme \"" + s + "\" (only http and https): " + url;
        net().free(scheme);
    } else {
        why = "URL without a scheme: " + url;
    }
    net().url_cleanup(u);
    return ok;
}

} // namespace

struct WebRequest::Private {
    CURL* easy = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {};
    size_t cap = 0;
    bool capExceeded = false;
    bool headerTooLarge = false;
    bool hasLocation = false;      // the current response carries a Location header
    size_t headerBytes = 0;        // of the current response
    bool finishPending = false;    // outcome known; turns done at the next poll
    bool waitingForClient = false; // made while libcurl was still loading: started by a later poll
    bool decoding = false;
    uint64_t seq = 0;      // order of the request among all made (recording and replay)
    bool replayed = false; // replaying: the recorded result stands in for the transfer
    std::future<DecodeOutcome> decode;
    curl_off_t dlNow = 0;
    curl_off_t dlTotal = 0;
    std::shared_ptr<std::string> body = std::make_shared<std::string>();

    static size_t onWrite(char* data, size_t size, size_t count, void* user) {
        auto* r = static_cast<WebRequest*>(user);
        const size_t len = size * count;
        auto& body = *r->p_->body;
        if (len > r->p_->cap || body.size() > r->p_->cap - len) {
            r->p_->capExceeded = true;
            return CURL_WRITEFUNC_ERROR;
        }
        body.append(data, len);
        return len;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* r = static_cast<WebRequest*>(user);
        const size_t len = size * count;
        std::string_view line(data, len);
        // libcurl refuses a header line over its own limit (100 KB) as "Out of memory"; a run of
        // smaller lines is held to the same total here.
        r->p_->headerBytes += len;
        if (r->p_->headerBytes > kMaxHeaderBytes) {
            r->p_->headerTooLarge = true;
            return 0;
        }
        if (isHeader(line, "location"))
            r->p_->hasLocation = line.find_first_not_of(" \t\r\n", 9) != std::string_view::npos;
        if (line.substr(0, 5) == "HTTP/") {
            r->p_->headerBytes = len;
            r->p_->hasLocation = false;
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
                line.remove_suffix(1);
            r->statusLine_.assign(line.substr(0, 200));
        }
        return len;
    }

    static int onProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
        auto* r = static_cast<WebRequest*>(user);
        r->p_->dlTotal = dltotal;
        r->p_->dlNow = dlnow;
        return 0;
    }

    static void start(WebRequest& request);

    void releaseEasy() {
        if (!easy) return;
        net().multi_remove_handle(state().multi, easy);
        net().easy_cleanup(easy);
        easy = nullptr;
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

std::shared_ptr<WebRequest> WebRequest::Get(std::string url, ResponseKind kind,
                                            const HttpSettings& settings) {
    auto& st = state();
    std::shared_ptr<WebRequest> r(new WebRequest(std::move(url), kind, settings));
    st.active.push_back(r.get());
    auto& p = *r->p_;
    p.cap = kind == ResponseKind::Picture ? settings.maxPictureBytes : settings.maxDocumentBytes;
    static const unsigned poller = FramePollers::add([] { Http::poll(); });
    (void)poller;
    p.seq = Recording::nextRequest();
    if (Recording::replaying()) {
        p.replayed = true; // no transfer: the result comes from the recording on its frame
        return r;
    }
    // A request without a URL fails at its first poll without loading the library.
    if (r->url_.empty()) {
        r->error_ = "empty URL";
        p.finishPending = true;
        return r;
    }
    // Before the library is there, a request waits in the list: the next poll starts loading it on a
    // worker thread (after the frame that asked, so that frame never waits for it), and the poll that
    // finds it loaded starts the transfers.
    if (!clientReady()) {
        p.waitingForClient = true;
        return r;
    }
    Private::start(*r);
    return r;
}

std::shared_ptr<WebRequest> WebRequest::finished(std::string url, ResponseKind kind, long status,
                                                 std::string error, std::string body) {
    std::shared_ptr<WebRequest> r(new WebRequest(std::move(url), kind, state().defaults));
    r->responseCode_ = status;
    r->error_ = std::move(error);
    *r->p_->body = std::move(body);
    if (!r->error_.empty()) {
        r->textureError_ = r->error_;
    } else if (kind == ResponseKind::Picture) {
        const std::string& b = *r->p_->body;
        r->texture_ = decodeTexture(reinterpret_cast<const uint8_t*>(b.data()), b.size(), r->url_,
                                    &r->textureError_, r->settings_.picture);
        r->textureTried_ = true;
        if (!r->texture_) r->error_ = r->textureError_;
    }
    r->done_ = true;
    return r;
}

void WebRequest::Private::start(WebRequest& request) {
    WebRequest* r = &request;
    auto& st = state();
    auto& p = *r->p_;
    const HttpSettings& settings = r->settings_;
    std::string why;
    if (!started()) {
        r->error_ = std::string("no HTTP client (") + kCurlLibrary + " could not be loaded)";
        p.finishPending = true;
        return;
    }
    if (!checkUrl(r->url_, why)) {
        r->error_ = why;
        p.finishPending = true;
        return;
    }
    CURL* e = net().easy_init();
    if (!e) {
        r->error_ = "could not create a transfer";
        p.finishPending = true;
        return;
    }
    p.easy = e;
    net().easy_setopt(e, CURLOPT_URL, r->url_.c_str());
    net().easy_setopt(e, CURLOPT_PRIVATE, r);
    net().easy_setopt(e, CURLOPT_ERRORBUFFER, p.errbuf);
    net().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    net().easy_setopt(e, CURLOPT_HTTPGET, 1L);
    net().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    net().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    net().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    net().easy_setopt(e, CURLOPT_MAXREDIRS, std::max(0L, settings.maxRedirects));
    net().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    net().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) net().easy_setopt(e, CURLOPT_CAINFO, settings.caFile.c_str());
    net().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, settings.connectTimeoutMs));
    net().easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, settings.lowSpeedBytesPerSec));
    net().easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, settings.lowSpeedSeconds));
    net().easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(0L, settings.totalTimeoutMs));
    net().easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(p.cap));
    net().easy_setopt(e, CURLOPT_ACCEPT_ENCODING, ""); // decompressed bytes count against the cap
    net().easy_setopt(e, CURLOPT_USERAGENT, settings.userAgent.c_str());
    net().easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1"); // loopback never goes via a proxy
    net().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Private::onWrite);
    net().easy_setopt(e, CURLOPT_WRITEDATA, r);
    net().easy_setopt(e, CURLOPT_HEADERFUNCTION, &Private::onHeader);
    net().easy_setopt(e, CURLOPT_HEADERDATA, r);
    net().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    net().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Private::onProgress);
    net().easy_setopt(e, CURLOPT_XFERINFODATA, r);
    if (CURLMcode mc = net().multi_add_handle(st.multi, e); mc != CURLM_OK) {
        r->error_ = std::string("could not start the transfer: ") + net().multi_strerror(mc);
        net().easy_cleanup(e);
        p.easy = nullptr;
        p.finishPending = true;
    }
}

WebRequest::~WebRequest() {
    auto& st = state();
    st.active.erase(std::remove(st.active.begin(), st.active.end(), this), st.active.end());
    p_->releaseEasy();
}

const std::string& WebRequest::text() const {
    return *p_->body;
}
size_t WebRequest::bytesReceived() const {
    return p_->body->size();
}

float WebRequest::progress() const {
    if (done_ && error_.empty()) return 1.0f;
    const curl_off_t total = p_->dlTotal;
    const curl_off_t now = std::max<curl_off_t>(p_->dlNow, static_cast<curl_off_t>(p_->body->size()));
    if (total <= 0) return 0.0f;
    const float f = static_cast<float>(static_cast<double>(now) / static_cast<double>(total));
    return std::clamp(f, 0.0f, 0.999f);
}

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
    if (done_ || p_->finishPending) return;
    p_->releaseEasy();
    p_->decoding = false;
    p_->decode = {};
    error_ = "aborted";
    textureError_ = error_;
    p_->finishPending = true;
}

// Replaying: requests whose recorded result has come due turn done with it, a picture decoded here.
void WebRequest::takeRecordedResults(const std::vector<WebRequest*>& active) {
    for (WebRequest* r : active) {
        auto& p = *r->p_;
        if (!p.replayed || p.finishPending) continue;
        if (!Recording::recordedDownload(p.seq, r->responseCode_, r->error_, *p.body)) continue;
        if (!r->error_.empty()) {
            r->textureError_ = r->error_;
        } else if (r->kind_ == ResponseKind::Picture) {
            r->texture_ = decodeTexture(reinterpret_cast<const uint8_t*>(p.body->data()), p.body->size(),
                                        r->url_, &r->textureError_, r->settings_.picture);
            r->textureTried_ = true;
            if (!r->texture_) r->error_ = r->textureError_;
        }
        p.finishPending = true;
    }
}

void Http::poll() {
    auto& st = state();
    if (st.active.empty()) return;
    // A replay's results come on their recorded frames, whether or not libcurl has loaded yet.
    if (Recording::replaying()) WebRequest::takeRecordedResults(st.active);
    const bool ready = clientReady();
    if (!ready && std::any_of(st.active.begin(), st.active.end(),
                              [](const WebRequest* r) { return r->p_->waitingForClient; }))
        Http::preload();
    if (ready) {
        for (WebRequest* r : std::vector<WebRequest*>(st.active)) {
            if (!r->p_->waitingForClient) continue;
            r->p_->waitingForClient = false;
            if (!r->p_->finishPending) WebRequest::Private::start(*r);
        }
    }
    int running = 0;
    if (ready && st.multi) net().multi_perform(st.multi, &running);

    int queued = 0;
    while (CURLMsg* msg = ready && st.multi ? net().multi_info_read(st.multi, &queued) : nullptr) {
        if (msg->msg != CURLMSG_DONE) continue;
        WebRequest* r = nullptr;
        net().easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
        if (!r) continue;
        const CURLcode rc = msg->data.result;
        auto& p = *r->p_;
        long code = 0;
        net().easy_getinfo(p.easy, CURLINFO_RESPONSE_CODE, &code);
        r->responseCode_ = code;
        if (rc != CURLE_OK) {
            if (p.capExceeded || rc == CURLE_FILESIZE_EXCEEDED)
                r->error_ = "response larger than " + describeSize(p.cap);
            else if (p.headerTooLarge || (rc == CURLE_OUT_OF_MEMORY && p.body->empty()))
                r->error_ = "response header too large (over " + describeSize(kMaxHeaderBytes) + ")";
            else if (p.errbuf[0])
                r->error_ = cutOutsideText(p.errbuf);
            else
                r->error_ = net().easy_strerror(rc);
        } else if (code >= 400) {
            r->error_ = r->statusLine_.empty() ? std::to_string(code) : r->statusLine_;
        } else if (code >= 300 && code < 400) {
            // Redirects are followed; one that is still here could not be.
            r->error_ = p.hasLocation
                            ? "redirect not followed (" + cutOutsideText(r->statusLine_) + ")"
                            : "redirect without a location (" + cutOutsideText(r->statusLine_) + ")";
        }
        p.releaseEasy(); // msg is not used past this point

        if (!r->error_.empty() || r->kind_ != ResponseKind::Picture) {
            if (!r->error_.empty()) r->textureError_ = r->error_;
            p.finishPending = true;
            continue;
        }
        // Decode off the main thread; the worker owns a reference to the bytes, not to the request.
        auto bytes = p.body;
        auto limits = r->settings_.picture;
        auto source = r->url_;
        // Shared with the thread rather than moved into it: std::thread takes its arguments before it
        // tries to start, so a task moved in would be gone when the start fails.
        auto task = std::make_shared<std::packaged_task<DecodeOutcome()>>([bytes, limits, source] {
            DecodeOutcome out;
            out.texture = decodeTexture(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(),
                                        source, &out.error, limits);
            return out;
        });
        p.decode = task->get_future();
        p.decoding = true;
        try {
            if (!st.decodeThreads)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            std::thread([task] { (*task)(); }).detach();
        } catch (const std::system_error&) {
            (*task)(); // no thread to be had: decode here
        }
    }

    // Finish what is ready. Iterate over a copy: nothing here runs user code, but be robust anyway.
    auto snapshot = st.active;
    for (WebRequest* r : snapshot) {
        auto& p = *r->p_;
        if (p.decoding && p.decode.valid() &&
            p.decode.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            DecodeOutcome out = p.decode.get();
            p.decoding = false;
            r->texture_ = std::move(out.texture);
            r->textureTried_ = true;
            if (!r->texture_) {
                r->error_ = out.error;
                r->textureError_ = out.error;
            }
            p.finishPending = true;
        }
        if (p.finishPending) {
            p.finishPending = false;
            r->done_ = true;
            if (Recording::recording()) Recording::downloadDone(p.seq, r->responseCode_, r->error_, *p.body);
            st.active.erase(std::remove(st.active.begin(), st.active.end(), r), st.active.end());
        }
    }
}

size_t Http::inFlight() {
    return state().active.size();
}

void Http::setDefaultSettings(const HttpSettings& settings) {
    state().defaults = settings;
}
void Http::setDecodeThreadsForTests(bool available) {
    state().decodeThreads = available;
}

HttpSettings Http::defaultSettings() {
    return state().defaults;
}
bool Http::asyncResolver() {
    started();
    return state().asyncDns;
}

void Http::preload() {
    auto& f = curlLoading();
    if (!f.valid()) f = std::async(std::launch::async, loadCurl).share();
}

bool Http::libraryLoaded() {
    return ::dlopen(kCurlLibrary, RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

} // namespace engine
#endif // __EMSCRIPTEN__
