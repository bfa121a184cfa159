#pragma once
// Ad keys and unit ids are settings that must not appear whole in logs or records. `maskId` keeps the
// first 4 and last 2 characters ("ca-a***56"); ids of 8 characters or fewer are masked entirely. The
// hash (FNV-1a, 32 bits, 8 hex digits) is stable across runs, so a test can tell which id was used
// without the id being written anywhere.
#include <string>
#include <string_view>

namespace engine {

std::string maskId(std::string_view id);
std::string idHash(std::string_view id);
// "<masked> #<hash>", the form used in log lines.
std::string maskedIdForLog(std::string_view id);

} // namespace engine
