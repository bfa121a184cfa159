/*
 * Times the frames of a run and logs medians and 90th percentiles per batch; the calls must come
 * in the order frameStart, drawStart, drawEnd, frameEnd, and all do nothing when disabled.
 */
#include "platform/app/frame_work_stats.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/core/log.hpp"

namespace engine {

namespace {

constexpr size_t kBatch = 60;

double ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double quantile(std::vector<double>& v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(static_cast<double>(v.size()) * q))];
}

} // namespace

FrameWorkStats::FrameWorkStats() {
    const char* v = std::getenv("DZ_FRAME_STATS");
    enabled_ = v && *v && *v != '0';
}

void FrameWorkStats::frameStart() {
    if (!enabled_) return;
    frame_ = Clock::now();
    drawMs_ = 0;
}

void FrameWorkStats::drawStart() {
    if (enabled_) draw_ = Clock::now();
}

void FrameWorkStats::drawEnd() {
    // Adds up, so a frame may draw in several stretches.
    if (enabled_) drawMs_ += ms(Clock::now() - draw_);
}

void FrameWorkStats::frameEnd() {
    if (!enabled_) return;
    const double total = ms(Clock::now() - frame_);
    total_.push_back(total);
    drawing_.push_back(drawMs_);
    rest_.push_back(total - drawMs_);
    if (total_.size() < kBatch) return;
    char line[200];
    // The lists are sorted separately, so the medians of the parts need not add up to the total's.
    const double median = quantile(total_, 0.5), p90 = quantile(total_, 0.9);
    std::snprintf(line, sizeof line,
                  "Frame work: %zu frames, median %.2f ms, p90 %.2f ms; 3D drawing median %.2f ms; the rest "
                  "median %.2f ms",
                  total_.size(), median, p90, quantile(drawing_, 0.5), quantile(rest_, 0.5));
    Debug::Log(line);
    total_.clear();
    drawing_.clear();
    rest_.clear();
}

} // namespace engine
