// Feeds arbitrary bytes through the glTF mesh reader: every input is read or refused with a message,
// never a crash; what is read is a whole mesh.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/data/mesh.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<engine::Mesh> meshes;
    std::string error;
    engine::GltfLimits limits;
    limits.maxVertices = 1u << 16;
    limits.maxIndices = 3u << 16;
    if (engine::readGltf(data, size, "fuzz.gltf", meshes, error, limits)) {
        for (const auto& m : meshes)
            if (!m.validate() || m.positions.empty()) std::abort();
    } else if (error.empty() || !meshes.empty()) {
        std::abort();
    }
    return 0;
}
