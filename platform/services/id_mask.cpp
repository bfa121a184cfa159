/*
 * Turns an id into a masked form and a hash for logs.
 */
#include "platform/services/id_mask.hpp"

#include <cstdint>
#include <cstdio>

namespace engine {

std::string maskId(std::string_view id) {
    if (id.size() <= 8) return std::string(id.size(), '*');
    return std::string(id.substr(0, 4)) + "***" + std::string(id.substr(id.size() - 2));
}

std::string idHash(std::string_view id) {
    std::uint32_t h = 2166136261u;
    // Bytes are read as unsigned, so values from 0x80 up are not sign-extended into the hash.
    for (unsigned char c : id) {
        h ^= c;
        h *= 16777619u;
    }
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", h);
    return buf;
}

std::string maskedIdForLog(std::string_view id) {
    return maskId(id) + " #" + idHash(id);
}

} // namespace engine
