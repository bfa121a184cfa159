#pragma once
// Asynchronous HTTP GET over libcurl's multi interface, advanced once per frame from the frame loop.
//
//   Task PromoBanner::setThumb() {
//       auto www = WebRequest::GetTexture(thumbURL);
//       co_await www;                         // resumes on the first frame the request is done
//       if (www->progress() == 1.0f) promoImage->texture = www->texture();
//   }
//
// Threads and frames. Everything here is main-thread only. Requests make progress in Http::poll(),
// which is registered with FramePollers on first use, so the frame loop drives it; poll() never
// blocks: it reads what the sockets already hold and returns. A request turns done only inside
// poll(), so a coroutine awaiting it resumes on a frame boundary. Name lookups run on libcurl's
// resolver thread (see Http::asyncResolver()); picture decoding runs on a worker thread and the
// request turns done at the first poll after the decode finished.
//
// Results. error() is empty on success. Anything else that ends a request is an ordinary error text:
// a refused URL, a connection or TLS failure, a stalled transfer, too many redirects, a body over the
// size cap, an HTTP status >= 400 (the status line as received, e.g. "HTTP/1.1 404 Not Found", or just
// the number when the server sent no reason), a picture that does not decode or is too large, and
// abort(). progress() is exactly 1 only for a request that finished without error; a failed request
// reports the fraction it received, always below 1.
//
// Safety. Only http:// and https:// URLs are fetched, redirects included. TLS peers and host names are
// always verified. HttpSettings carries every other limit, process-wide (Http::setDefaultSettings)
// or per request.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/async.hpp"
#include "platform/image/texture.hpp"

namespace engine {

// What the caller expects back; picks the size cap and whether the body is decoded as a picture.
enum class ResponseKind { Document, Picture };

struct HttpSettings {
    long connectTimeoutMs = 15000; // name lookup + TCP + TLS handshake
    // A transfer slower than lowSpeedBytesPerSec for lowSpeedSeconds in a row is aborted: the stall
    // guard.
    long lowSpeedBytesPerSec = 64;
    long lowSpeedSeconds = 20;
    // Overall deadline of a request from its start, redirects included: a body that trickles in just
    // above the low-speed limit ends here rather than at the size cap hours later. Transfers are never
    // queued, so the time counts from Get(). 0: none.
    long totalTimeoutMs = 120000;
    long maxRedirects = 3;
    size_t maxDocumentBytes = 2u << 20; // ResponseKind::Document body cap (after decompression)
    size_t maxPictureBytes = 8u << 20;  // ResponseKind::Picture body cap (after decompression)
    PictureLimits picture;              // dimension caps checked from the picture's header
    std::string userAgent = "deadzone/1.0";
    std::string caFile; // CA bundle (PEM) to trust instead of the system's; empty: system
};

class WebRequest : public AsyncOperation {
public:
    // Starts a GET. Never null; a refused URL gives a request that turns done with an error at the
    // next poll. The request runs while any shared_ptr to it lives; dropping the last one cancels it.
    static std::shared_ptr<WebRequest> Get(std::string url, ResponseKind kind = ResponseKind::Document);
    static std::shared_ptr<WebRequest> Get(std::string url, ResponseKind kind, const HttpSettings& settings);
    // Get(url, ResponseKind::Picture): the body is decoded when it has arrived.
    static std::shared_ptr<WebRequest> GetTexture(std::string url);
    // A request already done with this result, made without a transfer or a request number (a replay
    // putting a saved state back); a picture is decoded here.
    static std::shared_ptr<WebRequest> finished(std::string url, ResponseKind kind, long status,
                                                std::string error, std::string body);

    ~WebRequest() override;
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    bool isDone() const override { return done_; }
    // Download fraction in 0..1 (0 while the length is unknown); exactly 1 only on success.
    float progress() const;
    // Empty on success, otherwise why the request failed. Empty while running.
    const std::string& error() const { return error_; }
    // Response body as received so far (also for error statuses).
    const std::string& text() const;
    // HTTP status of the last response (after redirects); 0 before any response arrived.
    long responseCode() const { return responseCode_; }
    // The body as a picture: for ResponseKind::Picture decoded before the request turned done; for a
    // document decoded here on first call (same caps). nullptr when not done or not a valid picture.
    std::shared_ptr<Texture> texture() const;
    // Why texture() is null ("" when it is not).
    const std::string& textureError() const { return textureError_; }

    const std::string& url() const { return url_; }
    ResponseKind kind() const { return kind_; }
    size_t bytesReceived() const;

    // Stops the transfer at once; the request turns done with the error "aborted" at the next poll.
    // No effect on a request that is already done.
    void abort();

private:
    struct Private;
    friend struct Private;
    friend class Http;
    WebRequest(std::string url, ResponseKind kind, const HttpSettings& settings);
    static void takeRecordedResults(const std::vector<WebRequest*>& active);

    std::string url_;
    ResponseKind kind_;
    HttpSettings settings_;
    bool done_ = false;
    std::string error_;
    long responseCode_ = 0;
    std::string statusLine_;
    mutable std::shared_ptr<Texture> texture_;
    mutable std::string textureError_;
    mutable bool textureTried_ = false;
    std::unique_ptr<Private> p_;
};

class Http {
public:
    // Advances every request; cheap when none is in flight. Registered as a frame poller on first use;
    // tests and tools without a frame loop may call it themselves (or FramePollers::runAll()).
    static void poll();
    static size_t inFlight();

    static void setDefaultSettings(const HttpSettings& settings);
    static HttpSettings defaultSettings();

    // True when libcurl resolves names off the calling thread (threaded or c-ares resolver).
    static bool asyncResolver();
    // Starts loading libcurl on a worker thread (once; later calls do nothing). The first request
    // calls it too and waits in the request list until the library is there, so neither start-up nor
    // a frame waits for the load; a missing library fails requests with a logged reason.
    static void preload();
    // Whether libcurl is loaded in this process.
    static bool libraryLoaded();

    // Tests: with false, starting a picture's decoding thread fails as it does when the system has no
    // thread to give, so the decoding falls back to the calling thread.
    static void setDecodeThreadsForTests(bool available);
};

} // namespace engine
