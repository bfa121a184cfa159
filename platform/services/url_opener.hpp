#pragma once
// Opens a URL in the system browser or app store.
//
// Only these are accepted (scheme compared case-insensitively):
//   http://, https://  web pages (a host must follow)
//   market://          Google Play store pages on Android ("market://details?id=<bundle id>")
//   itms-apps://       App Store pages on iOS
// Refused, logged as a warning and answered false: empty text, more than 4096 characters, a leading
// '-', whitespace, control characters (a NUL included) or non-ASCII bytes, a NUL written as "%00", any
// other scheme (file:, javascript:, intent:, ...). The refusal log line shows the URL through
// escapeForLog.
//
// Desktop: the opener program (default "xdg-open") is started with the URL as its only argument,
// through fork and exec without a shell; the program is detached (double fork) so no child is left
// to reap. Headless mode (the default, so tests and tools never start a browser) records the URL
// instead; the windowed game turns headless off at start.
//
// Thread-safe.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class UrlOpener {
public:
    // True when the URL was accepted and opened (or recorded in headless mode). False when it was
    // refused or the opener program could not be started.
    static bool open(std::string_view url);

    // The check alone; `reason` (optional) receives why a URL is refused.
    static bool isAllowed(std::string_view url, std::string* reason = nullptr);

    static void setHeadless(bool headless);
    static bool headless();
    // URLs accepted in headless mode, in order.
    static std::vector<std::string> opened();
    static void clear();

    // Program started on the desktop (looked up on PATH unless it contains a '/').
    static void setDesktopOpener(std::string program);
    static std::string desktopOpener();
};

} // namespace engine
