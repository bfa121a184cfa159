#pragma once
// The analytics service: custom events by name (with optional string parameters) and the user profile
// (gender, birth year). Get it from `AdClients::analytics()`. Main thread only. Nothing is returned;
// delivery is the service's business.
#include <map>
#include <string>

namespace engine {

// The numbers are the service's values.
enum class AnalyticsGender { Male = 0, Female = 1, Unknown = 2 };

const char* toString(AnalyticsGender g); // "Male", "Female", "Unknown"

using AnalyticsParams = std::map<std::string, std::string>;

class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;

    virtual void CustomEvent(const std::string& name, const AnalyticsParams& params) = 0;
    void CustomEvent(const std::string& name) { CustomEvent(name, {}); }
    virtual void SetUserGender(AnalyticsGender gender) = 0;
    virtual void SetUserBirthYear(int year) = 0;
};

} // namespace engine
