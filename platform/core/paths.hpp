#pragma once
#include <string>

namespace engine {

// Folder for the player's data (store file, log file): $XDG_DATA_HOME/<app>, else ~/.local/share/<app>.
// Created on first call. Overridable for tests and headless runs.
class Paths {
public:
    static std::string userDataDir();
    static void setUserDataDir(std::string dir);
    // Folder for what can be made again (the navigation meshes, the linked shaders):
    // $XDG_CACHE_HOME/<app>, else ~/.cache/<app>. Not created here. Overridable for tests.
    static std::string cacheDir();
    static void setCacheDir(std::string dir);
    // Root of the game's content folder (scenes, prefabs, textures, settings).
    static std::string contentDir();
    static void setContentDir(std::string dir);
    // contentDir() joined with a relative asset path.
    static std::string content(const std::string& relative);
};

} // namespace engine
