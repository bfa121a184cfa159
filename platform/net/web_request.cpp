// The desktop client, on libcurl; the browser build uses web_request_fetch.cpp instead.
#ifndef __EMSCRIPTEN__
#include "platform/net/web_request.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"

namespace engine {

namespace {

struct DecodeOutcome {
    std::shared_ptr<Texture> texture;
    std::string error;
};

// Process-wide client state. Created on first use and never destroyed: requests still alive during
// static destruction can then clean up safely.
struct HttpState {
    CURLM* multi = nullptr;
    std::vector<WebRequest*> active; // created, not yet done
    HttpSettings defaults;
    bool asyncDns = false;
};

HttpState& state() {
    static HttpState* s = [] {
        auto* st = new HttpState;
        curl_global_init(CURL_GLOBAL_DEFAULT);
        st->multi = curl_multi_init();
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        st->asyncDns = info && (info->features & CURL_VERSION_ASYNCHDNS) != 0;
        if (!st->asyncDns)
            Debug::LogWarning("HTTP: libcurl resolves host names on the calling thread; a slow lookup can "
                              "hold up a frame");
        FramePollers::add([] { Http::poll(); });
        return st;
    }();
    return *s;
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
    CURLU* u = curl_url();
    if (!u) {
        why = "out of memory";
        return false;
    }
    CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) {
        why = std::string("malformed URL: ") + url + " (" + curl_url_strerror(rc) + ")";
        curl_url_cleanup(u);
        return false;
    }
    char* scheme = nullptr;
    bool ok = false;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme) {
        std::string s(scheme);
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        ok = s == "http" || s == "https";
        if (!ok) why = "unsupported URL scheme \"" + s + "\" (only http and https): " + url;
        curl_free(scheme);
    } else {
        why = "URL without a scheme: " + url;
    }
    curl_url_cleanup(u);
    return ok;
}

} // namespace

struct WebRequest::Private {
    CURL* easy = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {};
    size_t cap = 0;
    bool capExceeded = false;
    bool finishPending = false; // outcome known; turns done at the next poll
    bool decoding = false;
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
        if (line.substr(0, 5) == "HTTP/") {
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

    void releaseEasy() {
        if (!easy) return;
        curl_multi_remove_handle(state().multi, easy);
        curl_easy_cleanup(easy);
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

    std::string why;
    if (!checkUrl(r->url_, why)) {
        r->error_ = why;
        p.finishPending = true;
        return r;
    }
    CURL* e = curl_easy_init();
    if (!e) {
        r->error_ = "could not create a transfer";
        p.finishPending = true;
        return r;
    }
    p.easy = e;
    curl_easy_setopt(e, CURLOPT_URL, r->url_.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, r.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, p.errbuf);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, std::max(0L, settings.maxRedirects));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, settings.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, settings.connectTimeoutMs));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, settings.lowSpeedBytesPerSec));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, settings.lowSpeedSeconds));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(0L, settings.totalTimeoutMs));
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(p.cap));
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, ""); // decompressed bytes count against the cap
    curl_easy_setopt(e, CURLOPT_USERAGENT, settings.userAgent.c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1"); // loopback never goes via a proxy
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Private::onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, r.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Private::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, r.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Private::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, r.get());
    if (CURLMcode mc = curl_multi_add_handle(st.multi, e); mc != CURLM_OK) {
        r->error_ = std::string("could not start the transfer: ") + curl_multi_strerror(mc);
        curl_easy_cleanup(e);
        p.easy = nullptr;
        p.finishPending = true;
    }
    return r;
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

void Http::poll() {
    auto& st = state();
    if (st.active.empty()) return;
    int running = 0;
    curl_multi_perform(st.multi, &running);

    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(st.multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        WebRequest* r = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
        if (!r) continue;
        const CURLcode rc = msg->data.result;
        auto& p = *r->p_;
        long code = 0;
        curl_easy_getinfo(p.easy, CURLINFO_RESPONSE_CODE, &code);
        r->responseCode_ = code;
        if (rc != CURLE_OK) {
            if (p.capExceeded || rc == CURLE_FILESIZE_EXCEEDED)
                r->error_ = "response larger than " + describeSize(p.cap);
            else if (p.errbuf[0])
                r->error_ = p.errbuf;
            else
                r->error_ = curl_easy_strerror(rc);
        } else if (code >= 400) {
            r->error_ = r->statusLine_.empty() ? std::to_string(code) : r->statusLine_;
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
        std::packaged_task<DecodeOutcome()> task([bytes, limits, source] {
            DecodeOutcome out;
            out.texture = decodeTexture(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(),
                                        source, &out.error, limits);
            return out;
        });
        p.decode = task.get_future();
        p.decoding = true;
        try {
            std::thread(std::move(task)).detach();
        } catch (const std::system_error&) {
            task(); // no thread to be had: decode here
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
HttpSettings Http::defaultSettings() {
    return state().defaults;
}
bool Http::asyncResolver() {
    return state().asyncDns;
}

} // namespace engine
#endif // __EMSCRIPTEN__
