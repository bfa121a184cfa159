#pragma once
// The Nimbo video ad network client: device support, initialisation with a game id, and placements
// that the client keeps loaded on its own once initialised. The game uses the placement "video".
// No events. Get it from `AdClients::nimbo()`. Main thread only. The game id is a setting;
// implementations never log it whole.
#include <string>

namespace engine {

class NimboClient {
public:
    virtual ~NimboClient() = default;

    // Whether the network runs on this device at all.
    virtual bool IsSupported() = 0;
    virtual bool IsInitialized() = 0;
    // Initialise with the network's game id; from then on the client loads its placements itself.
    virtual void Initialize(const std::string& gameId) = 0;
    // Whether the placement has an ad ready to show now.
    virtual bool IsReady(const std::string& placementId) = 0;
    // Shows the placement's ad if ready; otherwise does nothing. The client then loads the next one.
    virtual void Show(const std::string& placementId) = 0;
};

} // namespace engine
