// Simulated analytics client (see simulated_ads.hpp for the behaviour shared by every network).
#include "platform/services/simulated_ads_core.hpp"

namespace engine {

const char* toString(AnalyticsGender g) {
    switch (g) {
    case AnalyticsGender::Male:
        return "Male";
    case AnalyticsGender::Female:
        return "Female";
    case AnalyticsGender::Unknown:
        return "Unknown";
    }
    // Reached when the value matches no enumerator, for example an integer cast to the enum, so
    // the caller still gets a valid string.
    return "Unknown";
}

namespace simads {

namespace {

// Every call goes to two places: the call record, and the analytics stream through writeAnalytics,
// which adds the sequence number, tick and time. Once the core is gone the methods return without
// doing anything.
class SimAnalytics final : public AnalyticsService {
public:
    explicit SimAnalytics(std::weak_ptr<Core> core) : core_(std::move(core)) {}

    void CustomEvent(const std::string& name, const AnalyticsParams& params) override {
        auto core = core_.lock();
        if (!core) return;
        // Begun as an object so that an event without parameters is stored as {} and not as null.
        json p = json::object();
        for (const auto& [k, v] : params)
            p[k] = v;
        core->call("analytics", "CustomEvent", {{"name", name}, {"params", p}});
        core->writeAnalytics({{"type", "customEvent"}, {"name", name}, {"params", p}});
    }
    void SetUserGender(AnalyticsGender gender) override {
        auto core = core_.lock();
        if (!core) return;
        core->call("analytics", "SetUserGender", {{"gender", toString(gender)}});
        core->writeAnalytics({{"type", "userGender"}, {"gender", toString(gender)}});
    }
    void SetUserBirthYear(int year) override {
        auto core = core_.lock();
        if (!core) return;
        core->call("analytics", "SetUserBirthYear", {{"year", year}});
        core->writeAnalytics({{"type", "userBirthYear"}, {"year", year}});
    }

private:
    std::weak_ptr<Core> core_;
};

} // namespace

// Takes a weak pointer because the core holds its clients by shared_ptr; a strong pointer back
// would form a cycle and neither would be freed.
std::shared_ptr<AnalyticsService> makeAnalytics(std::weak_ptr<Core> core) {
    return std::make_shared<SimAnalytics>(std::move(core));
}

} // namespace simads

} // namespace engine
