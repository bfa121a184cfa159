#pragma once
// Writes meshes as glTF documents for the tests that need model files (the game only reads them; the
// shipped models come from the content generator).
#include <string>
#include <vector>

#include "platform/data/mesh.hpp"

namespace testing_support {

// Writes the meshes as one glTF document: binary when the path ends in ".glb", else JSON with the
// buffer embedded as a data URI. Each mesh becomes a named glTF mesh and a node of the default scene.
// The file is written to a temporary name and renamed, so a reader never sees half a file.
bool writeGltfFile(const std::string& filePath, const std::vector<engine::Mesh>& meshes, std::string& error);
bool writeGltfFile(const std::string& filePath, const engine::Mesh& mesh, std::string& error);

} // namespace testing_support
