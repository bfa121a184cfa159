#pragma once
// The platform's spinning wait indicator. Headless and desktop runs have no system indicator, so this
// records the requested style and whether it runs; a phone back end would forward both.
namespace game {

class ActivityIndicator {
public:
    enum class Style { DontShow, Large, Small };

    static void setStyle(Style style) { style_ = style; }
    static Style style() { return style_; }
    static void start() { running_ = true; }
    static void stop() { running_ = false; }
    static bool running() { return running_; }
    static void resetForTests() {
        style_ = Style::DontShow;
        running_ = false;
    }

private:
    inline static Style style_ = Style::DontShow;
    inline static bool running_ = false;
};

} // namespace game
